#include "editor/panels/panelprop/panelpos.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <tuple>

#include "editor/panels/panelprop/panelpick.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lf3d/worldnotices.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"

namespace {

// The panel's sides in pixels of the view, each rounded to the nearest
// pixel, a half away from zero on either side of the screen's origin: a
// side typed as -5 is -5 again, as 5 is 5, and a step of one pixel shows
// as one. (The drawing's own rounding, a half up, would show -5 as -4.)
IRect page_pixels(const IPanel* panel, CBaseVport* view) {
  const IRect a = IPanel::get_ui_aera(view);
  if (a.is_empty()) return IRect();
  FRect f = panel->get_frt();
  f.multiply_crect(a);
  auto px = [](float v) { return static_cast<int>(std::lround(v)); };
  return IRect(px(f.left), px(f.top), px(f.right), px(f.bottom));
}

CSuperEdit* make_edit(QWidget* parent, int id) {
  auto* e = new CSuperEdit(parent);
  e->setObjectName(QStringLiteral("ctl_%1").arg(id));
  e->set_range(-10000.0f, 10000.0f, 1.0f);
  e->set_format_string("%.0f");
  return e;
}

}  // namespace

CDlgPanelProp1::CDlgPanelProp1(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(6, 4, 6, 4);
  m_left = make_edit(this, 1180);
  m_top = make_edit(this, 1179);
  m_right = make_edit(this, 1177);
  m_bottom = make_edit(this, 1178);
  // Two edges to a line, one below the other where the page is too narrow
  // for two.
  auto edge = [this](const char* caption, CSuperEdit* e) {
    return platform::ui::captioned_field(platform::ui::plain_label(QString::fromUtf8(caption), this), e);
  };
  for (const auto& [a, ea, b, eb] : {std::tuple{"左", m_left, "顶", m_top}, std::tuple{"右", m_right, "底", m_bottom}}) {
    auto* line = new platform::ui::WrapLayout();
    line->set_columns(2);
    box->addLayout(line);
    line->add_layout(edge(a, ea));
    line->add_layout(edge(b, eb));
  }
  m_size = platform::ui::plain_label(QStringLiteral("长=0, 宽=0"), this);
  m_size->setObjectName(QStringLiteral("ctl_1038"));
  box->addWidget(m_size);
  m_visible = new QCheckBox(QStringLiteral("可见"), this);
  m_visible->setObjectName(QStringLiteral("ctl_3530"));
  box->addWidget(m_visible);

  for (CSuperEdit* e : {m_left, m_top, m_right, m_bottom}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgPanelProp1::OnEditValue);
    connect(e, &CSuperEdit::value_changing, this, &CDlgPanelProp1::OnEditValue);
  }
  connect(m_visible, &QCheckBox::clicked, this, [this] { OnPanelVisible(); });
}

CDlgPanelProp1::~CDlgPanelProp1() = default;

void CDlgPanelProp1::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  // The figures are pixels of the view: they change whenever the panel or
  // the view's work area does, whoever changed it.
  disconnect(m_places);
  if (world) m_places = connect(world->notices(), &CWorldNotices::panel_places_changed, this, [this] { update_ui(1); });
}

void CDlgPanelProp1::update_ui(int) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  // The 3D area follows the work area's settings, not typed pixels.
  const bool editable = panel->panel_type != PANEL_3DAREA;
  for (CSuperEdit* e : {m_left, m_top, m_right, m_bottom}) e->setEnabled(editable);
  const IRect r = page_pixels(panel, m_world->get_active_view());
  m_left->set_pos(static_cast<float>(r.left));
  m_top->set_pos(static_cast<float>(r.top));
  m_right->set_pos(static_cast<float>(r.right));
  m_bottom->set_pos(static_cast<float>(r.bottom));
  char text[64];
  std::snprintf(text, sizeof text, "Width=%d, Height=%d", r.right - r.left, r.bottom - r.top);
  m_size->setText(QString::fromUtf8(text));
  m_visible->setChecked(panel->is_visible() != 0);
  m_visible->setEnabled(!panel->is_sys_panel());
}

void CDlgPanelProp1::OnEditValue(CSuperEdit* edit) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  const int v = static_cast<int>(std::trunc(edit->get_pos()));
  const bool horizontal = edit == m_left || edit == m_right;
  const IPoint pt = horizontal ? IPoint(v, 0) : IPoint(0, v);
  VEC2 local(0.0f, 0.0f);
  // Without a work area no pixel stands for a fraction: the panel keeps its
  // rectangle and the page shows it again.
  if (!IPanel::screen_to_local(m_world->get_active_view(), pt, local)) {
    update_ui(1);
    return;
  }
  FRect f = panel->get_frt();
  if (edit == m_left) f.left = local.x;
  else if (edit == m_right) f.right = local.x;
  else if (edit == m_top) f.top = local.y;
  else f.bottom = local.y;
  panel->set_frt(f);
  if (CUiStage* stage = m_world->ui_scene.get_active_stage()) stage->on_panel_size_changed(panel);
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelProp1::OnPanelVisible() {
  if (!panelprop::the_panel(m_world)) return;
  const int on = m_visible->isChecked() ? 1 : 0;
  // The box is disabled for system panels; a mixed selection must not hide
  // the work area or the 3D area either.
  for (IPanel* p : panelprop::every_selected_panel(m_world))
    if (!p->is_sys_panel()) p->set_visible(on);
  panelprop::panel_page_changed(this, m_world);
}
