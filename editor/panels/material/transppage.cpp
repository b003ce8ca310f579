/*
 * Edits the transparency settings of the selected models' materials. The constructor builds the
 * controls and ties them to handlers; a handler reads its control and passes ApplyToSelectedModels
 * an action for the material, with the follow-up steps to run afterwards. The way back is
 * update_ui, which fills the controls from the panel's current material alone, so the page shows
 * one material while its edits go to the selection. Changing the type or the on switch also
 * adjusts the diffuse texture's format and rebuilds the mesh; the other edits just store a value.
 */
#include "editor/panels/material/transppage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/combos/transprows.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/selectionwalk.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/wraplayout.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/texture/texture.h"

namespace {

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression; id 3348 gives the object name "ctl_3348".
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

}  // namespace

CDlgMatTransp::CDlgMatTransp(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* form = new platform::ui::WrapForm(this);
  form->setContentsMargins(6, 4, 6, 4);
  const TranspRows rows = add_transp_rows(this, form, QStringLiteral("不透明度:"));
  m_enable = rows.on;
  m_type = rows.type;
  m_opacity_label = rows.alpha_label;
  m_opacity = rows.alpha;
  m_ref_label = rows.ref_label;
  m_alpha_ref = rows.ref;
  m_src_label = rows.src_label;
  m_src = rows.src;
  m_dst_label = rows.dst_label;
  m_dst = rows.dst;
  m_zwrite = named(new QCheckBox(QStringLiteral("Z Write"), this), 3348);
  form->addWidget(m_zwrite);
  auto* group = new QGroupBox(QStringLiteral("物体类型"), this);
  // Side by side, one below the other where the page is too narrow.
  auto* g = new platform::ui::WrapLayout(group);
  g->set_columns(2);
  m_other = named(new QRadioButton(QStringLiteral("其它"), group), 3387);
  m_floor = named(new QRadioButton(QStringLiteral("是地板或地面"), group), 3386);
  g->addWidget(m_other);
  g->addWidget(m_floor);
  form->addWidget(group);

  connect(m_type, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnTranspType(); });
  // Qt emits clicked for the user's clicks but not for setChecked, so update_ui can refill the
  // check boxes and radio buttons without writing to the materials.
  connect(m_enable, &QCheckBox::clicked, this, [this] { OnEnableTransp(); });
  connect(m_zwrite, &QCheckBox::clicked, this, [this] { OnZWrite(); });
  connect(m_src, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnSrcBlend(); });
  connect(m_dst, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnDstBlend(); });
  connect(m_other, &QRadioButton::clicked, this, [this] { OnPriority(0); });
  connect(m_floor, &QRadioButton::clicked, this, [this] { OnPriority(kFloorPriority); });
  for (CSuperEdit* e : {m_opacity, m_alpha_ref}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgMatTransp::OnEditValue);
    connect(e, &CSuperEdit::value_changing, this, &CDlgMatTransp::OnEditValue);
  }
}

CDlgMatTransp::~CDlgMatTransp() = default;

// Leaves the controls as they are when there is no panel or no current material.
void CDlgMatTransp::update_ui(int) {
  if (!g_material_panel) return;
  IMaterial* mtl = g_material_panel->GetCurMtl();
  if (!mtl) return;
  const CMyComPtr<ITexture> dif = mtl->get_dif_texture();
  const bool d = dif && dif->is_enable();
  // Must come before the switch gets its own state below. With an enabled diffuse texture and
  // transparency off, this call gets false, yet the switch has to end up enabled or transparency
  // could not be turned on.
  enable_controls(d && mtl->is_enable_transp());
  // Transparency can be switched on for any material with a diffuse texture.
  m_enable->setEnabled(d);
  const int t = mtl->get_transp_type();
  // The type decides which value rows are seen: FACTOR shows the opacity, ALPHA the reference,
  // BLEND both blend factors. Other types show none of them.
  m_opacity->setVisible(t == TRANSP_TYPE_FACTOR);
  m_opacity_label->setVisible(t == TRANSP_TYPE_FACTOR);
  m_alpha_ref->setVisible(t == TRANSP_TYPE_ALPHA);
  m_ref_label->setVisible(t == TRANSP_TYPE_ALPHA);
  for (QWidget* w : {static_cast<QWidget*>(m_src), static_cast<QWidget*>(m_dst), static_cast<QWidget*>(m_src_label),
                     static_cast<QWidget*>(m_dst_label)})
    w->setVisible(t == TRANSP_TYPE_BLEND);
  m_enable->setChecked(mtl->is_enable_transp() != 0);
  m_type->set_cur_value(t);
  m_zwrite->setChecked(mtl->is_zwrite() != 0);
  m_opacity->set_pos(static_cast<float>(mtl->get_transparent_factor()));
  m_alpha_ref->set_pos(static_cast<float>(mtl->get_alpha_ref()));
  m_src->set_cur_value(mtl->get_src_blend());
  m_dst->set_cur_value(mtl->get_dst_blend());
  // A stored priority other than the two offered checks neither button.
  for (QRadioButton* b : {m_floor, m_other}) b->setAutoExclusive(false);
  // Qt does not let the checked button of an exclusive group be unchecked by setChecked(false),
  // hence the switch-off above. Priority -8 checks the floor button, 0 the other, and 5 clears
  // both.
  m_floor->setChecked(mtl->get_transp_priority() == kFloorPriority);
  m_other->setChecked(mtl->get_transp_priority() == 0);
  // Exclusive again, so that a user's click on one button clears the other.
  for (QRadioButton* b : {m_floor, m_other}) b->setAutoExclusive(true);
}

void CDlgMatTransp::OnTranspType() {
  const int v = m_type->get_cur_value();
  // -1 means the combo has no current value, so there is nothing to store.
  if (v == -1) return;
  gfx::Device* dev = m_world && m_world->get_device() ? m_world->get_device()->get_dev() : nullptr;
  ApplyToSelectedModels(
      m_world,
      [v, dev](IModel*, IMesh* mesh, IMaterial* mtl) {
        // The new type is stored first, so that the format adjustment and the mesh rebuild both
        // run with it in place.
        mtl->set_transp_type(static_cast<TRANSP_TYPE>(v));
        mtl->adjust_tex_format(dev, WTM_DIFFUSE);
        mesh->rebuild_mesh(1);
      },
      {WalkTail::Views, WalkTail::World});
}

void CDlgMatTransp::OnEnableTransp() {
  if (m_type->get_cur_value() == -1) return;
  const int on = m_enable->isChecked() ? 1 : 0;
  // dev stays null when the world or its device is missing, and is passed on like that.
  gfx::Device* dev = m_world && m_world->get_device() ? m_world->get_device()->get_dev() : nullptr;
  ApplyToSelectedModels(
      m_world,
      [on, dev](IModel*, IMesh* mesh, IMaterial* mtl) {
        mtl->enable_transp(on);
        mtl->adjust_tex_format(dev, WTM_DIFFUSE);
        mesh->rebuild_mesh(1);
      },
      {WalkTail::Views, WalkTail::World});
}

void CDlgMatTransp::OnZWrite() {
  const int on = m_zwrite->isChecked() ? 1 : 0;
  // A plain stored value: no format adjustment or rebuild, but the page itself is refreshed, which
  // is why the walk is given this.
  ApplyToSelectedModels(
      m_world, [on](IModel*, IMesh*, IMaterial* mtl) { mtl->set_zwrite(on); },
      {WalkTail::Views, WalkTail::Preview, WalkTail::Page}, this);
}

void CDlgMatTransp::OnSrcBlend() {
  const int v = m_src->get_cur_value();
  if (v == -1) return;
  ApplyToSelectedModels(
      m_world, [v](IModel*, IMesh*, IMaterial* mtl) { mtl->set_src_blend(v); },
      {WalkTail::Views, WalkTail::Preview, WalkTail::Page}, this);
}

void CDlgMatTransp::OnDstBlend() {
  const int v = m_dst->get_cur_value();
  if (v == -1) return;
  ApplyToSelectedModels(
      m_world, [v](IModel*, IMesh*, IMaterial* mtl) { mtl->set_dst_blend(v); },
      {WalkTail::Views, WalkTail::Preview, WalkTail::Page}, this);
}

// The radio buttons pass 0 or kFloorPriority, the same two values update_ui compares with.
void CDlgMatTransp::OnPriority(int priority) {
  ApplyToSelectedModels(
      m_world, [priority](IModel*, IMesh*, IMaterial* mtl) { mtl->set_transp_priority(priority); },
      {WalkTail::Views, WalkTail::World});
}

void CDlgMatTransp::OnEditValue(CSuperEdit* edit) {
  // The cast drops the fraction, so 127.9 is stored as 127.
  const int v = static_cast<int>(edit->get_pos());
  if (edit == m_alpha_ref)
    ApplyToSelectedModels(m_world, [v](IModel*, IMesh*, IMaterial* mtl) { mtl->set_alpha_ref(v); }, {});
  else if (edit == m_opacity)
    ApplyToSelectedModels(m_world, [v](IModel*, IMesh*, IMaterial* mtl) { mtl->set_transparent_factor(v); }, {});
  // The walks above are given no follow-up steps; they run here, once for either edit.
  RunWalkTail(m_world, {WalkTail::Views, WalkTail::Preview, WalkTail::Page}, this);
}
