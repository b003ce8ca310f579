// What the shipped help says about the running editor holds: every key of
// its table of 3D-view keys does what the table says when it is typed into
// a view, the tool-button rows name the buttons by the tips the bar shows,
// left to right, and the files it names in the user's folders are where
// the editor and its programs write them.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/model/brower.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/helppage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "maxplug/lfxmaxcfg.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "platform/ini/ini.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// The keys one row of a key table names, as "Ctrl+V" or "Shift++": <kbd>
// elements joined by a "+" between them form one key.
std::vector<std::string> keys_of_cell(const std::string& html) {
  std::vector<std::string> keys;
  const std::regex kbd("<kbd>([\\s\\S]*?)</kbd>");
  std::size_t last_end = std::string::npos;
  for (std::sregex_iterator m(html.begin(), html.end(), kbd), end; m != end; ++m) {
    const std::size_t at = static_cast<std::size_t>(m->position(0));
    const std::string name = helppage::plain((*m)[1]);
    if (last_end != std::string::npos && !keys.empty() && helppage::trim(html.substr(last_end, at - last_end)) == "+")
      keys.back() += "+" + name;
    else
      keys.push_back(name);
    last_end = at + static_cast<std::size_t>(m->length(0));
  }
  return keys;
}

TEST(HelpKeyCells, KbdElementsJoinedByPlusAreOneKey) {
  EXPECT_EQ(keys_of_cell("<kbd>W</kbd> 或 <kbd>↑</kbd>"), (std::vector<std::string>{"W", "↑"}));
  EXPECT_EQ(keys_of_cell("<kbd>Shift</kbd>+<kbd>+</kbd> / <kbd>Shift</kbd>+<kbd>-</kbd>"),
            (std::vector<std::string>{"Shift++", "Shift+-"}));
  EXPECT_EQ(keys_of_cell("<kbd>Ctrl</kbd>+<kbd>V</kbd>"), std::vector<std::string>{"Ctrl+V"});
  EXPECT_EQ(keys_of_cell("<kbd>&lt;</kbd> <kbd>P</kbd>"), (std::vector<std::string>{"<", "P"}));
}

// A scene to try the keys in: a ground whose top is at height 0, two boxes
// on it away from the cameras, and three walking cameras in a row, each its
// body height (170) above the ground.
class HelpKeysTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string scene = (dir.path() / "keys.lfd").string();
    {
      CBaseWorld w;
      studiotest::add_box(w, "ground", VEC(2000, 5, 2000), VEC(0, -5, 0));
      studiotest::add_box(w, "box01", VEC(10, 10, 10), VEC(-300, 10, 300));
      studiotest::add_box(w, "box02", VEC(10, 10, 10), VEC(300, 10, 300));
      for (const auto& [name, x] : {std::pair<const char*, float>{"cam_a", 0.0f}, {"cam_b", 100.0f}, {"cam_c", 200.0f}}) {
        CCamera c;
        c.set_view_params(VEC(x, 170, -400), VEC(x, 170, 0), VEC(0, 1, 0));
        w.cam_scene.cams.push_back(ICamObj::create_simple(&w, name, c));
      }
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    auto* brower = g_mainframe->findChild<CDlgBrower*>();
    ASSERT_NE(brower, nullptr);
    list_ = brower->GetList();
  }

  // The view the keys go to: the active one.
  static CChildView* view() {
    for (CChildView* v : g_mainframe->GetViews())
      if (v && v->get_view() == g_world->get_active_view()) return v;
    return nullptr;
  }
  static ICamObj* cam() { return g_world->get_active_view()->get_def_cam_obj(); }
  // A key typed into the view's native window, where the window system
  // delivers it.
  static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    CChildView* v = view();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(focus(v));
    QTest::keyClick(v->get_present_window(), key, mods);
  }
  // Holds the key until done() holds (checked after every event), then
  // lets it go.
  static bool hold(Qt::Key key, const std::function<bool()>& done) {
    CChildView* v = view();
    EXPECT_TRUE(v && focus(v));
    if (!v) return false;
    // The focus changes of a menu just closed may still be on their way and
    // end the walk the press began (the view could not see the release
    // then): the key is pressed again, as the user would.
    bool ok = false;
    for (int tries = 0; tries < 3 && !ok; ++tries) {
      QTest::keyPress(v->get_present_window(), key);
      ok = studiotest::spin_until([&]() { return done() || !walking(); }) && done();
    }
    QTest::keyRelease(v->get_present_window(), key);
    return ok;
  }
  static bool walking() {
    for (int k : g_world->move_keys)
      if (k) return true;
    return false;
  }
  // Holds the key while the world moves the camera n more frames.
  static bool hold_frames(Qt::Key key, int n) {
    long until = -1;
    return hold(key, [&]() {
      if (until < 0) until = g_world->walk_frames + n;
      return g_world->walk_frames >= until;
    });
  }

  // The view's own camera in perspective, as the camera menu's "透视投影" gives it.
  static void own_camera() {
    ASSERT_TRUE(g_mainframe->OnCommand(32817));
    ASSERT_EQ(cam()->get_kind(), CAM_DEFAULT);
  }
  // A walking camera of the scene that walks (the camera menu's "行走 / 飞行").
  static void walking_camera() {
    look_through("cam_a");
    if (!cam()->walking) {
      ASSERT_TRUE(g_mainframe->OnCommand(40000));
    }
    ASSERT_EQ(cam()->walking, 1);
  }
  static QMenu* sub_menu(QMenu* menu, const char* title) {
    for (QAction* a : menu->actions())
      if (a->menu() && a->text() == QString::fromUtf8(title)) return a->menu();
    return nullptr;
  }
  // Whether the camera menu ticks the command as it opens.
  static bool ticked(int id) {
    QMenu* menu = g_mainframe->GetMainMenuPopup(4);
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(lftest::wait_until([menu]() { return menu->isVisible(); }));
    QAction* a = menufun::find_command(menu, id);
    const bool on = a && a->isChecked();
    menu->close();
    return on;
  }
  static CButtonST* button(int id) {
    return g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>(QStringLiteral("ctl_%1").arg(id));
  }
  // A click on the model list's row of that name, as the user selects.
  void click_row(const std::string& name) {
    int row = -1;
    for (int i = 0; i < list_->get_item_count(); ++i)
      if (list_->get_binded_data(i)->captions.front() == name) row = i;
    ASSERT_GE(row, 0) << name;
    const QModelIndex index = list_->model()->index(row, 0);
    list_->scrollTo(index);
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, list_->visualRect(index).center());
    ASSERT_EQ(g_world->selection.size(), 1u);
  }
  static std::size_t models() { return g_world->model_scene.models.size(); }

  // A walk key moves the view's own camera along dir (a unit vector).
  static void moves_along(Qt::Key key, const std::function<VEC(const CCamera&)>& dir) {
    own_camera();
    const CCamera before = cam()->cam;
    const VEC eye = before.get_eye_pos();
    ASSERT_TRUE(hold(key, [&]() { return (cam()->cam.get_eye_pos() - eye).len() > 5.0f; }));
    const VEC moved = (cam()->cam.get_eye_pos() - eye).get_normalize();
    EXPECT_GT(moved.dot(dir(before)), 0.99f) << "moved (" << moved.x << ", " << moved.y << ", " << moved.z << ")";
  }
  // A turn key turns the view's own camera about the vertical, to the side
  // the sign gives (-1 left, 1 right), where it stands.
  static void turns(Qt::Key key, float side) {
    own_camera();
    const CCamera before = cam()->cam;
    const VEC right = before.get_right_dir(true);
    ASSERT_TRUE(hold(key, [&]() { return std::fabs(cam()->cam.get_forward_dir(true).dot(right)) > 0.1f; }));
    EXPECT_GT(cam()->cam.get_forward_dir(true).dot(right) * side, 0.1f);
    EXPECT_LT((cam()->cam.get_eye_pos() - before.get_eye_pos()).len(), 0.01f);
  }
  // Rising: the view's own camera goes up; a walking camera goes up and
  // flies, and the camera menu shows it. The mouse's way of turning the
  // view (the orbit and first-person buttons) stays as it was.
  static void rises(Qt::Key key) {
    own_camera();
    float y = cam()->cam.get_eye_pos().y;
    ASSERT_TRUE(hold(key, [&]() { return cam()->cam.get_eye_pos().y > y + 5.0f; }));

    walking_camera();
    const bool orbit_on = button(1091)->isEnabled(), orbit_checked = button(1091)->GetCheck() != 0;
    const bool walk_on = button(1092)->isEnabled(), walk_checked = button(1092)->GetCheck() != 0;
    y = cam()->cam.get_eye_pos().y;
    const VEC eye = cam()->cam.get_eye_pos();
    ASSERT_TRUE(hold(key, [&]() { return cam()->cam.get_eye_pos().y > y + 5.0f; }));
    EXPECT_GT((cam()->cam.get_eye_pos() - eye).get_normalize().y, 0.99f);
    EXPECT_EQ(cam()->walking, 0);
    EXPECT_FALSE(ticked(40000));
    EXPECT_EQ(button(1091)->isEnabled(), orbit_on);
    EXPECT_EQ(button(1091)->GetCheck() != 0, orbit_checked);
    EXPECT_EQ(button(1092)->isEnabled(), walk_on);
    EXPECT_EQ(button(1092)->GetCheck() != 0, walk_checked);
  }
  // Going down: the view's own camera goes down; a walking camera stays on
  // the ground, its body height above it.
  static void sinks(Qt::Key key) {
    own_camera();
    const float y = cam()->cam.get_eye_pos().y;
    ASSERT_TRUE(hold(key, [&]() { return cam()->cam.get_eye_pos().y < y - 5.0f; }));

    walking_camera();
    ASSERT_TRUE(hold_frames(key, 5));
    EXPECT_NEAR(cam()->cam.get_eye_pos().y, cam()->body_height, 0.01f);
  }
  // Each press multiplies the active camera's speed by the factor and
  // leaves its view angle; or the other way round.
  static void scales(const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& presses, float speed_factor,
                     float fov_factor) {
    own_camera();
    for (const auto& [key, mods] : presses) {
      SCOPED_TRACE(QKeySequence(QKeyCombination(mods, key)).toString().toStdString());
      const float speed = cam()->speed, fov = cam()->cam.get_fov();
      press(key, mods);
      EXPECT_NEAR(cam()->speed, speed * speed_factor, 1e-3f * speed);
      EXPECT_NEAR(cam()->cam.get_fov(), fov * fov_factor, 1e-5f);
    }
  }
  // The view's own camera from a standard side (0 when the key keeps the
  // way it looks), in parallel or perspective projection.
  static void positions(Qt::Key key, int position, bool ortho, const VEC& looking) {
    look_through("cam_b");
    press(key);
    EXPECT_EQ(cam()->get_kind(), CAM_DEFAULT);
    EXPECT_EQ(cam()->get_cam_position(), position);
    EXPECT_EQ(cam()->cam.is_ortho_project() != 0, ortho);
    if (!looking.is_zero()) {
      EXPECT_GT(cam()->cam.get_forward_dir(true).dot(looking), 0.999f);
    }
  }

  CModelReportList* list_ = nullptr;
};

TEST_F(HelpKeysTest, EveryKeyOfTheHelpsViewTableDoesWhatItSays) {
  const VEC up(0, 1, 0);
  struct Known {
    const char* says;  // the table's text for the key
    std::function<void()> check;
  };
  const char* kForward = "向前移动相机（按住持续移动）";
  const char* kSideways = "向左 / 向右平移相机";
  const char* kTurn = "向左 / 向右转动相机";
  const char* kUp = "向上移动相机；行走的相机同时切换到飞行";
  const char* kDown = "向下移动相机（行走的相机停在地面上）";
  const char* kSpeed = "相机移动速度乘以 / 除以 1.2";
  const char* kAngle = "相机的视角乘以 / 除以 1.05";
  const char* kCameras = "上一个 / 下一个相机";
  const char* kPositions = "默认相机：透视、前视、左视、顶视、平行投影";
  const auto forward = [](const CCamera& c) { return c.get_forward_dir(true); };
  const auto backward = [](const CCamera& c) { return c.get_forward_dir(true) * -1.0f; };
  const auto right = [](const CCamera& c) { return c.get_right_dir(true); };
  const auto left = [](const CCamera& c) { return c.get_right_dir(true) * -1.0f; };
  const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
  const std::map<std::string, Known> known = {
      {"W", {kForward, [&] { moves_along(Qt::Key_W, forward); }}},
      {"↑", {kForward, [&] { moves_along(Qt::Key_Up, forward); }}},
      {"S", {"向后移动相机", [&] { moves_along(Qt::Key_S, backward); }}},
      {"↓", {"向后移动相机", [&] { moves_along(Qt::Key_Down, backward); }}},
      {"A", {kSideways, [&] { moves_along(Qt::Key_A, left); }}},
      {"D", {kSideways, [&] { moves_along(Qt::Key_D, right); }}},
      {"←", {kTurn, [] { turns(Qt::Key_Left, -1.0f); }}},
      {"→", {kTurn, [] { turns(Qt::Key_Right, 1.0f); }}},
      {"Q", {kUp, [] { rises(Qt::Key_Q); }}},
      {"Home", {kUp, [] { rises(Qt::Key_Home); }}},
      {"E", {kDown, [] { sinks(Qt::Key_E); }}},
      {"End", {kDown, [] { sinks(Qt::Key_End); }}},
      // The main keyboard's plus is its "=" key; typed with Shift it
      // arrives as a plus sign with Shift.
      {"+", {kSpeed, [&] { scales({{Qt::Key_Equal, {}}, {Qt::Key_Plus, {}}, {Qt::Key_Plus, keypad}}, 1.2f, 1.0f); }}},
      {"-", {kSpeed, [&] { scales({{Qt::Key_Minus, {}}, {Qt::Key_Minus, keypad}}, 1.0f / 1.2f, 1.0f); }}},
      {"Shift++",
       {kAngle, [&] { scales({{Qt::Key_Plus, Qt::ShiftModifier}, {Qt::Key_Plus, Qt::ShiftModifier | keypad}}, 1.0f, 1.05f); }}},
      {"Shift+-",
       {kAngle,
        [&] {
          scales({{Qt::Key_Underscore, Qt::ShiftModifier}, {Qt::Key_Minus, Qt::ShiftModifier | keypad}}, 1.0f, 1.0f / 1.05f);
        }}},
      {",", {kCameras, [] {
               look_through("cam_b");
               press(Qt::Key_Comma);
               EXPECT_EQ(cam()->get_name(), "cam_a");
             }}},
      {".", {kCameras, [] {
               look_through("cam_b");
               press(Qt::Key_Period);
               EXPECT_EQ(cam()->get_name(), "cam_c");
             }}},
      {"P", {kPositions, [] { positions(Qt::Key_P, CAMPOS_PERSPECTIVE, false, VEC(0, 0, 0)); }}},
      {"F", {kPositions, [] { positions(Qt::Key_F, CAMPOS_FRONT, true, VEC(0, 0, 1)); }}},
      {"L", {kPositions, [] { positions(Qt::Key_L, CAMPOS_LEFT, true, VEC(1, 0, 0)); }}},
      {"T", {kPositions, [] { positions(Qt::Key_T, CAMPOS_TOP, true, VEC(0, -1, 0)); }}},
      {"U", {kPositions, [] { positions(Qt::Key_U, CAMPOS_PARALLEL, true, VEC(0, 0, 0)); }}},
      {"C", {"弹出相机列表，选择通过哪个相机观察", [] {
               own_camera();
               std::vector<std::string> offered;
               const auto old = menufun::set_menu_exec_handler([&](QMenu* menu, const QPoint&) {
                 int chosen = 0;
                 for (QAction* a : menu->actions()) {
                   if (a->isSeparator()) continue;
                   offered.push_back(a->text().toStdString());
                   if (a->text() == QStringLiteral("cam_c")) chosen = a->data().toInt();
                 }
                 return chosen;
               });
               press(Qt::Key_C);
               menufun::set_menu_exec_handler(old);
               EXPECT_EQ(offered, (std::vector<std::string>{"当前视图", "cam_a", "cam_b", "cam_c"}));
               EXPECT_EQ(cam()->get_name(), "cam_c");
             }}},
      {"G", {"显示 / 隐藏地面", [] {
               for (int i = 0; i < 2; ++i) {
                 const int shown = g_world->show_ground;
                 press(Qt::Key_G);
                 EXPECT_NE(g_world->show_ground, shown);
                 EXPECT_EQ(button(1112)->GetCheck(), g_world->show_ground ? 1 : 0);
               }
             }}},
      {"Z", {"居中最佳显示选中的物体", [this] {
               own_camera();
               click_row("box02");
               press(Qt::Key_Z);
               const VEC to_box = (VEC(300, 10, 300) - cam()->cam.get_eye_pos()).get_normalize();
               EXPECT_GT(cam()->cam.get_forward_dir(true).dot(to_box), 0.999f);
             }}},
      {"M", {"显示 / 隐藏材质库", [] {
               for (bool shown : {true, false}) {
                 press(Qt::Key_M);
                 EXPECT_EQ(g_matlib_panel && g_matlib_panel->isVisible(), shown);
               }
             }}},
      {"Delete", {"删除选中的物体", [this] {
                    const std::size_t n = models();
                    click_row("box01");
                    press(Qt::Key_Delete);
                    EXPECT_EQ(models(), n - 1);
                    press(Qt::Key_Z, Qt::ControlModifier);  // the scene as it was, for the keys after
                    EXPECT_EQ(models(), n);
                  }}},
      {"Ctrl+V", {"复制选中的物体（先确认要复制的物体）", [this] {
                    const std::size_t n = models();
                    click_row("box01");
                    QStringList listed;
                    studiotest::when_modal<CDlgCopy>([&listed](CDlgCopy* d) {
                      for (int i = 0; i < d->GetList()->count(); ++i) listed << d->GetList()->item(i)->text();
                      d->accept();
                    });
                    press(Qt::Key_V, Qt::ControlModifier);
                    EXPECT_EQ(listed, QStringList{QStringLiteral("box01")});
                    EXPECT_EQ(models(), n + 1);
                    press(Qt::Key_Z, Qt::ControlModifier);
                    EXPECT_EQ(models(), n);
                  }}},
      {"`", {"刷新所有窗口和视图", [] {
               // The world changes without telling the editor, as the
               // scene's script or a library may: the ground button is
               // behind until the refresh.
               g_world->api_switch_ground();
               ASSERT_NE(button(1112)->GetCheck(), g_world->show_ground ? 1 : 0);
               press(Qt::Key_QuoteLeft);
               EXPECT_EQ(button(1112)->GetCheck(), g_world->show_ground ? 1 : 0);
             }}},
      {"Alt+W", {"分割视图（编辑场景界面时不起作用）", [] {
                   press(Qt::Key_W, Qt::AltModifier);
                   EXPECT_NE(g_mainframe->GetSplitWnd(), nullptr);
                   press(Qt::Key_W, Qt::AltModifier);
                   EXPECT_NE(g_mainframe->GetSingleView(), nullptr);
                   // The interface designer's page, chosen on the command
                   // panel's function strip, edits the scene's interface.
                   CDlgToolbarFunc* strip = g_mainframe->GetMainBar()->GetFuncStrip();
                   QTest::mouseClick(strip->GetButton(PAGE_UI_DESIGNER), Qt::LeftButton);
                   ASSERT_EQ(g_world->world_state, WS_UI_EDIT);
                   press(Qt::Key_W, Qt::AltModifier);
                   EXPECT_EQ(g_mainframe->GetSplitWnd(), nullptr);
                   QTest::mouseClick(strip->GetButton(PAGE_MODEL), Qt::LeftButton);
                   ASSERT_EQ(g_world->world_state, WS_SCENE_EDIT);
                 }}},
  };

  const std::string html = helppage::help_page();
  const auto table = helppage::body_rows_html(helppage::section(html, "keys"));
  ASSERT_FALSE(table.empty()) << "no key table in the help";
  for (const auto& cells : table) {
    ASSERT_EQ(cells.size(), 2u);
    const std::string says = helppage::plain(cells[1]);
    // Keys named in the text of what a key does count as well.
    auto keys = keys_of_cell(cells[0]);
    for (const std::string& k : keys_of_cell(cells[1])) keys.push_back(k);
    EXPECT_FALSE(keys.empty()) << "a row without keys: " << says;
    for (const std::string& key : keys) {
      SCOPED_TRACE("key " + key);
      const auto it = known.find(key);
      if (it == known.end()) {
        ADD_FAILURE() << "the help names the key \"" << key << "\" (" << says << "), which this test does not know";
        continue;
      }
      EXPECT_EQ(says, it->second.says);
      it->second.check();
    }
  }
}

// The tool-button table of the help names the buttons by the tips the bar
// shows, in the bar's order from left to right, and leaves none out.
TEST_F(HelpKeysTest, ToolbarRowsNameTheButtonsByTheirTipsLeftToRight) {
  std::map<std::string, int> x_of;
  for (CButtonST* b : g_mainframe->GetToolbarHost()->GetToolbar()->findChildren<CButtonST*>())
    if (!b->isHidden() && !b->toolTip().isEmpty()) x_of[b->toolTip().toStdString()] = b->x();
  ASSERT_FALSE(x_of.empty());

  const auto table = helppage::body_rows(helppage::section(helppage::help_page(), "toolbar"));
  ASSERT_FALSE(table.empty());
  std::vector<std::string> named;
  int last_x = -1;
  // A row names one button or several, separated by "、" (which a tip may
  // hold itself: the longest tip that fits is taken).
  const std::string sep = "、";
  for (const auto& cells : table) {
    const std::string& text = cells.at(0);
    for (std::size_t pos = 0; pos < text.size();) {
      std::string found;
      for (const auto& [tip, x] : x_of) {
        const std::size_t after = pos + tip.size();
        if (tip.size() > found.size() && text.compare(pos, tip.size(), tip) == 0 &&
            (after == text.size() || text.compare(after, sep.size(), sep) == 0))
          found = tip;
      }
      if (found.empty()) {
        const std::size_t next = text.find(sep, pos);
        found = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        ADD_FAILURE() << "no button shows the tip \"" << found << "\"";
      } else {
        named.push_back(found);
        EXPECT_GT(x_of[found], last_x) << "\"" << found << "\" is not right of the button named before it";
        last_x = x_of[found];
      }
      pos += found.size() + sep.size();
    }
  }
  for (const auto& [tip, x] : x_of)
    EXPECT_NE(std::find(named.begin(), named.end(), tip), named.end()) << "the help leaves out \"" << tip << "\"";
}

// Of the orbit and first-person buttons only one can be pressed; with the
// view's own camera, pressing the one that is down again changes to the
// other way of turning the view.
TEST_F(HelpKeysTest, TheOrbitAndFirstPersonButtonsChangeToEachOther) {
  own_camera();
  CButtonST* orbit = button(1091);
  CButtonST* walk = button(1092);
  const struct {
    CButtonST* down;
    CButtonST* other;
  } turns[] = {{orbit, walk}, {walk, orbit}, {orbit, walk}};
  for (const auto& t : turns) {
    ASSERT_TRUE(t.down->isEnabled());
    ASSERT_EQ(t.down->GetCheck(), 1);
    EXPECT_FALSE(t.other->isEnabled());
    QTest::mouseClick(t.down, Qt::LeftButton);
  }
  EXPECT_TRUE(walk->isEnabled());
  EXPECT_EQ(walk->GetCheck(), 1);
  EXPECT_FALSE(orbit->isEnabled());
}

// The files the help names in the user's folders, with the folders of this
// test in place of $XDG_CONFIG_HOME and $XDG_DATA_HOME, are there once the
// editor (or its program) has written them, and hold what the help says.
class HelpSettingsTest : public studiotest::EditorTest {
 protected:
  static std::string scene_file(const fs::path& folder) {
    const std::string scene = (folder / "mine.lfd").string();
    EXPECT_EQ(studiotest::save_box_scene(scene), scene);
    return scene;
  }
};

TEST_F(HelpSettingsTest, TheFilesTheHelpNamesInTheUsersFoldersAreWhereTheyAreWritten) {
  const std::string section = helppage::section(helppage::help_page(), "settings");
  ASSERT_FALSE(section.empty());
  const std::string config = dir.config().string(), data = (dir.path() / "data").string();
  auto real = [&](std::string p) {
    for (const auto& [var, folder] : {std::pair<std::string, std::string>{"$XDG_CONFIG_HOME", config}, {"$XDG_DATA_HOME", data}})
      if (p.rfind(var, 0) == 0) return folder + p.substr(var.size());
    return p;
  };

  ASSERT_TRUE(start());
  hide_splash();
  struct Known {
    const char* says;  // what the help's row says the place holds
    std::function<void(const std::string& path)> check;
  };
  const std::map<std::string, Known> known = {
      {"$XDG_CONFIG_HOME/Lumenfield-1.0/LFD-Studio.conf",
       {"最近文件列表",
        [&](const std::string& path) {
          // Opened the way a user does: File > Open.
          const std::string scene = scene_file(dir.path());
          lftest::FileDialogScript dialogs;
          dialogs.accept({scene});
          QAction* open = menufun::find_command(g_mainframe->GetMainMenuPopup(0), 32788);
          ASSERT_NE(open, nullptr);
          open->trigger();
          ASSERT_EQ(g_world->get_project_filename(), scene);
          platform::ini::Document conf;
          ASSERT_TRUE(conf.load(path)) << path;
          EXPECT_EQ(conf.get_string("MRU", "0"), scene);
        }}},
      {"$XDG_CONFIG_HOME/lumenfield/gpuprobe.ini",
       {"显存",
        [](const std::string& path) {
          // The probe runs once the editor has drawn its first frame.
          EXPECT_TRUE(lftest::wait_until(
              [&]() {
                platform::ini::Document probe;
                return probe.load(path) && platform::ini::leading_int(probe.get_string("video_card", "total_mem")) > 0;
              },
              lftest::kProgramWaitMs))
              << path;
        }}},
      {"$XDG_CONFIG_HOME/lumenfield/lfxmax.cfg",
       {"LFD-for-Max 插件的设置",
        // The plug-in's installer and the plug-in find the file by this
        // name in this folder.
        [](const std::string& path) { EXPECT_EQ(platform::ini::resolve_path(maxplug::kCfgFile), path); }}},
      {"$XDG_DATA_HOME/lumenfield/",
       {"只在安装目录不能写入时使用",
        [this](const std::string& path) {
          // An installation its user cannot write: the material library
          // (M in a view) keeps its folders in the data folder.
          const fs::path inst = dir.path() / "inst";
          fs::create_directories(inst / "SysDataE" / "matlib");
          dir.write("inst/SysDataE/matlib/Stone.material", "x");
          for (const fs::path& p : {inst / "SysDataE" / "matlib", inst / "SysDataE", inst})
            fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
          const std::string old = appinfo::set_install_path(inst.string());
          CChildView* v = g_mainframe->GetSingleView();
          ASSERT_TRUE(focus(v));
          QTest::keyClick(v->get_present_window(), Qt::Key_M);
          appinfo::set_install_path(old);
          fs::permissions(inst, fs::perms::owner_write, fs::perm_options::add);
          ASSERT_TRUE(g_matlib_panel && g_matlib_panel->isVisible());
          EXPECT_TRUE(fs::is_directory(path + "Userdata/matlib"));
          EXPECT_TRUE(fs::is_regular_file(path + "SysDataE/matlib/Stone.material"));
          EXPECT_FALSE(fs::exists(inst / "Userdata"));
        }}},
  };

  const auto table = helppage::body_rows(section);
  ASSERT_FALSE(table.empty());
  std::vector<std::string> named;
  for (const auto& cells : table) {
    ASSERT_EQ(cells.size(), 2u);
    const std::string& where = cells[0];
    named.push_back(where);
    SCOPED_TRACE(where);
    const auto it = known.find(where);
    if (it == known.end()) {
      ADD_FAILURE() << "the help names \"" << where << "\", which this test does not know";
      continue;
    }
    EXPECT_NE(cells[1].find(it->second.says), std::string::npos) << cells[1];
    it->second.check(real(where));
  }
  // A path given with its usual folder (~/.config, ~/.local/share) is one
  // of those above.
  const std::regex code("<code>(~/[^<]*)</code>");
  for (std::sregex_iterator m(section.begin(), section.end(), code), end; m != end; ++m) {
    std::string p = (*m)[1];
    if (p == "~/.config" || p == "~/.local/share") continue;  // the folders themselves
    for (const auto& [usual, var] : {std::pair<std::string, std::string>{"~/.config/", "$XDG_CONFIG_HOME/"},
                                     {"~/.local/share/", "$XDG_DATA_HOME/"}})
      if (p.rfind(usual, 0) == 0) p = var + p.substr(usual.size());
    EXPECT_NE(std::find(named.begin(), named.end(), p), named.end()) << (*m)[1];
  }
}

}  // namespace
