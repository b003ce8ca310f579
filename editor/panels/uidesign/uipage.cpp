/*
 * Builds the controls of the interface editing page and carries their changes into the world's
 * work-area settings, active stage and selection. Handlers write to the world, and update_ui
 * copies its state back into the controls. Changes of the ratio or of the stretch mode share
 * after_aera_change, which recomputes the active view before the controls are read back. Entering
 * and leaving the page switch the frame's layout and the world's state as a pair. Panel creation
 * ends in a mouse tool, whose name later decides whether the create button looks pressed.
 */
#include "editor/panels/uidesign/uipage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "colorpick/colorpick.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/uidesign/panelcreate.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/panels/uidesign/uilists.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/popupmenus.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/filecheck/chosenfile.h"
#include "render/rwnd/mousetool.h"
#include "render/texture/texopt.h"

namespace {

// 3292 gives "ctl_3292". The order buttons use their command as the number, so ID_UP names its
// button "ctl_3452".
QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgUi::CDlgUi(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("panel_page_%1").arg(IDD));
  setWindowTitle(QStringLiteral("界面编辑器"));
  // Its boxes scroll where the panel is lower than they are.
  QWidget* body = scrolling_body();
  auto* layout = new QVBoxLayout(body);

  auto* work = new QGroupBox(QStringLiteral("工作区"), body);
  // Rows wrap where the page is too narrow for their texts and fields.
  auto* wg = new QVBoxLayout(work);
  wg->addWidget(platform::ui::plain_label(QStringLiteral("长宽比:"), work));
  auto* fixed_row = new platform::ui::WrapLayout();
  wg->addLayout(fixed_row);
  m_fixed = new QRadioButton(QStringLiteral("固定"), work);
  m_fixed->setObjectName(ctl(3292));
  fixed_row->addWidget(m_fixed);
  auto* ratio = new QHBoxLayout();
  ratio->setContentsMargins(0, 0, 0, 0);
  m_ratio_w = new CSuperEdit(work);
  m_ratio_w->setObjectName(ctl(3285));
  m_ratio_h = new CSuperEdit(work);
  m_ratio_h->setObjectName(ctl(3286));
  ratio->addWidget(m_ratio_w);
  ratio->addWidget(platform::ui::plain_label(QStringLiteral(":"), work));
  ratio->addWidget(m_ratio_h);
  fixed_row->add_layout(ratio);
  auto* color_row = new platform::ui::WrapLayout();
  wg->addLayout(color_row);
  color_row->addWidget(platform::ui::plain_label(QStringLiteral("外部颜色"), work));
  m_color = new CColorBtn(work);
  m_color->setObjectName(ctl(1150));
  color_row->addWidget(m_color);
  // Both radio buttons have the box `work` as parent, which makes Qt treat them as one exclusive
  // pair although they sit in different layouts.
  m_auto = new QRadioButton(QStringLiteral("自动与窗口一致"), work);
  m_auto->setObjectName(ctl(3293));
  wg->addWidget(m_auto);
  layout->addWidget(work);

  auto* pages = new QGroupBox(QStringLiteral("页面列表"), body);
  auto* pg = new QVBoxLayout(pages);
  m_create_page = new CButtonST(pages);
  m_create_page->setObjectName(ctl(1129));
  m_create_page->setText(QStringLiteral("创建新页面..."));
  m_create_page->setCheckable(true);
  pg->addWidget(m_create_page);
  m_stages = new CStageList(pages);
  m_stages->setObjectName(ctl(3461));
  m_stages->setMinimumHeight(60);
  pg->addWidget(m_stages);
  m_templates = new CButtonST(pages);
  m_templates->setObjectName(ctl(3601));
  m_templates->setText(QStringLiteral("页面模板管理器"));
  pg->addWidget(m_templates);
  layout->addWidget(pages);

  auto* panels = new QGroupBox(QStringLiteral("面板列表"), body);
  auto* ng = new QVBoxLayout(panels);
  m_create_panel = new CButtonST(panels);
  m_create_panel->setObjectName(ctl(1128));
  m_create_panel->setText(QStringLiteral("创建新面板..."));
  m_create_panel->setCheckable(true);
  m_create_panel->init_with_icon(196, 0);
  ng->addWidget(m_create_panel);
  m_panels = new CPanelReportList(panels);
  m_panels->setObjectName(ctl(3460));
  m_panels->setMinimumHeight(120);
  // Stretch 1 here and on the box itself gives spare height to the panel list rather than to the
  // buttons around it.
  ng->addWidget(m_panels, 1);
  // Two by two where the page is wide enough for their captions.
  auto* order_buttons = new platform::ui::WrapLayout();
  order_buttons->set_columns(2);
  ng->addLayout(order_buttons);
  const struct {
    int id;
    const char* text;
  } order[] = {{ID_UP, "上移一层"}, {ID_DOWN, "下移一层"}, {ID_TOP, "置于顶层"}, {ID_BOTTOM, "置于底层"}};
  for (const auto& o : order) {
    auto* b = new CButtonST(panels);
    b->setObjectName(ctl(o.id));
    b->setText(QString::fromUtf8(o.text));
    order_buttons->addWidget(b);
    // Copied for the lambda: `o` refers to the local array `order`, which is gone once the
    // constructor returns.
    const int id = o.id;
    connect(b, &QAbstractButton::clicked, this, [this, id]() { OnOrder(id); });
  }
  layout->addWidget(panels, 1);

  // Both signals lead to one handler, so the views follow while a value is still changing. The
  // range starts at 1, which keeps a side entered here from becoming zero.
  for (CSuperEdit* e : {m_ratio_w, m_ratio_h}) {
    e->set_range(1.0f, 3000.0f, 1.0f);
    e->set_format_string("%.0f");
    connect(e, &CSuperEdit::value_entered, this, &CDlgUi::OnRatioEdit);
    connect(e, &CSuperEdit::value_changing, this, &CDlgUi::OnRatioEdit);
  }
  connect(m_create_panel, &QAbstractButton::clicked, this, [this]() { OnCreatePanel(); });
  connect(m_create_page, &QAbstractButton::clicked, this, [this]() { OnCreatePage(); });
  connect(m_templates, &QAbstractButton::clicked, this, [this]() { OnPageTemplates(); });
  connect(m_fixed, &QAbstractButton::clicked, this, [this]() { OnFixedRatio(); });
  connect(m_auto, &QAbstractButton::clicked, this, [this]() { OnAutoStretch(); });
  connect(m_color, &QAbstractButton::clicked, this, [this]() { OnOutsideColor(); });
  connect(m_panels, &CReportList::item_clicked, this, [this]() { OnPanelListClick(); });
  connect(m_stages, &CReportList::item_clicked, this, [this]() { OnPageListClick(); });
}

CDlgUi::~CDlgUi() = default;

void CDlgUi::init_3d_envment_once(CBaseWorld* world) { CChildDlg::init_3d_envment_once(world); }

// Entering remembers the split and goes to layout 0; leaving restores what was remembered. A
// repeated call with the same state has to return early: a second entry would read the layout this
// page has already changed and lose the user's one.
void CDlgUi::on_set_active(int active) {
  // Only a page that was shown puts the layout back when it is hidden.
  if (!m_world || (active != 0) == m_active) return;
  m_active = active != 0;
  CMainFrame* frame = g_mainframe;
  if (active) {
    m_layout = frame ? frame->IsSplitShown() : 0;
    if (frame) frame->SetViewLayout(0);
    m_world->set_world_state(WS_UI_EDIT);
  } else {
    if (frame) frame->SetViewLayout(m_layout);
    m_world->set_world_state(WS_SCENE_EDIT);
  }
  // Runs after the state switch in both directions, so that the tool and the refresh meet the new
  // world state.
  m_world->create_proper_mt_from_active_view();
  m_world->update_ui(-1);
}

void CDlgUi::update_ui(int flags) {
  if (!m_world) return;
  CUiScene& ui = m_world->ui_scene;
  CUiStage* page = ui.get_active_stage();
  // Tests one bit, so -1 refills the lists as well. Without it the existing rows stay and are only
  // refreshed.
  if (flags & 4) {
    m_stages->refill_list(ui.get_all_stages());
    // The element type has to stay IVisItem*, because CPanelReportList casts the bound pointer
    // back through that type.
    std::vector<IVisItem*> rows;
    if (page) {
      // Walked backwards so that the topmost panel, the last in page->panels, comes first. Panels
      // A, B, C give the rows C, B, A, followed by the two system panels.
      for (auto it = page->panels.rbegin(); it != page->panels.rend(); ++it) rows.push_back(it->get());
      rows.push_back(page->get_3d_aera_panel());
      rows.push_back(page->get_work_panel());
    }
    m_panels->refill_list(rows);
  }
  m_stages->refresh_all_item_caption();
  m_panels->refresh_all_item_caption();
  // Rows are found by their bound pointers, so the selection can be set only after a refill has
  // bound them.
  m_panels->selecte_items_by_ptr_binded(m_world->selection.get_list(), 1);
  m_stages->selecte_items_by_ptr_binded(std::vector<CUiStage*>{page}, 1);

  CAeraCfg& cfg = m_world->ui_aera_cfg;
  m_ratio_w->set_pos(static_cast<float>(cfg.get_aspect_of_workaera_ref().cx));
  m_ratio_h->set_pos(static_cast<float>(cfg.get_aspect_of_workaera_ref().cy));
  const std::uint32_t c = cfg.get_color_outof_workaera();
  // The colour is packed as alpha, red, green, blue from the highest byte down: 0xFF336699 gives
  // red 0.2, green 0.4, blue 0.6 and alpha 1.
  m_color->set_color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                     ((c >> 24) & 0xFF) / 255.0f);
  // The ratio and the outside colour can be edited only while the work area is fixed; following
  // the window disables these three controls.
  const bool fixed = cfg.is_auto_stretch_workaera() == 0;
  m_fixed->setChecked(fixed);
  m_auto->setChecked(!fixed);
  m_color->setEnabled(fixed);
  m_ratio_w->setEnabled(fixed);
  m_ratio_h->setEnabled(fixed);
  // The tool is recognised by its name. With no tool at all the check stays as it was.
  if (CMouseTool* mt = m_world->get_mt()) m_create_panel->SetCheck(mt->get_name() == CMtBtnCreate::s_name ? 1 : 0);
}

// Callers have checked m_world and written the new setting already. `changed` governs only the
// modify flag; the recalculation and the drawing happen either way.
void CDlgUi::after_aera_change(bool changed) {
  if (changed) m_world->ui_scene.add_modify_flag(8);
  if (CVport* vp = m_world->get_active_view()) {
    // A view without a window is measured by its own size, which is divided by the antialiasing
    // scale: 1600 pixels at scale 2 count as 800. The lower limit of 1 keeps the divisor from
    // being zero.
    const int s = std::max(vp->get_aa_scale(), 1);
    if (vp->get_wnd())
      vp->update_aera_calculations();
    else
      vp->update_aera_for_client_size(vp->get_width() / s, vp->get_height() / s);
  }
  update_ui(1);
  m_world->update_all_views();
}

void CDlgUi::OnRatioEdit(CSuperEdit* edit) {
  if (!m_world) return;
  // A reference into the world's settings: writing through `side` below changes the ratio itself,
  // with no setter in between.
  ISize& r = m_world->ui_aera_cfg.get_aspect_of_workaera_ref();
  // The cast drops any fraction, so 16.7 is stored as 16.
  const int v = static_cast<int>(edit->get_pos());
  int* side = edit == m_ratio_w ? &r.cx : edit == m_ratio_h ? &r.cy : nullptr;
  if (!side) return;
  // Compared before the write, so entering the same number again does not mark the scene as
  // changed.
  const bool changed = *side != v;
  *side = v;
  after_aera_change(changed);
}

void CDlgUi::OnFixedRatio() {
  if (!m_world) return;
  // Read before the setter runs, so that clicking the mode already in force marks nothing.
  const bool changed = m_world->ui_aera_cfg.is_auto_stretch_workaera() != 0;
  m_world->ui_aera_cfg.set_auto_stretch_workaera(0);
  after_aera_change(changed);
}

void CDlgUi::OnAutoStretch() {
  if (!m_world) return;
  const bool changed = m_world->ui_aera_cfg.is_auto_stretch_workaera() == 0;
  m_world->ui_aera_cfg.set_auto_stretch_workaera(1);
  after_aera_change(changed);
}

void CDlgUi::OnOutsideColor() {
  if (!m_world) return;
  const std::uint32_t old = m_world->ui_aera_cfg.get_color_outof_workaera();
  // COLORREF keeps red in the lowest byte, the settings keep blue there, so the two change places
  // and green stays: 0xFF336699 goes to the picker as 0x996633.
  COLORREF cr = ((old >> 16) & 0xFF) | (old & 0xFF00) | ((old & 0xFF) << 16);
  if (!gColorPicker.pop_color_picker(this, cr)) return;
  // The way back swaps the bytes again and forces full alpha. A stored colour with another alpha
  // therefore counts as changed even when the same red, green and blue are picked.
  const std::uint32_t c = 0xFF000000u | ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF);
  m_color->set_color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f);
  if (c != old) m_world->ui_scene.add_modify_flag(8);
  m_world->ui_aera_cfg.set_color_outof_workaera(c);
  m_world->update_all_views();
}

void CDlgUi::OnPanelListClick() {
  if (!m_world) return;
  std::vector<IVisItem*> picked;
  m_panels->get_ptr_binded_from_selected_items(picked);
  // An empty pick is passed on too, unlike in OnPageListClick, and the views are drawn only if the
  // call reports a result other than zero.
  if (m_world->selection.set_by_list(picked, 1)) m_world->update_all_views();
}

void CDlgUi::OnPageListClick() {
  if (!m_world) return;
  std::vector<CUiStage*> picked;
  m_stages->get_ptr_binded_from_selected_items(picked);
  // With no row picked there is no page to switch to, so the active one stays.
  if (picked.empty()) return;
  m_world->ui_scene.set_active_stage(picked.front());
  // The selection may still hold panels of the page just left, so it is emptied before the refresh
  // reads it.
  m_world->selection.free(1);
  m_world->update_ui(1);
  m_world->update_all_views();
}

void CDlgUi::OnOrder(int cmd) {
  if (!m_world) return;
  auto* panel = static_cast<IPanel*>(m_world->selection.get_last(LF_CLASS_PANEL));
  if (!panel || panel->is_sys_panel()) return;
  CUiStage* page = m_world->ui_scene.get_active_stage();
  // A panel picked from a stale list may sit on another page: moving it
  // here would put one panel on two pages.
  const int at = page ? page->index_of(panel) : -1;
  if (at < 0) return;
  auto& list = page->panels;
  const int n = static_cast<int>(list.size());
  // `to` is the panel's index after the move. With A, B, C, D and B selected (at 1, n 4), ID_UP
  // gives 2, ID_DOWN 0, ID_TOP 3 and ID_BOTTOM 0. At either end the index stays the same and the
  // scene is not marked.
  int to = at;
  switch (cmd) {
    case ID_UP: to = at + 1 < n ? at + 1 : at; break;
    case ID_DOWN: to = at > 0 ? at - 1 : at; break;
    case ID_TOP: to = n - 1; break;
    case ID_BOTTOM: to = 0; break;
    default: return;
  }
  if (to != at) {
    // Holds a reference across the erase, which drops the list's own and could otherwise destroy
    // the panel. Since the rest closes up first, inserting at `to` gives that final index: moving
    // B from 1 to 3 turns A, B, C, D into A, C, D and then A, C, D, B.
    CMyComPtr<IPanel> keep = list[static_cast<std::size_t>(at)];
    list.erase(list.begin() + at);
    list.insert(list.begin() + to, keep);
    m_world->ui_scene.add_modify_flag(4);
  }
  // Set before update_ui(4), which rebuilds the rows and then selects them from the world's
  // selection.
  m_world->selection.set_item(panel, 1);
  update_ui(4);
  m_world->update_all_views();
}

void CDlgUi::OnCreatePage() { m_create_page->SetCheck(0); }

void CDlgUi::OnPageTemplates() {
  if (!m_world) return;
  CDlgUiLib dlg(m_world, nullptr);
  dlg.exec();
}

void CDlgUi::OnCreatePanel() {
  if (!m_world) return;
  CMouseTool* mt = m_world->get_mt();
  // A click while the creation tool is in use cancels it: the view gets its proper tool back and
  // no menu opens.
  if (mt && mt->get_name() == CMtBtnCreate::s_name) {
    m_world->create_proper_mt_from_active_view();
    m_world->update_ui(1);
    m_world->update_active_view();
    return;
  }
  register_popup_menus();
  const int cmd = menufun::pop_menu(nullptr, IDR_POPUP_MENUS, POPUP_PANEL, m_create_panel, 1, {}, {});
  // Command 0 starts nothing, yet the refreshes below still have to run: the click has toggled the
  // checkable button, and update_ui sets its check again from the tool in use.
  StartCreation(cmd);
  m_world->update_ui(1);
  // Without a frame the world's refresh does not reach the page.
  update_ui(1);
}

// A colour or picture is asked for before the tool is started, so giving up at either step leaves
// the present tool in place.
void CDlgUi::StartCreation(int cmd) {
  CBaseVport* view = m_world ? m_world->get_active_view() : nullptr;
  if (!view) return;
  switch (cmd) {
    case ID_PANEL_BUTTON: StartPanelCreation(view, 0xFFFFFFFFu, nullptr, PANEL_BUTTON); break;
    case ID_PANEL_NAVIMAP: StartPanelCreation(view, 0xFFFFFFFFu, nullptr, PANEL_NAVIMAP); break;
    case ID_PANEL_SWITCH: StartPanelCreation(view, 0xFFFFFFFFu, nullptr, PANEL_SWITCH); break;
    case ID_PANEL_COLOR: {
      // White reads the same in both byte orders, so the picker's starting value needs no swap.
      COLORREF cr = 0xFFFFFF;
      if (!gColorPicker.pop_color_picker(this, cr)) return;
      const std::uint32_t c = 0xFF000000u | ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF);
      // A colour panel is a picture panel without a texture; the picture command passes white and
      // a texture instead.
      StartPanelCreation(view, c, nullptr, PANEL_PICTURE);
      break;
    }
    case ID_PANEL_PICTURE: {
      const std::string file = PopImageBrowser(1, nullptr);
      // An empty name returns before the file check is reached.
      if (file.empty() || !accept_chosen_file(file, ChosenUse::Texture, this, "贴图载入失败！")) return;
      CMyComPtr<ITexture> tex = ITexture::create_empty(m_world->get_core(), 1);
      CTexFileCreateOpt opt;
      opt.set_desired_tex_type(TEX_TYPE_COLOR);
      const CTexPathInfo info;
      tex->create_tex_file(file.c_str(), &info, opt, 0);
      // An accepted file can still fail to load. The result is read from the texture itself, so a
      // panel is never started with one that cannot be drawn.
      if (!tex->can_render(0)) {
        platform::ui::message_box("贴图载入失败！", "LFD-Studio", platform::ui::Buttons::Ok,
                                  platform::ui::Icon::Warning, this);
        return;  // the handle lets the texture go
      }
      StartPanelCreation(view, 0xFFFFFFFFu, tex, PANEL_PICTURE);
      break;
    }
    default: break;
  }
}
