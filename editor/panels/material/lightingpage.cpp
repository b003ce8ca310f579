/*
 * Shows and edits how a material answers to dynamic light: the lit switch, four colours, the
 * highlight factor and the link between ambient and diffuse. update_ui fills the controls from the
 * panel's current material, while the handlers write to the materials of all selected models
 * through ApplyToSelectedModels. A colour choice has three stages: OnPickColor notes the old
 * colours, OnLiveColor writes each preview, and the end either writes the chosen colour or puts
 * the noted ones back. The stored power runs against the shown factor, so both directions must go
 * through PowerToFactor and FactorToPower.
 */
#include "editor/panels/material/lightingpage.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <map>
#include <utility>

#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/selectionwalk.h"
#include "editor/shell/dialogs/colordlg.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "render/material/material.h"

namespace {

// Returns a reference into the material passed in, so the result can be assigned to and must not
// outlive that material. EMISSIVE takes the default branch.
gfx::ColorValue& color_of(gfx::Material& m, CDlgMatDynamicLtn::Which w) {
  switch (w) {
    case CDlgMatDynamicLtn::AMBIENT:
      return m.ambient;
    case CDlgMatDynamicLtn::DIFFUSE:
      return m.diffuse;
    case CDlgMatDynamicLtn::SPECULAR:
      return m.specular;
    default:
      return m.emissive;
  }
}

void show_color(CColorBtn* b, const gfx::ColorValue& c) { b->set_color(c.r, c.g, c.b, c.a); }

gfx::ColorValue button_color(const CColorBtn* b) {
  const auto c = b->get_color();
  return gfx::ColorValue{c[0], c[1], c[2], c[3]};
}

}  // namespace

CDlgMatDynamicLtn::CDlgMatDynamicLtn(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 2, 4, 2);
  m_lit = new QCheckBox(QStringLiteral("启用"), this);
  m_lit->setObjectName(QStringLiteral("ctl_1458"));
  outer->addWidget(m_lit);
  auto* group = new QGroupBox(this);
  outer->addWidget(group);
  auto* rows = new QVBoxLayout(group);
  const int color_ids[4] = {1001, 1002, 1003, 1004};
  const int label_ids[5] = {3150, 3151, 3152, 3153, 3154};
  const char* label_texts[5] = {"Ambient:", "Diffuse:", "高光:", "自发光:", "系数:"};
  // Labels 0 to 3 stand in the order of Which, so one index serves a colour's label, button and
  // enum value; label 4 belongs to the factor.
  for (int i = 0; i < 5; ++i) {
    m_labels[i] = platform::ui::plain_label(QString::fromUtf8(label_texts[i]), group);
    m_labels[i]->setObjectName(QStringLiteral("ctl_%1").arg(label_ids[i]));
  }
  // The colour buttons stand in line behind the widest of their captions.
  int widest = 0;
  for (int i = 0; i < 4; ++i) widest = std::max(widest, m_labels[i]->sizeHint().width());
  for (int i = 0; i < 4; ++i) m_labels[i]->setMinimumWidth(widest);
  for (int i = 0; i < 4; ++i) {
    m_color[i] = new CColorBtn(group);
    m_color[i]->setObjectName(QStringLiteral("ctl_%1").arg(color_ids[i]));
    m_color[i]->setFixedSize(32, 16);
  }
  m_sync = new CButtonST(QStringLiteral("同步 Ambient 和 Diffuse"), group);
  m_sync->setObjectName(QStringLiteral("ctl_1204"));
  m_sync->setCheckable(true);
  m_sync->setFlat(true);
  m_sync->init_with_icon(217, 1);
  m_sync->SetIcon(217, 373);
  m_sync->setFixedSize(14, 26);
  m_factor = new CSuperEdit(group);
  m_factor->setObjectName(QStringLiteral("ctl_1010"));
  m_factor->set_range(0.0f, 255.0f, 1.0f);
  m_factor->set_format_string("%.0f");
  m_factor->set_pos(25.0f);
  m_factor->enable_ver_slider(true);
  // Ambient and diffuse with the sync toggle standing beside both buttons.
  auto* linked = new QGridLayout();
  rows->addLayout(linked);
  linked->addWidget(m_labels[0], 0, 0);
  linked->addWidget(m_color[AMBIENT], 0, 1);
  linked->addWidget(m_labels[1], 1, 0);
  linked->addWidget(m_color[DIFFUSE], 1, 1);
  linked->addWidget(m_sync, 0, 2, 2, 1);
  linked->setColumnStretch(3, 1);
  // The factor follows the specular colour, in the next line where the
  // page is too narrow.
  auto* specular = new platform::ui::WrapLayout();
  rows->addLayout(specular);
  specular->add_layout(platform::ui::captioned_field(m_labels[2], m_color[SPECULAR]));
  specular->add_layout(platform::ui::captioned_field(m_labels[4], m_factor));
  auto* emissive = platform::ui::captioned_field(m_labels[3], m_color[EMISSIVE]);
  emissive->addStretch(1);
  rows->addLayout(emissive);

  // These are clicks by the user; setChecked in update_ui does not emit clicked, so refreshing the
  // page does not start a walk.
  connect(m_lit, &QCheckBox::clicked, this, [this] { OnUseLight(); });
  connect(m_sync, &QAbstractButton::clicked, this, [this] { OnSyncAmbDif(); });
  for (int i = 0; i < 4; ++i)
    connect(m_color[i], &QAbstractButton::clicked, this, [this, i] { OnPickColor(static_cast<Which>(i)); });
  // Entered and changing values share one handler, so the scene follows the factor while it is
  // still being moved.
  connect(m_factor, &CSuperEdit::value_entered, this, [this](CSuperEdit*) { OnFactorChanged(); });
  connect(m_factor, &CSuperEdit::value_changing, this, [this](CSuperEdit*) { OnFactorChanged(); });
}

CDlgMatDynamicLtn::~CDlgMatDynamicLtn() = default;

int CDlgMatDynamicLtn::PowerToFactor(float power) {
  // A power from a file may be anything: 256 and above (infinity included)
  // all give factors at or below 0, shown as 0; not a number counts as 0.
  return power > 0.0f ? 256 - static_cast<int>(std::min(power, 256.0f)) : 0;
}

// The inverse of PowerToFactor for factors 1 to 255: 25 gives 231, which is shown as 25 again.
// Factor 0 is kept apart and stores power 0, not 256.
float CDlgMatDynamicLtn::FactorToPower(int factor) { return factor > 0 ? static_cast<float>(256 - factor) : 0.0f; }

void CDlgMatDynamicLtn::WriteColor(gfx::Material& m, int sync, Which which, const gfx::ColorValue& c) {
  color_of(m, which) = c;
  if (!sync) return;
  // With sync on, choosing red for ambient makes diffuse red too, and the reverse. Specular and
  // emissive have no partner and match neither test.
  if (which == AMBIENT) m.diffuse = c;
  if (which == DIFFUSE) m.ambient = c;
}

void CDlgMatDynamicLtn::update_ui(int) {
  // Remembered because Qt moves the focus away from a control that gets disabled, which can happen
  // further down.
  QWidget* focus = QApplication::focusWidget();
  IMesh* mesh = g_material_panel ? g_material_panel->GetCurMesh() : nullptr;
  IMaterial* mtl = g_material_panel ? g_material_panel->GetCurMtl() : nullptr;
  const QColor face = palette().color(QPalette::Button);
  const gfx::ColorValue face_color{static_cast<float>(face.redF()), static_cast<float>(face.greenF()),
                                   static_cast<float>(face.blueF()), 1.0f};
  if (!mesh || !mtl) {
    enable_controls(0);
    // With nothing to show, the colour buttons take the colour of the button face and so look
    // blank.
    for (CColorBtn* b : m_color) show_color(b, face_color);
    m_factor->set_pos(0.0f);
  } else {
    // Everything is enabled first and the unlit case then takes controls away, so a page greyed by
    // an earlier material recovers.
    enable_controls(1);
    m_lit->setChecked(mtl->is_use_light() != 0);
    // An unlit material keeps its colours: the greyed page shows them, so
    // the user sees what lighting it again brings back.
    const gfx::Material& c = mtl->get_color();
    show_color(m_color[AMBIENT], c.ambient);
    show_color(m_color[DIFFUSE], c.diffuse);
    show_color(m_color[EMISSIVE], c.emissive);
    show_color(m_color[SPECULAR], c.specular);
    m_factor->set_pos(static_cast<float>(PowerToFactor(c.power)));
    if (!mtl->is_use_light()) {
      // Only the lit check stays usable on an unlit material.
      m_factor->setEnabled(false);
      m_sync->setEnabled(false);
      for (CColorBtn* b : m_color) b->setEnabled(false);
      for (QLabel* l : m_labels) l->setEnabled(false);
    }
    m_sync->SetCheck(mtl->is_sync_amb_dif() ? 1 : 0);
  }
  // Given back only if this refresh moved it; on a control that is still disabled setFocus has no
  // effect.
  if (focus && QApplication::focusWidget() != focus) focus->setFocus();
}

void CDlgMatDynamicLtn::OnUseLight() {
  const int on = m_lit->isChecked() ? 1 : 0;
  ApplyToSelectedModels(
      m_world,
      [on](IModel*, IMesh* mesh, IMaterial* mtl) {
        mtl->set_use_light(on);
        // The lit state changes how the mesh is drawn, so the mesh is rebuilt after the material
        // has its new value.
        mesh->rebuild_mesh(1);
      },
      {WalkTail::Views, WalkTail::World});
}

void CDlgMatDynamicLtn::OnSyncAmbDif() {
  const int on = m_sync->GetCheck() ? 1 : 0;
  ApplyToSelectedModels(
      m_world,
      [on](IModel*, IMesh*, IMaterial* mtl) {
        mtl->set_sync_amb_dif(on);
        mtl->get_color().ambient = mtl->get_color().diffuse;
      },
      {WalkTail::Views, WalkTail::Panel});
}

void CDlgMatDynamicLtn::OnLiveColor(Which which, std::uint32_t argb) {
  if (!m_world) return;
  const gfx::ColorValue c = gfx::color_value(argb);
  show_color(m_color[which], c);
  // The partner button follows the page's toggle; each material's partner
  // colour follows that material's own flag.
  if (m_sync->GetCheck()) {
    if (which == AMBIENT) show_color(m_color[DIFFUSE], c);
    if (which == DIFFUSE) show_color(m_color[AMBIENT], c);
  }
  // The tail refreshes the views alone: this runs for each slider move, and the buttons concerned
  // were already set above.
  ApplyToSelectedModels(
      m_world, [which, c](IModel*, IMesh*, IMaterial* mtl) { WriteColor(mtl->get_color(), mtl->is_sync_amb_dif(), which, c); },
      {WalkTail::Views});
}

void CDlgMatDynamicLtn::OnPickColor(Which which) {
  if (!m_world) return;
  // Each walked material's colours as they were: Cancel puts them back, so
  // selected models with other colours keep theirs.
  std::map<IMaterial*, gfx::Material> before;
  // emplace keeps the first entry for a material, so one met twice in the walk still has a single
  // record of its old colours.
  ApplyToSelectedModels(
      m_world, [&before](IModel*, IMesh*, IMaterial* mtl) { before.emplace(mtl, mtl->get_color()); }, {}, nullptr,
      WalkKind::Collect);
  // Read before the dialog opens, because the live previews go through the same walk as real
  // edits.
  const int modify_flag = m_world->model_scene.get_modify_flag();
  bool accepted = false;
  const gfx::ColorValue chosen = CDlgColorPick::PickColor(
      m_color[which], button_color(m_color[which]),
      [this, which](std::uint32_t, std::uint32_t current) { OnLiveColor(which, current); }, &accepted);
  if (accepted) {
    // The final colour is written even though previews ran, since the dialog may be accepted
    // without any slider having moved.
    ApplyToSelectedModels(
        m_world,
        [which, chosen](IModel*, IMesh*, IMaterial* mtl) {
          WriteColor(mtl->get_color(), mtl->is_sync_amb_dif(), which, chosen);
        },
        {WalkTail::Views, WalkTail::Panel});
    return;
  }
  ApplyToSelectedModels(
      m_world,
      [&before, which](IModel*, IMesh*, IMaterial* mtl) {
        const auto it = before.find(mtl);
        if (it == before.end()) return;
        gfx::Material& m = mtl->get_color();
        color_of(m, which) = color_of(it->second, which);
        // A preview of ambient or diffuse may have written the partner as well, so both are
        // restored together. For a material without sync the partner was untouched and gets its
        // own value again.
        if (which == AMBIENT || which == DIFFUSE) {
          m.ambient = it->second.ambient;
          m.diffuse = it->second.diffuse;
        }
      },
      {WalkTail::Views, WalkTail::Panel}, nullptr, WalkKind::Collect);
  // Nothing changed in the end: the scene is as modified as it was before
  // the live previews.
  m_world->model_scene.clear_modify_flag();
  m_world->model_scene.add_modify_flag(modify_flag);
}

void CDlgMatDynamicLtn::OnFactorChanged() {
  // The cast drops any fraction before the conversion: a position of 40.7 counts as 40 and is
  // stored as power 216.
  const float power = FactorToPower(static_cast<int>(m_factor->get_pos()));
  ApplyToSelectedModels(
      m_world, [power](IModel*, IMesh*, IMaterial* mtl) { mtl->get_color().power = power; },
      {WalkTail::Views, WalkTail::Panel});
}
