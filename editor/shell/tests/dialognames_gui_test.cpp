// Long names in the editor's dialogs and pages, reached as a user reaches
// them in a scene whose camera, models, group, event and a picture carry a
// name of 120 to 200 characters (Latin words, one Latin word without a
// space, Chinese; the picture's file name as long as a file name may be):
// the sun editor with that picture chosen for the sun and a flare, the
// project settings with that camera as the initial camera, the model
// page's 其它 with that model as the trigger object and an event quoting
// the name, the event choice 选择事件 of its click offering that camera,
// model and a sound file of that name as targets (the box and its open
// list) and the click's button then naming the camera, and the group
// editor's tree. Each window stays within the
// screen and asks for no more than it; the name is shown whole or
// shortened with "…", the whole name in its tool tip, which a real hover
// shows within the screen; the buttons beside the name stay in reach.
// The table runs again at a 168 DPI font on a 1280 x 1024 screen (a second
// entry of ctest).
//
// And a system panel's name that the editor refuses does not stay in the
// 名称 field: the field shows the name the panel keeps.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/model/modelmisc.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/groupitem.h"
#include "outside/lf3d/music.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "testsupport/namefit.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// `part` repeated up to `length` characters.
QString repeated(const QString& part, int length) {
  QString s;
  while (s.size() < length) s += part;
  return s.left(length).trimmed();
}

struct NameKind {
  const char* kind;
  QString name;
};

const std::vector<NameKind>& name_kinds() {
  static const std::vector<NameKind> kinds = {
      {"latin words", repeated(QStringLiteral("Camera over the northern gate of the old harbour "), 150)},
      {"one latin word", repeated(QStringLiteral("NorthernGateOfTheOldHarbour"), 200)},
      {"chinese", repeated(QStringLiteral("老港口北门上方的定点相机与灯塔"), 120)},
  };
  return kinds;
}

// The longest start of the name a file name may take (a file name holds
// at most 255 bytes), with room for the extension.
QString file_part(const QString& name) {
  QString s = name;
  while (s.toUtf8().size() > 240) s.chop(1);
  return s.trimmed();
}

template <class T>
T* ctl(QWidget* parent, int id) {
  return parent ? parent->findChild<T*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
}

// Clicks the tab of that key of a tab control, as a user picks a page.
void click_tab(CMyTabCtrl* tabs, unsigned key) {
  ASSERT_NE(tabs, nullptr);
  const PageVector& pages = tabs->GetPageList().GetPages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].first != key) continue;
    QTabBar* bar = tabs->GetTabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(static_cast<int>(i)).center());
    ASSERT_EQ(tabs->GetPageList().GetCurKey(), key);
    return;
  }
  FAIL() << "no tab " << key;
}

// Lets the layouts settle as the event loop does before anything is drawn:
// a layout whose content changed asks the one around it, a level a pass.
void settle_layouts() {
  for (int level = 0; level < 16; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The window fits the screen, and the least width it asks for is less
// than the name's: the name does not set it.
void expect_fits(QWidget* window, const QString& name, const QFontMetrics& fm) {
  settle_layouts();
  EXPECT_TRUE(lftest::fits_screen_width(window));
  EXPECT_LT(lftest::window_widths(window).min_width, fm.horizontalAdvance(name));
}

// The control stands whole within the part of the screen a window may use.
::testing::AssertionResult on_screen(QWidget* w) {
  if (!w || !w->isVisible()) return ::testing::AssertionFailure() << "not shown";
  const QRect room = w->screen()->availableGeometry();
  const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
  if (!room.contains(at))
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " stands at " << at.x() << ","
                                         << at.y() << " " << at.width() << "x" << at.height()
                                         << ", past the screen's right edge " << room.right();
  return ::testing::AssertionSuccess();
}

// The control stands across within what the scrolling page shows of it:
// the page scrolls up and down only.
::testing::AssertionResult across_in_view(QWidget* w, QScrollArea* area) {
  if (!w || !area) return ::testing::AssertionFailure() << "no control";
  const QRect at(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
  if (at.left() < 0 || at.right() > area->viewport()->width() - 1)
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " stands from " << at.left() << " to "
                                         << at.right() << ", the page shows 0 to "
                                         << area->viewport()->width() - 1;
  return ::testing::AssertionSuccess();
}

// Scrolls the page down with its scroll bar's arrow, as a user does, until
// the control stands whole in what the page shows up and down.
void scroll_to(QWidget* w, QScrollArea* area) {
  QScrollBar* bar = area->verticalScrollBar();
  auto seen = [&]() {
    const QRect at(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    return at.top() >= 0 && at.bottom() < area->viewport()->height();
  };
  for (int step = 0; !seen() && bar->isVisible() && bar->value() < bar->maximum() && step < 1000; ++step)
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 3));
  EXPECT_TRUE(seen()) << w->objectName().toStdString() << " cannot be scrolled into view";
}

// A real hover on the control's middle shows the whole name in a tip that
// stands within the screen.
void expect_tip(QWidget* w, const QString& name, QPoint at = QPoint(-1, -1)) {
  const lftest::ShownTip tip = lftest::hover_tip(w, at.x() < 0 ? w->rect().center() : at);
  EXPECT_EQ(tip.text.toStdString(), name.toStdString());
  EXPECT_TRUE(lftest::tip_fits_screen(tip));
}

class DialogNames : public studiotest::EditorTest, public testing::WithParamInterface<int> {
 public:
  void SetUp() override {
    studiotest::EditorTest::SetUp();
    name = name_kinds()[static_cast<std::size_t>(GetParam())].name;
    picture_name = file_part(name) + QStringLiteral(".png");
    sound_name = file_part(name) + QStringLiteral(".wav");
    picture = (dir.path() / picture_name.toStdString()).string();
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(250, 200, 40));
    ASSERT_TRUE(img.save(QString::fromStdString(picture), "PNG"));

    const std::string n = name.toStdString();
    const std::string scene = (dir.path() / "names.lfd").string();
    {
      CBaseWorld w;
      studiotest::add_box(w, "box01", VEC(10, 10, 10), VEC(0, 10, 0));
      studiotest::add_box(w, n.c_str(), VEC(10, 10, 10), VEC(60, 10, 0));
      IModel* box = w.model_scene.models[0].get();
      IModel* named = w.model_scene.models[1].get();
      box->dist_trigger = 1;
      box->trigger_objs = {named->get_id()};
      box->set_event1(IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), n));
      // A sound of the scene, which the mouse entering the box plays.
      CMyComPtr<IMusic> sound = IMusic::create_music(lftest::write_wav(dir.path() / sound_name.toStdString(), 800));
      w.music_man.add_music(sound);
      box->set_enter_event(IBaseEvent::create_event(EVT_PLAY_MUSIC, sound->get_id(), ""));
      CCamera c;
      c.set_view_params(VEC(0, 40, -150), VEC(0, 0, 0), VEC(0, 1, 0));
      CMyComPtr<ICamObj> cam = ICamObj::create_simple(&w, n, c);
      w.cam_scene.cams.push_back(cam);
      w.run_cfg.init_cam = cam->get_id();
      w.groups.push_back(IGroupItem::create_group(&w, n, {named->get_id(), cam->get_id()}));
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    ASSERT_NO_FATAL_FAILURE(hide_splash());
    frame = g_mainframe;
    ASSERT_NE(frame, nullptr);
  }

  void choose_mode(int key) {
    CButtonST* b = frame->GetMainBar()->GetFuncStrip()->GetButton(key);
    ASSERT_NE(b, nullptr) << key;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  static void run_menu_command(int id) {
    for (int i = 0; QMenu* menu = g_mainframe->GetMainMenuPopup(i); ++i)
      if (QAction* a = menufun::find_command(menu, id)) return a->trigger();
    ADD_FAILURE() << "no menu entry runs command " << id;
  }

  QString name, picture_name, sound_name;
  std::string picture;
  CMainFrame* frame = nullptr;
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript files;
};

// The sun editor with the long-named picture chosen for the sun and for a
// new flare.
void sun_editor(DialogNames& t, const QString& name, const std::string& picture) {
  ASSERT_NO_FATAL_FAILURE(t.choose_mode(PAGE_SUN));
  bool seen = false;
  lftest::when_modal<CDlgSunEdit>([&](CDlgSunEdit* dlg) {
    seen = true;
    auto* sun_picture = ctl<QAbstractButton>(dlg, 3429);
    ASSERT_NE(sun_picture, nullptr);
    t.files.accept({picture});
    QTest::mouseClick(sun_picture, Qt::LeftButton);
    t.files.accept({picture});
    QTest::mouseClick(ctl<QAbstractButton>(dlg, 3424), Qt::LeftButton);
    auto* flares = ctl<QTreeWidget>(dlg, 3227);
    ASSERT_NE(flares, nullptr);
    ASSERT_EQ(flares->topLevelItemCount(), 1);
    expect_fits(dlg, name, sun_picture->fontMetrics());
    EXPECT_TRUE(lftest::shows_name(sun_picture, name));
    EXPECT_TRUE(lftest::shows_name(flares, flares->model()->index(0, 0), name));
    for (int id : {3431, 3424, 3425, 3426, 3427, 1, 2, 3}) EXPECT_TRUE(on_screen(ctl<QWidget>(dlg, id))) << id;
    expect_tip(sun_picture, name);
    expect_tip(flares->viewport(), name, flares->visualRect(flares->model()->index(0, 0)).center());
    QTest::mouseClick(ctl<QAbstractButton>(dlg, 2), Qt::LeftButton);
  });
  QTest::mouseClick(ctl<QAbstractButton>(g_sun_panel, 3226), Qt::LeftButton);
  EXPECT_TRUE(seen);
}

// 项目设置 with the long-named camera as the initial camera.
void project_settings(DialogNames& t, const QString& name) {
  bool seen = false;
  lftest::when_modal<CDlgMainSetup>([&](CDlgMainSetup* dlg) {
    seen = true;
    auto* camera = ctl<QAbstractButton>(dlg, 3304);
    ASSERT_NE(camera, nullptr);
    expect_fits(dlg, name, camera->fontMetrics());
    EXPECT_TRUE(lftest::shows_name(camera, name));
    for (int id : {1, 2, 3534, 3535}) EXPECT_TRUE(on_screen(ctl<QWidget>(dlg, id))) << id;
    expect_tip(camera, name);
    QTest::mouseClick(ctl<QAbstractButton>(dlg, 2), Qt::LeftButton);
  });
  t.run_menu_command(ID_PROJECT_SETUP);
  EXPECT_TRUE(seen);
}

// The model page's 其它 of "box01", chosen as a user chooses it: the model
// mode's list, the properties tab, the page's tab.
void show_model_misc(DialogNames& t, CDlgModelMisc** shown) {
  ASSERT_NO_FATAL_FAILURE(t.choose_mode(PAGE_MODEL));
  auto* models = t.frame->findChild<CModelReportList*>(QStringLiteral("ctl_3251"));
  ASSERT_NE(models, nullptr);
  ASSERT_TRUE(studiotest::spin_until([models]() { return models->isVisible() && models->get_item_count() == 2; }));
  // The row of "box01", clicked where the list shows it (its name column
  // is as wide as the longest name).
  int row = -1;
  for (int r = 0; r < models->get_item_count(); ++r)
    if (models->get_binded_data(r)->captions.front() == "box01") row = r;
  ASSERT_GE(row, 0);
  const QModelIndex index = models->model()->index(row, 0);
  models->scrollTo(index);
  QTest::mouseClick(models->viewport(), Qt::LeftButton, Qt::NoModifier,
                    (models->visualRect(index) & models->viewport()->rect()).center());
  ASSERT_TRUE(studiotest::spin_until([]() {
    IVisItem* chosen = g_world->selection.get_last(0, 0);
    return chosen && chosen->get_name() == "box01";
  }));
  ASSERT_NO_FATAL_FAILURE(click_tab(t.frame->GetMainBar()->GetTabCtrl(), TAB_PROP));
  // The properties show the chosen model's pages in the editor's idle pass.
  ASSERT_TRUE(studiotest::spin_until([]() { return g_model_prop_page && g_model_prop_page->isVisible(); }));
  ASSERT_NO_FATAL_FAILURE(click_tab(g_model_prop_page->GetTabCtrl(), TAB_MODEL_MISC));
  auto* page = g_model_prop_page->findChild<CDlgModelMisc*>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(studiotest::spin_until([page]() { return page->isVisible(); }));
  *shown = page;
}

// 其它 of "box01", whose trigger object is the long-named model and whose
// click opens an address of that name.
void model_misc(DialogNames& t, const QString& name) {
  CDlgModelMisc* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(show_model_misc(t, &page));
  auto* area = page->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  auto* objects = ctl<QAbstractButton>(page, 3611);
  ASSERT_NE(objects, nullptr);
  // Every event row's buttons and the trigger object's stand within what
  // the page shows across: it scrolls up and down only.
  settle_layouts();
  for (int id : {3611, 3602, 3604, 3617, 3613, 3615, 3620, 3614, 3616, 3622, 3606, 3608, 3623, 3607, 3609, 3624})
    EXPECT_TRUE(across_in_view(ctl<QWidget>(page, id), area)) << id;
  EXPECT_LE(area->widget() ? area->widget()->width() : 0, area->viewport()->width());
  expect_fits(t.frame, name, objects->fontMetrics());
  // The click's event near the top, then the trigger object further down,
  // each read where the page shows it.
  auto* click = ctl<QAbstractButton>(page, 3602);
  scroll_to(click, area);
  EXPECT_TRUE(lftest::shows_name(click, QStringLiteral("打开网址 ") + name));
  scroll_to(objects, area);
  EXPECT_TRUE(lftest::shows_name(objects, name));
  expect_tip(objects, name);
}

// The entry of the event type chosen in 选择事件's 类型 with the keyboard.
void choose_event_type(QComboBox* type, int event_type) {
  type->setFocus();
  QTest::keyClick(type, Qt::Key_Home);
  for (int i = 0; i < type->count() && type->currentData().toInt() != event_type; ++i)
    QTest::keyClick(type, Qt::Key_Down);
  ASSERT_EQ(type->currentData().toInt(), event_type);
}

// 目标 shows the long name whole or shortened with "…" and its whole name
// at hand (a real hover), in the box and, opened with the pointer, in its
// list; the dialog asks for no name's width.
void expect_target(QDialog* dlg, QComboBox* target, const QString& name) {
  expect_fits(dlg, name, target->fontMetrics());
  EXPECT_TRUE(lftest::shows_name(target, name));
  expect_tip(target, name);
  const QPoint at = target->mapTo(dlg, target->rect().center());
  ASSERT_TRUE(lftest::move_pointer(dlg->winId(), at.x(), at.y()) && lftest::click_pointer(1));
  QAbstractItemView* list = target->view();
  ASSERT_TRUE(lftest::wait_until([list]() { return list->isVisible(); })) << "the list did not open";
  const QModelIndex entry = list->model()->index(target->findText(name), 0);
  ASSERT_TRUE(entry.isValid());
  const QRect room = list->window()->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(list->window()->frameGeometry())) << "the list passes the screen's edge";
  EXPECT_TRUE(lftest::shows_name(list, entry, name));
  expect_tip(list->viewport(), name, list->visualRect(entry).center());
  QTest::keyClick(list, Qt::Key_Escape);
  ASSERT_TRUE(lftest::wait_until([list]() { return !list->isVisible(); }));
}

// 选择事件 of the click of "box01" on 其它: the long-named camera, model and
// sound as 目标 of 切换相机, 显示物体 and 播放音乐; the camera chosen, the
// click's button names it, in its tip as well.
void event_choice(DialogNames& t, const QString& name, const QString& sound) {
  CDlgModelMisc* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(show_model_misc(t, &page));
  auto* click = ctl<QAbstractButton>(page, 3602);
  ASSERT_NE(click, nullptr);
  scroll_to(click, page->findChild<QScrollArea*>());
  bool seen = false;
  lftest::when_modal<QDialog>([&](QDialog* dlg) {
    seen = true;
    auto* type = dlg->findChild<QComboBox*>(QStringLiteral("ctl_type"));
    auto* target = dlg->findChild<QComboBox*>(QStringLiteral("ctl_target"));
    ASSERT_TRUE(type && target);
    const struct {
      const char* kind;
      int type;
      QString target;
    } kinds[] = {{"显示物体", EVT_SHOW_OBJ, name}, {"播放音乐", EVT_PLAY_MUSIC, sound}, {"切换相机", EVT_SWITCH_CAM, name}};
    for (const auto& k : kinds) {
      SCOPED_TRACE(k.kind);
      ASSERT_NO_FATAL_FAILURE(choose_event_type(type, k.type));
      target->setFocus();
      for (int i = 0; i < target->count() && target->currentText() != k.target; ++i)
        QTest::keyClick(target, Qt::Key_Down);
      ASSERT_EQ(target->currentText().toStdString(), k.target.toStdString());
      expect_target(dlg, target, k.target);
    }
    dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  QTest::mouseClick(click, Qt::LeftButton);
  ASSERT_TRUE(seen);
  const QString caption = QStringLiteral("切换相机 ") + name;
  ASSERT_TRUE(studiotest::spin_until([&]() { return click->text() == caption; })) << click->text().toStdString();
  EXPECT_TRUE(lftest::shows_name(click, caption));
  expect_tip(click, caption);
}

// 物体编组 with the long-named group opened: it and its members.
void group_tree(DialogNames& t, const QString& name) {
  QTest::mouseClick(t.frame->GetToolbarHost()->GetToolbar()->GetButton(1115), Qt::LeftButton);
  CDlgGroupEditor* editor = t.frame->GetGroupEditor();
  ASSERT_TRUE(editor && editor->isVisible());
  auto* tree = ctl<QTreeWidget>(editor, 3503);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  const QModelIndex group = tree->model()->index(0, 0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(group).center());
  QTest::keyClick(tree, Qt::Key_Right);
  ASSERT_TRUE(tree->isExpanded(group));
  ASSERT_EQ(tree->model()->rowCount(group), 2);
  expect_fits(editor, name, tree->fontMetrics());
  EXPECT_TRUE(lftest::shows_name(tree, group, name));
  for (int row = 0; row < 2; ++row)
    EXPECT_TRUE(lftest::shows_name(tree, tree->model()->index(row, 0, group), name)) << row;
  expect_tip(tree->viewport(), name, tree->visualRect(tree->model()->index(1, 0, group)).center());
}

TEST_P(DialogNames, EveryPlaceShowsTheNameWithinTheScreen) {
  const struct {
    const char* place;
    std::function<void()> visit;
  } places[] = {
      {"其它", [this]() { model_misc(*this, name); }},
      {"选择事件", [this]() { event_choice(*this, name, sound_name); }},
      {"太阳光晕编辑器", [this]() { sun_editor(*this, picture_name, picture); }},
      {"项目设置", [this]() { project_settings(*this, name); }},
      {"物体编组", [this]() { group_tree(*this, name); }},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.place);
    p.visit();
  }
  EXPECT_TRUE(boxes.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, DialogNames, testing::Range(0, static_cast<int>(name_kinds().size())),
                         [](const testing::TestParamInfo<int>& info) {
                           std::string s = name_kinds()[static_cast<std::size_t>(info.param)].kind;
                           for (char& c : s)
                             if (c == ' ') c = '_';
                           return s;
                         });

// "3d area" chosen in the interface designer's panel list and renamed in
// 属性's 名称 field: the editor refuses, and the field shows the name the
// panel keeps; nothing of the scene changes.
class SystemPanelName : public studiotest::EditorTest {};

TEST_F(SystemPanelName, ARefusedRenameShowsTheNameThePanelKeeps) {
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start());
  ASSERT_NO_FATAL_FAILURE(hide_splash());
  QTest::mouseClick(g_mainframe->GetMainBar()->GetFuncStrip()->GetButton(PAGE_UI_DESIGNER), Qt::LeftButton);
  auto* panels = g_mainframe->findChild<CReportList*>(QStringLiteral("ctl_3460"));
  ASSERT_TRUE(panels && panels->isVisible());
  int row = -1;
  for (int r = 0; r < panels->get_item_count(); ++r)
    if (panels->get_binded_data(r)->captions.front() == "3d area") row = r;
  ASSERT_GE(row, 0);
  ASSERT_NO_FATAL_FAILURE(click_row(panels, row));
  IVisItem* chosen = g_world->selection.get_last(0, 0);
  ASSERT_NE(chosen, nullptr);
  ASSERT_EQ(chosen->get_name(), "3d area");
  const int modified = g_world->is_project_need_save();

  ASSERT_NO_FATAL_FAILURE(click_tab(g_mainframe->GetMainBar()->GetTabCtrl(), TAB_PROP));
  auto* field = g_mainframe->GetMainBar()->GetProp()->findChild<QLineEdit*>(QStringLiteral("ctl_3249"));
  ASSERT_TRUE(field && field->isVisible());
  // The page follows the selection in the editor's idle pass.
  ASSERT_TRUE(studiotest::spin_until([field]() { return field->text() == QStringLiteral("3d area"); }))
      << field->text().toStdString();
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("viewport"));
  ASSERT_EQ(field->text().toStdString(), "viewport");
  QTest::keyClick(field, Qt::Key_Return);

  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"系统对象不能更名!"});
  EXPECT_EQ(chosen->get_name(), "3d area");
  EXPECT_EQ(field->text().toStdString(), "3d area");
  EXPECT_EQ(g_world->is_project_need_save(), modified);
}

}  // namespace
