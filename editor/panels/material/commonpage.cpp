/*
 * Builds a page of general material settings and carries each click over to the materials or
 * meshes of the selected models. Values flow two ways: update_ui reads the panel's current mesh
 * and material into the controls, and the three handlers write one value through
 * ApplyToSelectedModels. The page keeps no copy of the settings, so what it shows is as fresh as
 * the last update_ui. Reading needs g_material_panel to be set, writing needs m_world.
 */
#include "editor/panels/material/commonpage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/selectionwalk.h"
#include "outside/lfmdl/mesh.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "render/buffers/buffers.h"
#include "render/material/material.h"
#include "render/mesh/xmeshfun.h"

namespace {

// Names a control after its number, 1053 giving "ctl_1053", and returns it with its own type, so
// that creating, naming and storing fit in one statement.
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

}  // namespace

CDlgMatCom::CDlgMatCom(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  m_two_sided = named(new QCheckBox(QStringLiteral("双面渲染"), this), 1053);
  m_reverse = named(new QPushButton(QStringLiteral("面反向"), this), 3390);
  m_reverse->hide();
  grid->addWidget(m_two_sided, 0, 0);
  grid->addWidget(m_reverse, 0, 1);
  auto* group = new QGroupBox(QStringLiteral("填充模式"), this);
  m_solid = named(new QRadioButton(QStringLiteral("实体"), group), 3432);
  m_wire = named(new QRadioButton(QStringLiteral("线框"), group), 3433);
  m_solid_wire = named(new QRadioButton(QStringLiteral("实体+线框"), group), 3434);
  m_point = named(new QRadioButton(QStringLiteral("点"), group), 3435);
  // Two columns of two, side by side where the page is wide enough for
  // their captions, else the second below the first.
  auto* g = new platform::ui::WrapLayout(group);
  // The pairs are solid over wireframe and solid with wireframe over points. All four buttons
  // share the group box as parent, which is what makes Qt treat them as one exclusive set.
  for (QRadioButton* top : {m_solid, m_solid_wire}) {
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(top);
    column->addWidget(top == m_solid ? m_wire : m_point);
    g->add_layout(column);
  }
  grid->addWidget(group, 1, 0, 1, 2);
  m_fvf = named(platform::ui::plain_label(QStringLiteral("fvf"), this), 3311);
  m_fvf->hide();
  grid->addWidget(m_fvf, 2, 1);

  // clicked comes from the user and not from setChecked, so update_ui can set the controls without
  // writing back to the materials.
  connect(m_two_sided, &QCheckBox::clicked, this, [this] { OnTwoSided(); });
  connect(m_reverse, &QPushButton::clicked, this, [this] { OnReverseFaces(); });
  connect(m_solid, &QRadioButton::clicked, this, [this] { OnFillMode(FILL_MODE_SOLID); });
  connect(m_wire, &QRadioButton::clicked, this, [this] { OnFillMode(FILL_MODE_WIREFRAME); });
  connect(m_solid_wire, &QRadioButton::clicked, this, [this] { OnFillMode(FILL_MODE_SOLID_WIREFRAME); });
  connect(m_point, &QRadioButton::clicked, this, [this] { OnFillMode(FILL_MODE_POINT); });
}

CDlgMatCom::~CDlgMatCom() = default;

void CDlgMatCom::update_ui(int) {
  if (!g_material_panel) return;
  IMesh* mesh = g_material_panel->GetCurMesh();
  IMaterial* mtl = g_material_panel->GetCurMtl();
  // Without a current mesh and material the controls keep what they last showed.
  if (!mesh || !mtl) return;
  const MeshPtr sys = mesh->get_sys_mesh();
  const QString fvf = QString::fromStdString(sys ? fvf::get_fvf_name(sys->get_fvf()) : std::string());
  if (m_fvf->text() != fvf) m_fvf->setText(fvf);
  m_two_sided->setChecked(mtl->is_two_sided() != 0);
  const FILL_MODE fill = mtl->get_mtl_fill_mode();
  // The four buttons are set one by one: the state shown is the material's
  // even when it holds none of the four values.
  for (QRadioButton* b : {m_solid, m_wire, m_solid_wire, m_point}) b->setAutoExclusive(false);
  m_solid->setChecked(fill == FILL_MODE_SOLID);
  m_wire->setChecked(fill == FILL_MODE_WIREFRAME);
  m_solid_wire->setChecked(fill == FILL_MODE_SOLID_WIREFRAME);
  m_point->setChecked(fill == FILL_MODE_POINT);
  // Exclusive again, so that the user's next click on one button clears the others.
  for (QRadioButton* b : {m_solid, m_wire, m_solid_wire, m_point}) b->setAutoExclusive(true);
}

void CDlgMatCom::OnTwoSided() {
  const int on = m_two_sided->isChecked() ? 1 : 0;
  ApplyToSelectedModels(
      m_world, [on](IModel*, IMesh*, IMaterial* mtl) { mtl->set_two_sided(on); },
      {WalkTail::Views, WalkTail::Panel, WalkTail::Page}, this);
}

void CDlgMatCom::OnReverseFaces() {
  ApplyToSelectedModels(
      m_world,
      [](IModel*, IMesh* mesh, IMaterial*) {
        const MeshPtr sys = mesh->get_sys_mesh();
        if (!sys) return;
        xmeshfun::reverse_face_order(sys);
        mesh->notify_sys_mesh_modified(IMesh::MODIFIED_POSITIONS);
        // Normals depend on the winding of the faces, so they are recomputed after the order has
        // been reversed; earlier they would still match the old side.
        mesh->recompute_normals();
      },
      {WalkTail::Views, WalkTail::Panel, WalkTail::Page}, this);
}

void CDlgMatCom::OnFillMode(int fill) {
  // The value arrives as an int and is cast back unchecked, so callers must pass a FILL_MODE
  // value, as the four connections do.
  ApplyToSelectedModels(
      m_world, [fill](IModel*, IMesh*, IMaterial* mtl) { mtl->set_mtl_fill_mode(static_cast<FILL_MODE>(fill)); },
      {WalkTail::Views, WalkTail::Panel, WalkTail::Page}, this);
}
