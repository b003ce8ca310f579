/*
 * Shows and edits how one texture layer is blended, with the slot set beforehand through
 * SetTexSlot choosing light map or environment map. update_ui reads the panel's current material
 * into the controls, while the two change handlers write the user's value to the materials of the
 * selected models. The flag m_updating keeps the first direction from setting off the second.
 */
#include "editor/panels/material/blendpage.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/selectionwalk.h"
#include "platform/ui/plaintext.h"
#include "render/material/material.h"
#include "render/texture/texture.h"

CDlgMatBlendMode::CDlgMatBlendMode(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  m_op = new CBlendOpCombo(this);
  m_op->setObjectName(QStringLiteral("ctl_3224"));
  m_label = platform::ui::plain_label(QStringLiteral("混合系数"), this);
  m_label->setObjectName(QStringLiteral("ctl_3351"));
  m_factor = new QSlider(Qt::Horizontal, this);
  m_factor->setObjectName(QStringLiteral("ctl_1039"));
  m_factor->setRange(0, 255);
  m_value = platform::ui::plain_label(QStringLiteral("99"), this);
  m_value->setObjectName(QStringLiteral("ctl_1203"));
  m_value->setMinimumWidth(22);
  grid->addWidget(m_op, 0, 0, 1, 3);
  grid->addWidget(m_label, 1, 0);
  grid->addWidget(m_factor, 1, 1);
  grid->addWidget(m_value, 1, 2);
  m_op->FillBlendOpCombo();

  connect(m_op, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnBlendOpChanged(); });
  // Every move of the slider by the user (drag, keys, clicks beside the
  // thumb) applies the factor; the page's own refresh does not.
  connect(m_factor, &QSlider::valueChanged, this, [this](int) {
    if (!m_updating) OnFactorMoved();
  });
}

CDlgMatBlendMode::~CDlgMatBlendMode() = default;

// Leaves the controls as they were when there is no panel, mesh, material or texture in the slot.
// A slot other than the two supported ones gets no further than the enabling of the controls.
void CDlgMatBlendMode::update_ui(int) {
  if (!g_material_panel) return;
  IMaterial* mtl = g_material_panel->GetCurMtl();
  if (!g_material_panel->GetCurMesh() || !mtl) return;
  ITexture* tex = mtl->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(m_slot));
  if (!tex) return;
  // A switched-off layer keeps its blending: the greyed page shows it.
  const bool on = tex->is_enable() != 0;
  enable_controls(on);
  int op = 0, factor = 0;
  if (m_slot == WTM_LIGHTMAP) {
    op = static_cast<int>(mtl->get_lightmap_op());
    factor = mtl->get_lightmap_blend_factor();
  } else if (m_slot == WTM_ENVMAP) {
    op = static_cast<int>(mtl->get_env_op());
    factor = mtl->get_env_blend_factor();
  } else {
    return;
  }
  m_op->set_cur_value(op);
  // The factor matters to one operation only, so slider, number and label are live just when the
  // layer is on and that operation is chosen. This follows enable_controls so that it can narrow
  // what that call enabled.
  const bool use_factor = on && op == kUseBlendFactor;
  m_factor->setEnabled(use_factor);
  m_value->setEnabled(use_factor);
  m_label->setEnabled(use_factor);
  // setValue emits valueChanged when the number differs; without the flag, merely showing another
  // material would write its factor to the whole selection.
  m_updating = true;
  m_factor->setValue(factor);
  m_updating = false;
  m_value->setText(QString::number(factor));
}

void CDlgMatBlendMode::OnBlendOpChanged() {
  const int v = m_op->get_cur_value();
  // -1 means the combo has no value to apply.
  if (v == -1) return;
  // Copied into a local so that the callback captures plain values and not the page.
  const int slot = m_slot;
  ApplyToSelectedModels(
      m_world,
      [slot, v](IModel*, IMesh*, IMaterial* mtl) {
        if (slot == WTM_LIGHTMAP) mtl->set_lightmap_op(static_cast<std::uint32_t>(v));
        if (slot == WTM_ENVMAP) mtl->set_env_op(static_cast<std::uint32_t>(v));
      },
      {WalkTail::Views, WalkTail::Preview, WalkTail::Page}, this);
}

void CDlgMatBlendMode::OnFactorMoved() {
  const int v = m_factor->value();
  const int slot = m_slot;
  ApplyToSelectedModels(
      m_world,
      [slot, v](IModel*, IMesh*, IMaterial* mtl) {
        if (slot == WTM_LIGHTMAP) mtl->set_lightmap_blend_factor(v);
        if (slot == WTM_ENVMAP) mtl->set_env_blend_factor(v);
      },
      {});
  // The number is written directly, because this path requests no page refresh, unlike a change of
  // operation. The empty list above leaves the follow-up work to the single call below.
  m_value->setText(QString::number(v));
  RunWalkTail(m_world, {WalkTail::Views, WalkTail::Preview}, this);
}
