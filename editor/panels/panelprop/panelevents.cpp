/*
 * Shows and edits a panel's events from one table: each row ties the control ids of its buttons to
 * a member of the panel, and the constructor, the refresh and the handlers work through it. A
 * click carries its control id, find_row turns that into the row, and the row's member pointer
 * selects the event. Buttons are filled from the last selected panel, while choosing and clearing
 * write to every selected one and then refresh the page through panel_page_changed.
 */
#include "editor/panels/panelprop/panelevents.h"

#include <QGridLayout>
#include <QLabel>

#include <string>
#include <vector>

#include "editor/panels/panelprop/panelpick.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/plaintext.h"

namespace {

// A row: its event button, "X" button and "脚本" button (0 when none), the
// fire type of its script and the panel's event.
struct EventRow {
  const char* caption;
  int event_id, clear_id, script_id, fire_type;
  CMyComPtr<IBaseEvent> IPanel::*event;
};

// A row with script_id 0 gets no script button, so no click reaches its fire type of -1.
const EventRow kRows[] = {
    {"第一次鼠标单击事件", 3485, 3533, 3487, FIRE_CLICK, &IPanel::event1},
    {"第二次鼠标单击事件", 3486, 3534, 0, -1, &IPanel::event2},
    {"鼠标进入时触发事件", 3617, 3619, 3488, FIRE_ENTER, &IPanel::enter_event},
    {"鼠标离开时触发事件", 3618, 3620, 3490, FIRE_LEAVE, &IPanel::leave_event},
};
// The second click is kept for stored scenes but not offered.
constexpr int kHiddenRow = 1;

// Any of a row's ids finds it: 3619 gives the third row through its clear_id. The test of
// script_id keeps 0 from matching the second row.
const EventRow* find_row(int id) {
  for (const EventRow& r : kRows)
    if (r.event_id == id || r.clear_id == id || (r.script_id && r.script_id == id)) return &r;
  return nullptr;
}

}  // namespace

CDlgPanelProp3::CDlgPanelProp3(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  // Each button is a child of the page, which deletes it; m_buttons only keeps the pointer under
  // the control id for the handlers.
  auto button = [this](int id, const char* text, bool checkable) {
    auto* b = new CButtonST(QString::fromUtf8(text), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    b->setCheckable(checkable);
    m_buttons[id] = b;
    return b;
  };
  int line = 0;
  for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
    const EventRow& r = kRows[i];
    auto* label = platform::ui::plain_label(QString::fromUtf8(r.caption), this);
    CButtonST* ev = button(r.event_id, "None", true);
    // An event names what it acts on, of any length: the button takes what
    // the row leaves beside its "X" and "脚本".
    ev->show_names();
    CButtonST* clear = button(r.clear_id, "X", false);
    clear->setFixedWidth(24);
    grid->addWidget(label, line, 0, 1, 3);
    grid->addWidget(ev, line + 1, 0);
    grid->addWidget(clear, line + 1, 1);
    if (r.script_id) grid->addWidget(button(r.script_id, "脚本", true), line + 1, 2);
    // The hidden row keeps its widgets because update_ui and the connections below look up a
    // button for every row.
    if (i == kHiddenRow) {
      label->hide();
      ev->hide();
      clear->hide();
    }
    line += 2;
  }
  grid->setColumnStretch(0, 1);
  for (const EventRow& r : kRows) {
    const int e = r.event_id, c = r.clear_id, s = r.script_id;
    connect(m_buttons[e], &CButtonST::clicked, this, [this, e] { OnPanelEventButton(e); });
    connect(m_buttons[c], &CButtonST::clicked, this, [this, c] { OnClearPanelEvent(c); });
    if (s) connect(m_buttons[s], &CButtonST::clicked, this, [this, s] { OnPanelScriptButton(s); });
  }
}

CDlgPanelProp3::~CDlgPanelProp3() = default;

void CDlgPanelProp3::update_ui(int) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  for (const EventRow& r : kRows) CEventBtn::update_btn_ui(m_world, m_buttons[r.event_id], (panel->*r.event).get());
}

void CDlgPanelProp3::OnPanelEventButton(int id) {
  const EventRow* r = find_row(id);
  CButtonST* btn = m_buttons[id];
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel || !r) {
    btn->SetCheck(0, 1);
    return;
  }
  CMyComPtr<IBaseEvent> chosen;
  const int answer = CEventBtn::on_sel_event_btn_clicked(m_world, btn, (panel->*r->event).get(), chosen);
  btn->SetCheck(0, 1);
  // A zero answer leaves the panels alone; a nonzero one with chosen still empty stores an empty
  // event in each.
  if (!answer) {
    update_ui(1);
    return;
  }
  // Each panel gets its own copy, so a later edit of one leaves the others.
  for (IPanel* p : panelprop::every_selected_panel(m_world))
    p->*r->event = chosen ? chosen->clone() : CMyComPtr<IBaseEvent>();
  panelprop::panel_page_changed(this, m_world, false);
}

void CDlgPanelProp3::OnClearPanelEvent(int id) {
  const EventRow* r = find_row(id);
  if (!panelprop::the_panel(m_world) || !r) return;
  for (IPanel* p : panelprop::every_selected_panel(m_world)) p->*r->event = nullptr;
  panelprop::panel_page_changed(this, m_world, false);
}

void CDlgPanelProp3::OnPanelScriptButton(int id) {
  const EventRow* r = find_row(id);
  IPanel* panel = panelprop::the_panel(m_world);
  if (panel && r) {
    const std::string name = IFunc::get_fire_func_name(panel->get_name(), r->fire_type);
    // An existing function of that name is kept, so opening the editor again does not replace its
    // script.
    if (!m_world->config_scene.find_function(name))
      m_world->config_scene.add_function(IFunc::create_func(name), 1, nullptr);
    CDlgCmdTest::do_modal(name, m_world, this);
  }
  m_buttons[id]->SetCheck(0, 1);
}
