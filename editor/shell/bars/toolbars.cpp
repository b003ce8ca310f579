/*
 * Builds the frame's two top bars and keeps the tool buttons in step with the editor. A table
 * describes the buttons; CDlgToolbar creates them from it, ties each to a command and runs clicks
 * through OnButton, while UpdateButtons reads the world's state back into checks and enabled
 * states. Button groups wrap on to further rows: a resize of CBarClient calls ArrangeRows, and the
 * row count then sets the height of the bar. CMtBar uses the same client widget, but asks for
 * widths measured from the option panel shown in it. Commands reach the scene through g_world and
 * the frame through g_mainframe.
 */
#include "editor/shell/bars/toolbars.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>

#include <algorithm>
#include <iterator>

#include "editor/shell/app/app.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/tools/measure.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lfcom/camcontrol.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

// Height of a dialog bar of template 371 / 182: 20 dialog units.
int bar_height() { return platform::ui::dlu_y(20); }

// The mouse-tool bar's template width (dialog units) and where a tool's
// option panel stands in it (pixels), right of the icon.
constexpr int kMtTemplateWidth = 497;
// The icon stands at x = 8 and is 32 wide, so it ends where the panel starts: 8 + 32 = 40.
constexpr int kPanelX = 40;

}  // namespace

// ---------------------------------------------------------------- CDlgToolbar

namespace {

// These ids are the keys of m_buttons, m_commands and m_tool_names, and part of each button's
// object name, such as ctl_1089.
enum : int {
  IDC_OPEN = 1089,
  IDC_RECENT = 1142,
  IDC_SAVE = 1090,
  IDC_UNDO = 1105,
  IDC_REDO = 1106,
  IDC_GROUND = 1112,
  IDC_VIEW_BACK = 1108,
  IDC_VIEW_FORWARD = 1109,
  IDC_ORBIT = 1091,
  IDC_WALK = 1092,
  IDC_PAN = 1093,
  IDC_DOLLY = 1094,
  IDC_DOLLY_ALL = 1095,
  IDC_BEST_VIEW = 1096,
  IDC_BEST_VIEW_ALL = 1097,
  IDC_MOVE = 1098,
  IDC_ROTATE = 1099,
  IDC_SCALE = 1100,
  IDC_SHOT = 1101,
  IDC_SOFT_AA = 1102,
  IDC_MEASURE = 1103,
  IDC_RUN = 1104,
  IDC_SPLIT = 1107,
  IDC_SETUP = 1110,
  IDC_DIAGNOSIS = 1111,
  IDC_MAKE_EXE = 1113,
  IDC_REGION = 1114,
  IDC_COPY = 1117,
  IDC_UNDO_LIST = 1143,
  IDC_REDO_LIST = 1144,
  IDC_GROUPS = 1115,
  IDC_MIRROR = 1116,
};

// x does double duty: it places the button and, through group_at, decides which group it wraps
// with. A narrow button is 9 dialog units wide instead of 15. A checkable one is toggled by Qt on
// each click, so its state has to be set right afterwards.
struct ButtonDef {
  int id;
  const char* caption;
  int icon;
  bool check;
  int x, y;
  bool narrow;
  bool hidden;
};

// Template order; x and y in dialog units.
constexpr ButtonDef kButtons[] = {
    {IDC_OPEN, "打开lfd场景( *.lfd )", 253, true, 1, 3, false, false},
    {IDC_RECENT, "", 186, true, 15, 3, true, false},
    {IDC_SAVE, "保存场景", 254, false, 25, 3, false, false},
    {IDC_UNDO, "撤消操作 ( Ctrl + Z )", 280, false, 82, 3, false, false},
    {IDC_REDO, "恢复操作 ( Ctrl + Y )", 359, false, 107, 3, false, false},
    {IDC_GROUND, "显示/隐藏地面 ( G )", 364, true, 62, 3, false, false},
    {IDC_VIEW_BACK, "上一视角", 361, false, 0, 0, false, true},
    {IDC_VIEW_FORWARD, "下一视角", 362, false, 15, 0, false, true},
    {IDC_ORBIT, "绕物旋转模式 ( Q )", 183, true, 188, 3, false, false},
    {IDC_WALK, "FPS行走模式 ( Q )", 342, true, 203, 3, false, false},
    {IDC_PAN, "视角平移", 351, true, 218, 3, false, false},
    {IDC_DOLLY, "视角前进/后退（在当前激活视图）", 352, true, 233, 3, false, false},
    {IDC_DOLLY_ALL, "视角前进/后退（在所有视图中）", 353, true, 248, 3, false, false},
    {IDC_BEST_VIEW, "居中最佳显示 ( Z )", 343, false, 263, 3, false, false},
    {IDC_BEST_VIEW_ALL, "居中最佳（在所有视图中）", 344, false, 278, 3, false, false},
    {IDC_MOVE, "平移物体", 345, true, 301, 3, false, false},
    {IDC_ROTATE, "旋转物体", 346, true, 316, 3, false, false},
    {IDC_SCALE, "缩放物体", 347, true, 331, 3, false, false},
    {IDC_SHOT, "高精度抓图", 348, false, 382, 3, false, false},
    {IDC_SOFT_AA, "软件抗锯齿（可生成高精度画面）", 349, false, 397, 3, false, false},
    {IDC_MEASURE, "尺寸测量、修改", 354, true, 367, 3, false, false},
    {IDC_RUN, "运行...", 355, false, 449, 3, false, false},
    {IDC_SPLIT, "分割视图 ( Alt + W )", 356, true, 47, 3, false, false},
    {IDC_SETUP, "设置运行参数", 296, false, 434, 3, false, false},
    {IDC_DIAGNOSIS, "场景诊断", 299, false, 419, 3, false, false},
    {IDC_MAKE_EXE, "编译独立执行Exe文件", 267, false, 471, 3, false, false},
    {IDC_REGION, "框选", 399, true, 151, 3, false, false},
    {IDC_COPY, "复制 ( Ctrl + V )", 322, false, 136, 3, false, false},
    {IDC_UNDO_LIST, "", 186, true, 96, 3, true, false},
    {IDC_REDO_LIST, "", 186, true, 121, 3, true, false},
    {IDC_GROUPS, "显示物体编组", 403, true, 166, 3, false, false},
    {IDC_MIRROR, "镜像物体", 411, true, 345, 3, false, false},
};

// Must stay in ascending order: entry i is both the end of group i and the line that opens group i
// + 1. Eight lines thus part nine groups.
constexpr int kEtchedLines[] = {43, 79, 132, 184, 296, 363, 415, 467};
constexpr int kGroupCount = static_cast<int>(std::size(kEtchedLines)) + 1;
// The template's size in dialog units.
constexpr int kTemplateWidth = 488;
constexpr int kRowHeight = 20;

// The group a button at x (dialog units) belongs to: the etched lines
// left of it.
int group_at(int x) {
  // The save button at x = 25 has no line to its left and is in group 0; undo at 82 lies right of
  // 43 and 79 and is in group 2.
  int group = 0;
  for (int line : kEtchedLines)
    if (line < x) ++group;
  return group;
}

// Camera buttons with the camera-control mode they stand for; the orbit
// and walk buttons also by whether the tool walks.
struct CameraButton {
  int id;
  int mode;
  int walk;  // -1: either
};
constexpr CameraButton kCameraButtons[] = {
    {IDC_DOLLY_ALL, CCamControl::MODE_DOLLY_ALL, -1}, {IDC_DOLLY, CCamControl::MODE_DOLLY, -1},
    {IDC_ORBIT, CCamControl::MODE_ORBIT, 0},          {IDC_WALK, CCamControl::MODE_ORBIT, 1},
    {IDC_PAN, CCamControl::MODE_PAN, -1},
};

bool split_shown() { return g_mainframe && g_mainframe->GetSplitWnd() != nullptr; }

// Each shown view gets its picture drawn three times as large in blocks and
// filtered down; the picture stays in the view until it is drawn again, so
// the surface copies are not kept.
void OnSoftAntiAlias() {
  CWorld* w = g_world;
  // Without a split window only the active view is drawn; there may be none.
  if (!split_shown()) {
    if (CVport* vp = w->get_active_view()) w->do_aa(vp, 3).release();
    return;
  }
  for (CVport* vp : w->shown_views)
    if (vp) w->do_aa(vp, 3).release();
}

}  // namespace

// Places lines and buttons as in the template and notes those places in m_placed, the base
// ArrangeRows works from. The commands come last, since SetCommand finds its button in m_buttons
// and does nothing for an id that is not there yet.
CDlgToolbar::CDlgToolbar(QWidget* parent) : CProcDialog(parent) {
  using platform::ui::dlu_rect;
  setObjectName(QStringLiteral("dlg_toolbar"));
  setFixedSize(platform::ui::dlu(kTemplateWidth, kRowHeight));
  for (int i = 0; i < static_cast<int>(std::size(kEtchedLines)); ++i) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(dlu_rect(kEtchedLines[i], 3, 1, 14));
    // A line belongs to the group it opens, so it moves to the next row with that group.
    m_placed.push_back({line, line->geometry(), i + 1, true});
  }
  for (const ButtonDef& d : kButtons) {
    auto* b = new CButtonST(QString::fromUtf8(d.caption), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(d.id));
    b->setCheckable(d.check);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(dlu_rect(d.x, d.y, d.narrow ? 9 : 15, 14));
    m_placed.push_back({b, b->geometry(), group_at(d.x), false});
    b->init_with_icon(d.icon, 1);
    if (d.narrow) b->narrow = 1;
    if (d.hidden) b->hide();
    // A button without a command is greyed from the start.
    b->setEnabled(false);
    m_buttons[d.id] = b;
    const int id = d.id;
    connect(b, &QAbstractButton::clicked, this, [this, id]() { OnButton(id); });
  }
  // The walk button's second click of a double click is no click.
  m_buttons[IDC_WALK]->installEventFilter(this);

  // The frame is read at the click, not while the bar is being built, and may be null then.
  auto frame = []() { return g_mainframe; };
  SetCommand(IDC_OPEN, [this, frame]() {
    if (frame()) frame()->OnCommand(ID_FILE_OPEN);
    // The click has toggled this checkable button, and UpdateButtons does not touch it: without
    // this it would stay pressed.
    m_buttons[IDC_OPEN]->SetCheck(0, 1);
  });
  SetCommand(IDC_RECENT, [this]() { OnRecentList(); });
  SetCommand(IDC_SAVE, [frame]() {
    if (frame()) frame()->OnCommand(ID_FILE_SAVE);
    if (g_world) g_world->update_ui(1);
  });
  // Undo and redo change the scene, the view buttons the views' cameras: the
  // views show it at once, as after the same menu commands.
  SetCommand(IDC_UNDO, []() {
    // 1 undoes and 0 redoes, here and in api_vport_undo_redo. g_world needs no test in these
    // commands, as OnButton runs none without a world.
    g_world->api_sys_undo_redo(1);
    g_world->update_all_views();
    g_world->update_ui(-1);
  });
  SetCommand(IDC_REDO, []() {
    g_world->api_sys_undo_redo(0);
    g_world->update_all_views();
    g_world->update_ui(-1);
  });
  SetCommand(IDC_GROUND, []() {
    g_world->api_switch_ground();
    g_world->update_all_views();
    g_world->update_ui(1);
  });
  SetCommand(IDC_VIEW_BACK, []() {
    g_world->api_vport_undo_redo(1);
    g_world->update_all_views();
    g_world->update_ui(1);
  });
  SetCommand(IDC_VIEW_FORWARD, []() {
    g_world->api_vport_undo_redo(0);
    g_world->update_all_views();
    g_world->update_ui(1);
  });
  // Orbit and walk make the same call; UpdateButtons leaves enabled only the one that suits the
  // active view's camera.
  SetCommand(IDC_ORBIT, []() { g_world->api_set_mt_rotate(1, 1); });
  SetCommand(IDC_WALK, []() { g_world->api_set_mt_rotate(1, 1); });
  SetCommand(IDC_PAN, []() { g_world->api_set_mt_rotate(CCamControl::MODE_PAN, CCamControl::MODE_DOLLY); });
  SetCommand(IDC_DOLLY, []() { g_world->api_set_mt_rotate(CCamControl::MODE_DOLLY, CCamControl::MODE_DOLLY); });
  SetCommand(IDC_DOLLY_ALL,
             []() { g_world->api_set_mt_rotate(CCamControl::MODE_DOLLY_ALL, CCamControl::MODE_DOLLY); });
  SetCommand(IDC_BEST_VIEW, []() {
    g_world->api_best_view_sels(g_world->get_active_view());
    // Another view may look through the same camera.
    g_world->update_all_views();
    g_world->update_ui(1);  // the view-angle buttons
  });
  SetCommand(IDC_BEST_VIEW_ALL, []() {
    g_world->api_best_view_sels(nullptr);
    g_world->update_all_views();
    g_world->update_ui(1);
  });
  // The position in this array is the mode passed to name_of and SetTransformTool, so the order
  // must match the modes' numbers.
  const int transform_ids[4] = {IDC_MOVE, IDC_ROTATE, IDC_SCALE, IDC_MIRROR};
  for (int mode = 0; mode < 4; ++mode)
    SetToolButton(transform_ids[mode], CMtTransfMesh::name_of(mode), [mode]() { g_world->SetTransformTool(mode); });
  SetCommand(IDC_SPLIT, [frame]() {
    if (frame()) frame()->OnCommand(ID_SPLIT_VIEW);
  });
  SetCommand(IDC_SETUP, [frame]() { OnProjectSetup(frame()); });
  SetCommand(IDC_DIAGNOSIS, []() { ShowSceneDiagnosis(); });
  SetCommand(IDC_MAKE_EXE, [frame]() { OnMakeStandaloneExe(frame()); });
  SetCommand(IDC_UNDO_LIST, [this]() { m_buttons[IDC_UNDO_LIST]->SetCheck(0, 1); });
  SetCommand(IDC_REDO_LIST, [this]() { m_buttons[IDC_REDO_LIST]->SetCheck(0, 1); });
  SetCommand(IDC_GROUPS, [this, frame]() {
    if (frame()) frame()->ShowGroupEditor(1);
    m_buttons[IDC_GROUPS]->SetCheck(0, 1);
  });
  SetCommand(IDC_RUN, []() { g_world->RunPreview(); });
  SetCommand(IDC_SHOT, []() { ToggleExportImgDlg(); });
  SetToolButton(IDC_MEASURE, CMtMeasure::s_name, []() { g_world->StartMeasureTool(); });
  SetToolButton(IDC_REGION, CMtSelect::s_name, []() { g_world->StartSelectTool(); });
  SetCommand(IDC_COPY, []() { CloneSelectionOrWarn(); });
  SetCommand(IDC_SOFT_AA, []() { OnSoftAntiAlias(); });
}

CButtonST* CDlgToolbar::GetButton(int id) const {
  // find rather than [], which would add a null button for an unknown id.
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

int CDlgToolbar::OneRowWidth() const { return platform::ui::dlu_x(kTemplateWidth); }

int CDlgToolbar::GroupEnd(int group) const {
  // Group 0 ends at the line at 43; the last group, 8, has no line after it and ends at the
  // template's 488.
  return group == kGroupCount - 1 ? OneRowWidth() : platform::ui::dlu_x(kEtchedLines[group]);
}

int CDlgToolbar::GroupShift(int group) const {
  if (group == 0) return 0;
  // Its first button comes to stand where the open button stands.
  int first = kTemplateWidth;
  // The table is not sorted by x, so the leftmost button has to be searched for. Group 2 has
  // buttons at 82, 107, 96 and 121; with the open button at 1, the shift is 82 - 1 = 81 dialog
  // units.
  for (const ButtonDef& d : kButtons)
    if (!d.hidden && group_at(d.x) == group) first = std::min(first, d.x);
  return platform::ui::dlu_x(first) - platform::ui::dlu_x(kButtons[0].x);
}

int CDlgToolbar::NarrowestWidth() const {
  int widest = 0;
  // Each group is measured as if it opened a row. The camera group is the widest: it ends at 296
  // and is moved left by 188 - 1 = 187, which leaves 109 dialog units.
  for (int g = 0; g < kGroupCount; ++g) widest = std::max(widest, GroupEnd(g) - GroupShift(g));
  return widest;
}

// Fills rows from the left and starts a new one at the first group that would end beyond the
// width. In dialog units, for a width of 300: groups 0 to 4 end at 296 and fit; group 5 ends at
// 363, so it opens row 1 with a shift of 301 - 1 = 300, and group 8 ends there at 188. The result
// is two rows, 296 wide.
void CDlgToolbar::ArrangeRows(int width) {
  int row_of[kGroupCount] = {};
  int shift_of[kGroupCount] = {};
  int row = 0, shift = 0, widest = 0;
  // Group 0 opens the first row whatever the width. A group wider than the width still gets a row,
  // and the bar then comes out wider than asked.
  for (int g = 1; g < kGroupCount; ++g) {
    if (GroupEnd(g) - shift > width) {
      // The finished row is measured with its own shift, so this has to come before shift changes.
      widest = std::max(widest, GroupEnd(g - 1) - shift);
      ++row;
      shift = GroupShift(g);
    }
    row_of[g] = row;
    shift_of[g] = shift;
  }
  // The last row is not closed by the loop and is measured here.
  widest = std::max(widest, GroupEnd(kGroupCount - 1) - shift);
  const int row_height = platform::ui::dlu_y(kRowHeight);
  for (const Placed& p : m_placed) {
    // Moved from the place in the template, not from the present one, so repeated calls do not add
    // up their shifts. Lines start at group 1, which keeps the p.group - 1 below inside the array.
    p.widget->setGeometry(p.rect.translated(-shift_of[p.group], row_of[p.group] * row_height));
    // A row starts without the line that parts its first group from the
    // group before it.
    if (p.line) p.widget->setVisible(row_of[p.group] == row_of[p.group - 1]);
  }
  m_rows = row + 1;
  setFixedSize(widest, m_rows * row_height);
}

// An unknown id is ignored. An empty action is stored all the same: UpdateButtons looks at the
// stored entry and so keeps the button disabled.
void CDlgToolbar::SetCommand(int id, std::function<void()> action) {
  CButtonST* b = GetButton(id);
  if (!b) return;
  m_commands[id] = std::move(action);
  b->setEnabled(static_cast<bool>(m_commands[id]));
}

void CDlgToolbar::SetToolButton(int id, const std::string& tool_name, std::function<void()> start) {
  if (!GetButton(id) || !start) return;
  // The entry in m_tool_names has UpdateButtons check the button by the current tool's name, and
  // OnButton refresh the whole UI after a click.
  m_tool_names[id] = tool_name;
  SetCommand(id, [tool_name, start = std::move(start)]() {
    if (!g_world) return;
    CMouseTool* cur = g_world->get_mt();
    if (cur && cur->get_name() == tool_name)
      g_world->api_reset_mt();
    else
      start();
  });
}

void CDlgToolbar::OnButton(int id) {
  auto it = m_commands.find(id);
  // The commands rely on this test for g_world; without a world a click does nothing.
  if (it == m_commands.end() || !it->second || !g_world) return;
  // A command may refresh the bar (and so this table) while it runs, and
  // hold the window a while on a large scene: it runs as the user's work.
  const std::function<void()> action = it->second;
  const bool tool = m_tool_names.count(id) > 0;
  // After a tool button the world refreshes its UI, since the current tool may have changed; after
  // any other checkable button only this bar is set right. For a plain push button nothing
  // follows, so its command has to do the refresh it needs. The button is looked up again after
  // the action.
  auto run = [this, id, tool, action]() {
    action();
    // A check button's state is the editor's, not the click's.
    if (tool) {
      if (g_world) g_world->update_ui(1);
    } else if (CButtonST* b = GetButton(id); b && b->isCheckable()) {
      UpdateButtons(0);
    }
  };
  RunAsUserWork(run);
}

void CDlgToolbar::OnRecentList() {
  CButtonST* open = m_buttons[IDC_OPEN];
  // The open button looks pressed during the call, as the list belongs to it; both buttons are
  // released afterwards, since their clicks leave no lasting state.
  open->SetCheck(1, 1);
  // The same way as the file menu: the open scene is offered for saving first.
  if (g_mainframe && g_mainframe->GetFileCommands()) g_mainframe->GetFileCommands()->OnOpenButtonList(open);
  m_buttons[IDC_RECENT]->SetCheck(0, 1);
  open->SetCheck(0, 1);
}

bool CDlgToolbar::eventFilter(QObject* obj, QEvent* e) {
  // Qt sends the second press of a double click as this event, and a widget takes it for a normal
  // press by default, which would run the command twice.
  if (obj == m_buttons[IDC_WALK] && e->type() == QEvent::MouseButtonDblClick) return true;
  return CProcDialog::eventFilter(obj, e);
}

// Sets the buttons from the world's state in steps whose order counts: the camera loop enables its
// buttons by the general rule, and later lines switch off those that do not fit the view. The
// flags are not used.
void CDlgToolbar::UpdateButtons(int) {
  CWorld* w = g_world;
  if (!w) return;
  auto enable = [this](int id, bool on) {
    // The condition is joined with the button's having a command, so no state of the world can
    // enable a button that has nothing to run.
    if (CButtonST* b = GetButton(id)) b->setEnabled(on && m_commands.count(id) && m_commands[id]);
  };
  auto check = [this](int id, bool on) {
    if (CButtonST* b = GetButton(id)) b->SetCheck(on ? 1 : 0, 1);
  };
  const bool ui_editing = w->world_state == WS_UI_EDIT;
  const bool split = split_shown();
  CMouseTool* mt = w->get_mt();
  const std::string name = mt ? mt->get_name() : std::string();
  enable(IDC_UNDO, false);
  enable(IDC_REDO, false);

  check(IDC_SPLIT, split);
  check(IDC_GROUND, w->show_ground != 0);

  // Null unless the camera control is the current tool, which leaves every camera button
  // unchecked.
  auto* cam = name == CCamControl::s_name ? dynamic_cast<CCamControl*>(mt) : nullptr;
  for (const CameraButton& c : kCameraButtons) {
    enable(c.id, !ui_editing);
    // Orbit and walk share MODE_ORBIT: with should_use_q3rotate() at 1, walk is checked and orbit
    // is not. The buttons with walk -1 go by the mode alone.
    check(c.id, cam && cam->get_cam_ctrl_mode() == c.mode && (c.walk < 0 || cam->should_use_q3rotate() == c.walk));
  }

  // Only one of orbit and walk suits the active view's camera. Before the
  // views are bound, and at close, there is no camera to ask.
  if (CVport* vp = w->get_active_view()) {
    // Runs after the loop above, which has enabled both buttons. A view without a camera object
    // counts as one for orbiting, so walk is disabled.
    const CMyComPtr<ICamObj> obj = vp->get_def_cam_obj();
    if (obj && obj->should_use_q3_rotate())
      enable(IDC_ORBIT, false);
    else
      enable(IDC_WALK, false);
  }

  enable(IDC_SPLIT, !ui_editing);
  enable(IDC_GROUND, !ui_editing);
  enable(IDC_BEST_VIEW, !ui_editing);
  enable(IDC_BEST_VIEW_ALL, split && !ui_editing);
  // Narrows what the camera loop set: the buttons for all views need a split window.
  enable(IDC_DOLLY_ALL, split && !ui_editing);

  for (const auto& [id, tool_name] : m_tool_names) {
    enable(id, !ui_editing);
    // mt is tested too, as name is empty when there is no current tool.
    check(id, mt && name == tool_name);
  }

  check(IDC_GROUPS, false);

  // The views' cameras have an undo history of their own, apart from the scene's.
  enable(IDC_VIEW_BACK, !ui_editing && w->vport_undo_man.can_undo());
  enable(IDC_VIEW_FORWARD, !ui_editing && w->vport_undo_man.can_redo());
  enable(IDC_UNDO, !ui_editing && w->undo_man.can_undo());
  enable(IDC_REDO, !ui_editing && w->undo_man.can_redo());
}

// ---------------------------------------------------------------- CBarClient

CBarClient::CBarClient(QWidget* parent) : QWidget(parent) {}

void CBarClient::SetWidths(int wanted, int least) {
  // Unchanged widths end here, so repeated calls do not make the bar lay itself out again.
  if (wanted == m_wanted && least == m_least) return;
  m_wanted = wanted;
  m_least = least;
  updateGeometry();
}

// The least width wins where it exceeds the wanted one. The height is the minimum height the owner
// set, which setFixedHeight sets as well.
QSize CBarClient::sizeHint() const { return QSize(std::max(m_wanted, m_least), minimumHeight()); }

QSize CBarClient::minimumSizeHint() const { return QSize(m_least, minimumHeight()); }

void CBarClient::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (on_resize) on_resize();
}

// ---------------------------------------------------------------- CDialogBarExt

CDialogBarExt::CDialogBarExt(QWidget* parent) : QToolBar(parent) {}

bool CDialogBarExt::Create(QMainWindow* frame, int id) {
  if (!frame) return false;
  m_id = id;
  setObjectName(QStringLiteral("toolbar_host"));
  setWindowTitle(QStringLiteral("工具栏"));
  setAllowedAreas(Qt::TopToolBarArea);
  setMovable(true);
  m_client = new CBarClient(this);
  m_client->setFixedHeight(bar_height());
  m_toolbar = new CDlgToolbar(m_client);
  // The tool-button bar sits 8 pixels in from the left, 4 from the right.
  constexpr int kMargins = 12;
  m_toolbar->move(8, 0);
  // The margins are added here and taken off again in on_resize, so at the wanted width
  // ArrangeRows gets just the room for one row, and at the least width the room for the widest
  // group.
  m_client->SetWidths(m_toolbar->OneRowWidth() + kMargins, m_toolbar->NarrowestWidth() + kMargins);
  // The rows the width leaves the buttons make the bar's height; the frame
  // lays itself out again when it changes.
  m_client->on_resize = [this]() {
    m_toolbar->ArrangeRows(m_client->width() - kMargins);
    m_client->setFixedHeight(m_toolbar->GetRowCount() * bar_height());
  };
  m_toolbar->show();
  addWidget(m_client);
  frame->addToolBar(Qt::TopToolBarArea, this);
  return true;
}

// ---------------------------------------------------------------- CMtBar

CMtBar::CMtBar(QWidget* parent) : QToolBar(parent) {}

CMtBar::~CMtBar() { iconfun::destroy_icon(m_icon); }

// The template number is not used. The bar can be created hidden; `visible` decides.
int CMtBar::Create(QMainWindow* frame, int, int visible, int id) {
  if (!frame) return 0;
  m_id = id;
  setObjectName(QStringLiteral("mt_bar"));
  setWindowTitle(QStringLiteral("鼠标工具"));
  setAllowedAreas(Qt::TopToolBarArea);
  m_client = new CBarClient(this);
  m_client->setMinimumHeight(platform::ui::dlu_y(20));
  // Until RecalcLayout has measured a panel, the least width covers just the icon.
  m_client->SetWidths(platform::ui::dlu_x(kMtTemplateWidth), kPanelX);
  m_icon_wnd = platform::ui::plain_label(m_client);
  m_icon_wnd->setObjectName(QStringLiteral("mt_icon"));
  m_icon_wnd->setFixedSize(32, 32);
  m_icon_wnd->setAlignment(Qt::AlignCenter);
  m_icon_wnd->move(0, 0);
  m_icon_wnd->show();
  addWidget(m_client);
  // The break has to come before the bar is added: it puts the bar on a row of its own below the
  // tool buttons.
  frame->addToolBarBreak(Qt::TopToolBarArea);
  frame->addToolBar(Qt::TopToolBarArea, this);
  setVisible(visible != 0);
  return 1;
}

void CMtBar::SetToolIcon(int icon_id) {
  // The label exists only after Create, so an icon can be set only from then on.
  if (icon_id == 0) return;
  iconfun::destroy_icon(m_icon);
  m_icon = iconfun::load_icon(&theApp, icon_id);
  m_icon_id = icon_id;
  m_icon_wnd->clear();
  m_icon_wnd->update();
  m_icon_wnd->setPixmap(m_icon.pixmap(32, 32));
}

// To be called again when the panel or the client's height changes, as both the icon's place and
// the least width follow from them. Before Create it does nothing.
void CMtBar::RecalcLayout() {
  if (!m_client || !m_icon_wnd) return;
  const int h = m_client->height();
  // A client 40 high puts the icon at y = (40 - 32) / 2 = 4.
  m_icon_wnd->setGeometry(8, (h - 32) / 2, 32, 32);
  m_icon_wnd->update();
  // As far as the panel's controls reach, those it shows only in some
  // states too; the bar keeps its own margin beyond them.
  int reach = kPanelX;
  for (QWidget* panel : m_client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // isHidden() tells whether the panel itself was hidden, so a shown panel counts even while the
    // bar is not on screen. The controls inside are not tested, which is how those shown only at
    // times are counted.
    if (panel == m_icon_wnd || panel->isHidden()) continue;
    for (QWidget* c : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      reach = std::max(reach, panel->x() + c->geometry().right() + 1);
  }
  // Only the least width follows the panel. With a panel at x = 40 whose rightmost control ends at
  // pixel 259, it is 40 + 259 + 1 = 300.
  m_client->SetWidths(platform::ui::dlu_x(kMtTemplateWidth), reach);
}
