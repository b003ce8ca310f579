// lfcom's menu helpers, the key filter of the 3D views and the page base.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/lfcom/childdlg.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfcom/inputproc.h"
#include "outside/lfcom/menufun.h"
#include "testsupport/testsupport.h"

namespace {

// (text, command) of the menu's entries; pop-ups as "[text]", separators "-".
std::vector<std::pair<std::string, int>> entries(QMenu* m) {
  std::vector<std::pair<std::string, int>> out;
  for (QAction* a : m->actions()) {
    if (a->menu())
      out.emplace_back("[" + a->text().toStdString() + "]", 0);
    else if (a->isSeparator())
      out.emplace_back("-", 0);
    else
      out.emplace_back(a->text().toStdString(), menufun::get_command(a));
  }
  return out;
}

using E = std::vector<std::pair<std::string, int>>;

// Answers pop_menu with a fixed command and records what it was shown.
struct MenuScript {
  explicit MenuScript(int answer) {
    old = menufun::set_menu_exec_handler([this, answer](QMenu* m, const QPoint&) {
      shown = entries(m);
      for (QAction* a : m->actions())
        if (menufun::get_command(a)) {
          enabled.push_back(a->isEnabled());
          checked.push_back(a->isChecked());
        }
      return answer;
    });
  }
  ~MenuScript() { menufun::set_menu_exec_handler(old); }
  menufun::MenuExecHandler old;
  E shown;
  std::vector<bool> enabled, checked;
};

void register_test_menu() {
  using D = menufun::MenuItemDef;
  menufun::register_menu(175, {D{"Img", 0, {D{"删除", 32853, {}}, D{}, D{"查看...", 32854, {}}}},
                               D{"Sel Cam", 0, {D{"当前视图", 32910, {}}, D{}, D{"无自定义相机", 40007, {}}}}});
}

TEST(MenuFun, LoadsAndPopsRegisteredPopups) {
  register_test_menu();
  QMenu* sub = nullptr;
  ASSERT_EQ(menufun::load_sub_menu(nullptr, 175, 0, nullptr, {32854}, nullptr, sub), 1);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(entries(sub), (E{{"删除", 32853}, {"-", 0}, {"查看...", 32854}}));
  EXPECT_TRUE(menufun::find_command(sub, 32853)->isEnabled());
  EXPECT_FALSE(menufun::find_command(sub, 32854)->isEnabled());
  delete sub;
  EXPECT_EQ(menufun::load_sub_menu(nullptr, 175, 5, nullptr, {}, nullptr, sub), 0);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(menufun::load_sub_menu(nullptr, 999, 0, nullptr, {}, nullptr, sub), 0);
  // A position left empty in a resource holds no pop-up.
  using D = menufun::MenuItemDef;
  menufun::register_menu(178, {D{}, D{"Img", 0, {D{"删除", 32853, {}}}}});
  EXPECT_EQ(menufun::load_sub_menu(nullptr, 178, 0, nullptr, {}, nullptr, sub), 0);
  EXPECT_EQ(sub, nullptr);
  ASSERT_EQ(menufun::load_sub_menu(nullptr, 178, 1, nullptr, {}, nullptr, sub), 1);
  delete sub;

  MenuScript script(32854);
  QWidget owner;
  EXPECT_EQ(menufun::pop_menu(nullptr, 175, 0, &owner, 1, {32853}, {32854}), 32854);
  EXPECT_EQ(script.enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(script.checked, (std::vector<bool>{false, true}));
  EXPECT_EQ(menufun::pop_menu(nullptr, 176, 0, &owner, 1, {}, {}), 0);
}

TEST(MenuFun, UpdateInPlaceReplacesOnlyItsOwnEntries) {
  QMenu file;
  file.addAction("Open")->setData(1);
  file.addAction("Recent")->setData(57616);
  file.addAction("Exit")->setData(2);
  menufun::update_menu_inplace(&file, 57616, "Recent", {"&1 a.lfd", "&2 b.lfd"}, nullptr, {});
  EXPECT_EQ(entries(&file), (E{{"Open", 1}, {"&1 a.lfd", 57616}, {"&2 b.lfd", 57617}, {"Exit", 2}}));
  menufun::update_menu_inplace(&file, 57616, "Recent", {"&1 c.lfd"}, nullptr, {});
  EXPECT_EQ(entries(&file), (E{{"Open", 1}, {"&1 c.lfd", 57616}, {"Exit", 2}}));
  menufun::update_menu_inplace(&file, 57616, "Recent", {}, nullptr, {});
  EXPECT_EQ(entries(&file), (E{{"Open", 1}, {"Recent", 57616}, {"Exit", 2}}));
  EXPECT_FALSE(menufun::find_command(&file, 57616)->isEnabled());

  // Two lists whose commands overlap (fixed cameras from 40006, animated
  // ones from 40005) stay apart.
  CBaseWorld w;
  for (int i = 0; i < 3; ++i) {
    auto c = make_com_ptr(new ICamObj(&w));
    c->set_name(("C" + std::to_string(i)).c_str());
    w.cam_scene.cams.push_back(c);
  }
  QMenu cams;
  cams.addAction("animated")->setData(40005);
  cams.addAction("fixed")->setData(40006);
  menufun::fill_cam_list_menu(&w, &cams, 40006, 2);
  menufun::fill_cam_list_menu(&w, &cams, 40005, 1);  // no animated camera: the placeholder
  EXPECT_EQ(entries(&cams), (E{{"无", 40005}, {"C0", 40006}, {"C1", 40007}, {"C2", 40008}}));
  EXPECT_FALSE(menufun::find_command(&cams, 40005)->isEnabled());
  menufun::fill_cam_list_menu(&w, &cams, 40006, 2);
  EXPECT_EQ(entries(&cams).size(), 4u);
  // Each entry names its camera by kind and index; the placeholder names none.
  int kind = -1, index = -1;
  EXPECT_FALSE(menufun::get_cam_entry(menufun::find_command(&cams, 40005), &kind, &index));
  ASSERT_TRUE(menufun::get_cam_entry(menufun::find_command(&cams, 40008), &kind, &index));
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(index, 2);
  // Once the scene has no cameras the old entries go and the placeholder is back.
  w.cam_scene.cams.clear();
  menufun::fill_cam_list_menu(&w, &cams, 40006, 2);
  EXPECT_EQ(entries(&cams), (E{{"无", 40005}, {"无", 40006}}));
  EXPECT_FALSE(menufun::find_command(&cams, 40006)->isEnabled());
  // A menu without the placeholder is left alone.
  QMenu other;
  other.addAction("x")->setData(7);
  menufun::fill_cam_list_menu(&w, &other, 40007, 0);
  EXPECT_EQ(entries(&other), (E{{"x", 7}}));
}

// Records the keys it is given.
struct KeyLog : CRInputProcessor {
  std::vector<std::string> seen;
  int on_key_down(int vk) override {
    seen.push_back("down " + std::to_string(vk));
    return vk == 'W' ? 1 : 0;
  }
  int on_key_up(int vk) override {
    seen.push_back("up " + std::to_string(vk));
    return 1;
  }
  int on_sys_key_down(int vk) override {
    seen.push_back("sys " + std::to_string(vk));
    return 1;
  }
};

TEST(KeyFilter, KeysReachTheWorldOnlyFromA3dView) {
  CCommonWorld w;
  KeyLog proc;
  w.set_input_processor(&proc);
  QWidget top;
  auto* view = new QWidget(&top);
  view->setProperty("lf_3d_view", true);
  view->setFocusPolicy(Qt::StrongFocus);
  auto* edit = new QLineEdit(&top);
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top, lftest::kStateWaitMs));
  QApplication::setActiveWindow(&top);

  QKeyEvent w_down(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
  QKeyEvent w_up(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier);
  QKeyEvent w_repeat_up(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, QString(), true);
  QKeyEvent alt_w(QEvent::KeyPress, Qt::Key_W, Qt::AltModifier);
  QKeyEvent pad_plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
  QKeyEvent plus(QEvent::KeyPress, Qt::Key_Equal, Qt::NoModifier);

  edit->setFocus();
  ASSERT_TRUE(lftest::wait_until([&] { return QApplication::focusWidget() == edit; }));
  EXPECT_EQ(remaped_pretranslate_msg(&w, &w_down), 0);
  EXPECT_TRUE(proc.seen.empty());

  view->setFocus();
  ASSERT_TRUE(lftest::wait_until([&] { return QApplication::focusWidget() == view; }));
  EXPECT_EQ(remaped_pretranslate_msg(&w, &w_down), 1);
  EXPECT_EQ(remaped_pretranslate_msg(&w, &w_repeat_up), 1);  // consumed, not passed on
  EXPECT_EQ(remaped_pretranslate_msg(&w, &w_up), 1);
  EXPECT_EQ(remaped_pretranslate_msg(&w, &alt_w), 1);
  EXPECT_EQ(remaped_pretranslate_msg(&w, &pad_plus), 0);
  EXPECT_EQ(remaped_pretranslate_msg(&w, &plus), 0);
  EXPECT_EQ(proc.seen, (std::vector<std::string>{"down 87", "up 87", "sys 87", "down 107", "down 187"}));

  // No processor: nothing consumed.
  w.set_input_processor(nullptr);
  EXPECT_EQ(remaped_pretranslate_msg(&w, &w_down), 0);
}

TEST(KeyFilter, ShiftedSignsGiveTheirKeysCode) {
  // Qt names the sign typed; the key code names the key that carries it.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int vk;
  } cases[] = {
      {Qt::Key_Minus, Qt::NoModifier, 189},     {Qt::Key_Underscore, Qt::ShiftModifier, 189},
      {Qt::Key_Comma, Qt::NoModifier, 188},     {Qt::Key_Less, Qt::ShiftModifier, 188},
      {Qt::Key_Period, Qt::NoModifier, 190},    {Qt::Key_Greater, Qt::ShiftModifier, 190},
      {Qt::Key_Equal, Qt::NoModifier, 187},     {Qt::Key_Plus, Qt::ShiftModifier, 187},
      {Qt::Key_Slash, Qt::NoModifier, 191},     {Qt::Key_Question, Qt::ShiftModifier, 191},
      {Qt::Key_Exclam, Qt::ShiftModifier, '1'}, {Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
      {Qt::Key_AsciiTilde, Qt::ShiftModifier, 192},
      {Qt::Key_Minus, Qt::KeypadModifier | Qt::ShiftModifier, 109},
      {Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier, 107},
      {Qt::Key_Period, Qt::KeypadModifier, 110},
  };
  for (const auto& c : cases) {
    const QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
    EXPECT_EQ(vk_from_key_event(&e), c.vk) << std::hex << c.key;
  }
}

TEST(KeyFilter, WalkKeysCountHeldDirections) {
  CBaseWorld w;
  EXPECT_EQ(w.need_idle_update(), 0);
  CMoveCtrl::process_key_down(&w, CMoveCtrl::MOVE_FORWARD);
  CMoveCtrl::process_key_down(&w, CMoveCtrl::MOVE_FORWARD);  // Up and W together
  CMoveCtrl::process_key_up(&w, CMoveCtrl::MOVE_FORWARD);
  EXPECT_EQ(w.need_idle_update(), 1);
  CMoveCtrl::process_key_up(&w, CMoveCtrl::MOVE_FORWARD);
  CMoveCtrl::process_key_up(&w, CMoveCtrl::MOVE_FORWARD);
  CMoveCtrl::process_key_down(&w, 8);  // not a direction
  EXPECT_EQ(w.need_idle_update(), 0);
}

struct Page : CChildDlg {
  std::vector<int> active;
  void on_set_active(int a) override { active.push_back(a); }
};

TEST(ChildDlg, EnterAndEscDoNotCloseAPage) {
  QWidget host;
  auto* page = new Page();
  page->setParent(&host);
  page->setWindowFlags(Qt::Widget);
  auto* ok = new QPushButton("OK", page);
  ok->setDefault(true);
  bool clicked = false;
  QObject::connect(ok, &QPushButton::clicked, [&] { clicked = true; });
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lftest::kStateWaitMs));
  page->set_window_active(1);
  QTest::keyClick(page, Qt::Key_Escape);
  QTest::keyClick(page, Qt::Key_Return);
  EXPECT_TRUE(page->isVisible());
  EXPECT_FALSE(clicked);
  page->set_window_active(0);
  EXPECT_FALSE(page->isVisible());
  EXPECT_EQ(page->active, (std::vector<int>{1, 0}));

  CBaseWorld w;
  page->init_3d_envment_once(&w);
  EXPECT_EQ(page->get_world(), &w);
  page->enable_controls(0);
  EXPECT_FALSE(ok->isEnabled());
  page->enable_controls(1);
  EXPECT_TRUE(ok->isEnabled());
}


// A page of rows laid out on its scrolling body, as the command panel's
// pages are: a caption that wraps (its height follows the width), buttons
// and a list that takes what they leave.
struct RowsPage : CChildDlg {
  std::vector<QPushButton*> rows;
  QListWidget* list = nullptr;
  RowsPage() {
    QWidget* body = scrolling_body();
    EXPECT_EQ(scrolling_body(), body);
    auto* layout = new QVBoxLayout(body);
    auto* caption = new QLabel(QStringLiteral("A caption long enough to wrap over two lines or more"), body);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    for (int i = 0; i < 6; ++i) {
      rows.push_back(new QPushButton(QStringLiteral("Row %1").arg(i), body));
      layout->addWidget(rows.back());
    }
    list = new QListWidget(body);
    list->setMinimumHeight(100);
    layout->addWidget(list, 1);
  }
  QScrollBar* bar() const { return get_scroll_wnd()->verticalScrollBar(); }
  // The rows and the list stand one below the other, each as high as it
  // asks for at least.
  bool apart() const {
    std::vector<QWidget*> all(rows.begin(), rows.end());
    all.push_back(list);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i]->height() < all[i]->minimumSizeHint().height()) return false;
      if (i > 0 && all[i]->y() <= all[i - 1]->geometry().bottom()) return false;
    }
    return true;
  }
};

// Given the height its rows need, a page shows them all with no scroll bar,
// its list taking the rest, however little; lower, it scrolls them rather
// than pressing them over each other, and its last row is reached by
// scrolling.
TEST(ChildDlg, APageLowerThanItsRowsScrollsThem) {
  QWidget host;
  host.resize(240, 900);
  auto* page = new RowsPage();
  page->setParent(&host);
  page->setWindowFlags(Qt::Widget);
  page->setGeometry(0, 0, 240, 900);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lftest::kStateWaitMs));
  ASSERT_TRUE(lftest::wait_until([&] { return page->list->height() > 300; }));
  EXPECT_FALSE(page->bar()->isVisible());
  EXPECT_TRUE(page->apart());

  // 20 pixels more than the rows and the least list need.
  const int least = page->height() - (page->list->height() - page->list->minimumHeight());
  page->resize(240, least + 20);
  ASSERT_TRUE(lftest::wait_until([&] { return page->list->height() == page->list->minimumHeight() + 20; }));
  EXPECT_FALSE(page->bar()->isVisible());
  EXPECT_TRUE(page->apart());

  page->resize(240, 150);
  ASSERT_TRUE(lftest::wait_until([&] { return page->bar()->isVisible(); }));
  EXPECT_TRUE(page->apart());
  EXPECT_EQ(page->list->height(), page->list->minimumHeight());
  QPushButton* last = page->rows.back();
  page->get_scroll_wnd()->ensureWidgetVisible(page->list);
  ASSERT_TRUE(lftest::wait_until([&] { return page->bar()->value() == page->bar()->maximum(); }));
  const QRect shown = page->get_scroll_wnd()->viewport()->rect();
  EXPECT_TRUE(shown.contains(QRect(last->mapTo(page->get_scroll_wnd()->viewport(), QPoint(0, 0)), last->size())));
}

// A page's refresh greys single controls wherever they stand: in a group
// box, in a plain panel inside it, in the scrolling body. Enabling the page
// makes every one of them usable again; disabling it greys them all, while
// the scrolling frame stays usable so that a greyed page can still be read
// to its end.
TEST(ChildDlg, EnablingAPageEnablesEveryControlAtEveryDepth) {
  QWidget host;
  host.resize(240, 200);
  auto* boxed = new Page();
  boxed->setParent(&host);
  boxed->setWindowFlags(Qt::Widget);
  auto* group = new QGroupBox(QStringLiteral("Group"), boxed);
  auto* field = new QLineEdit(group);
  auto* panel = new QWidget(group);
  auto* deep = new QPushButton(QStringLiteral("Deep"), panel);
  auto* rows = new RowsPage();
  rows->setParent(&host);
  rows->setWindowFlags(Qt::Widget);
  rows->setGeometry(0, 0, 240, 150);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lftest::kStateWaitMs));
  ASSERT_TRUE(lftest::wait_until([&] { return rows->bar()->isVisible(); }));
  const std::vector<QWidget*> controls = {group, field, deep, rows->rows[0], rows->rows[3], rows->list};
  for (QWidget* c : {static_cast<QWidget*>(field), static_cast<QWidget*>(deep), static_cast<QWidget*>(rows->rows[3]),
                     static_cast<QWidget*>(rows->list)})
    c->setEnabled(false);

  for (int round = 0; round < 2; ++round) {
    boxed->enable_controls(1);
    rows->enable_controls(1);
    for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_TRUE(controls[i]->isEnabled()) << i;
    boxed->enable_controls(0);
    rows->enable_controls(0);
    for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_FALSE(controls[i]->isEnabled()) << i;
    EXPECT_TRUE(rows->get_scroll_wnd()->isEnabled());
    EXPECT_TRUE(rows->bar()->isEnabled());
  }
}

}  // namespace
