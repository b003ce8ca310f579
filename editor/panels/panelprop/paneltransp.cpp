/*
 * Shows and edits the transparency of the selected panels. add_transp_rows builds the controls;
 * the constructor keeps pointers to them and connects the handlers. update_ui fills the page from
 * the one panel that the_panel gives and shows the rows its type needs. The handlers store one
 * field in every selected panel; those for the switch and the type also let each panel adjust its
 * texture format, which the blend factors and the numbers do not ask for.
 */
#include "editor/panels/panelprop/paneltransp.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>
#include <vector>

#include "editor/panels/combos/transprows.h"
#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/panelprop/panelpick.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/wraplayout.h"
#include "render/material/material.h"

CDlgPanelTransp::CDlgPanelTransp(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* form = new platform::ui::WrapForm(this);
  form->setContentsMargins(6, 4, 6, 4);
  const TranspRows rows = add_transp_rows(this, form, QStringLiteral("透明度:"));
  m_switch = rows.on;
  m_type = rows.type;
  m_alpha_label = rows.alpha_label;
  m_alpha = rows.alpha;
  m_ref_label = rows.ref_label;
  m_ref = rows.ref;
  m_src_label = rows.src_label;
  m_src = rows.src;
  m_dst_label = rows.dst_label;
  m_dst = rows.dst;
  // Spare height goes below the rows, not between them.
  form->addStretch(1);

  connect(m_type, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnPanelTranspTypeChanged(); });
  connect(m_src, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnPanelSrcBlendChanged(); });
  connect(m_dst, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnPanelDstBlendChanged(); });
  // clicked and not toggled: setChecked in update_ui would send toggled too and write the shown
  // state into the whole selection.
  connect(m_switch, &QCheckBox::clicked, this, [this] { OnPanelTranspSwitch(); });
  for (CSuperEdit* e : {m_alpha, m_ref}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgPanelTransp::OnEditValue);
    connect(e, &CSuperEdit::value_changing, this, &CDlgPanelTransp::OnEditValue);
  }
}

CDlgPanelTransp::~CDlgPanelTransp() = default;

void CDlgPanelTransp::update_ui(int) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  enable_controls(panel->transp_enabled);
  // Comes after enable_controls, or a panel with transparency off would leave no way to switch it
  // on.
  m_switch->setEnabled(true);
  // The type picks the rows: the opacity, the clip value or the two blend factors. A type that is
  // none of these three hides them all.
  const int t = panel->transp_type;
  m_alpha->setVisible(t == TRANSP_TYPE_FACTOR);
  m_alpha_label->setVisible(t == TRANSP_TYPE_FACTOR);
  m_ref->setVisible(t == TRANSP_TYPE_ALPHA);
  m_ref_label->setVisible(t == TRANSP_TYPE_ALPHA);
  for (QWidget* w : {static_cast<QWidget*>(m_src), static_cast<QWidget*>(m_dst), static_cast<QWidget*>(m_src_label),
                     static_cast<QWidget*>(m_dst_label)})
    w->setVisible(t == TRANSP_TYPE_BLEND);
  m_switch->setChecked(panel->transp_enabled != 0);
  m_type->set_cur_value(t);
  m_alpha->set_pos(static_cast<float>(panel->transp_alpha));
  m_ref->set_pos(static_cast<float>(panel->alpha_ref));
  m_src->set_cur_value(panel->src_blend);
  m_dst->set_cur_value(panel->dst_blend);
}

void CDlgPanelTransp::OnPanelTranspTypeChanged() {
  const int v = m_type->get_cur_value();
  // -1 stands for no usable choice and must not reach the panels.
  if (v == -1) return;
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  // Each texture follows its panel's stored values.
  for (IPanel* p : panels) {
    // Stored before the adjustment, which is not handed the new type and has to find it in the
    // panel.
    p->transp_type = v;
    p->adjust_tex_format_on_transp_type_changed();
  }
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelTransp::OnPanelSrcBlendChanged() {
  const int v = m_src->get_cur_value();
  if (v == -1) return;
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  for (IPanel* p : panels) p->src_blend = v;
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelTransp::OnPanelDstBlendChanged() {
  const int v = m_dst->get_cur_value();
  if (v == -1) return;
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  for (IPanel* p : panels) p->dst_blend = v;
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelTransp::OnPanelTranspSwitch() {
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  // Without a valid type in the combo the switch is refused.
  if (m_type->get_cur_value() == -1) {
    // The box toggled itself already; show the stored state again.
    update_ui(1);
    return;
  }
  // clicked arrives after the box has changed, so this is the new state. It is set, not inverted
  // per panel: a mixed selection ends up uniform.
  const int on = m_switch->isChecked() ? 1 : 0;
  for (IPanel* p : panels) {
    p->transp_enabled = on;
    p->adjust_tex_format_on_transp_type_changed();
  }
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelTransp::OnEditValue(CSuperEdit* edit) {
  // The panel fields are whole numbers: 127.9 is stored as 127.
  const int v = static_cast<int>(std::trunc(edit->get_pos()));
  // The field is chosen once for the whole selection; an edit other than m_ref means the opacity.
  int IPanel::*field = edit == m_ref ? &IPanel::alpha_ref : &IPanel::transp_alpha;
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  for (IPanel* p : panels) p->*field = v;
  panelprop::panel_page_changed(this, m_world);
}
