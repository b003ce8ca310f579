// The editor's lists of names in columns, with names as long as users give
// them (a model named with 240 bytes, a camera with 250), reached as a user
// reaches them: the scene opened from the command line and with 文件 ›
// 打开, the objects chosen in their lists and renamed in 属性's 名称 with
// the pointer and the keyboard of the X server, the modes and tabs
// clicked. In the model list (名称 / 面数), the collision list, the camera
// list, the sound list and 批量更名's preview (原始名称 / 新名称), every
// column's header and cells stand within what the list shows, each name
// whole or shortened with "…" with the whole name in the tip the pointer
// brings; once the names are short again the columns are as they were.
// And a camera is never given a name another camera has: 属性's 名称 and
// 批量更名 refuse it as making a camera does, and nothing changes; a copy of
// a camera takes a name of its own.
// Runs again at a 168 DPI font on a 1280 x 1024 screen (a second entry of
// ctest).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeView>

#include <X11/keysym.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/panels/camera/campanel.h"
#include "editor/panels/environment/collisionlist.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/dialogs/tapelib.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/music.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "testsupport/limitnames.h"
#include "testsupport/namefit.h"
#include "testsupport/sounds.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A model's name of 240 bytes (80 Chinese characters) and a camera's of 250.
const std::string& long_model() {
  static const std::string name = lftest::name_of_bytes("北门广场上的大理石雕像与喷泉", 240);
  return name;
}
const std::string& long_camera() {
  static const std::string name = lftest::name_of_bytes("Camera over the northern gate of the old harbour ", 250);
  return name;
}

// ---------------------------------------------------------------- the user's hands

// A click of the pointer on the X server at a point of the widget.
void click_at(QWidget* w, QPoint at) {
  const QPoint p = w->mapTo(w->window(), at);
  ASSERT_TRUE(lftest::move_pointer(w->window()->winId(), p.x(), p.y()));
  ASSERT_TRUE(lftest::click_pointer(1));
}

// A key typed with a modifier (Ctrl, Shift) held down.
void key_with(unsigned long modifier, unsigned long keysym, int qt_key) {
  lftest::HeldKey held(modifier);
  studiotest::type_key(keysym, qt_key);
}
void ctrl_key(unsigned long keysym, int qt_key) { key_with(XK_Control_L, keysym, qt_key); }
// "#", Shift and 3 on the test display's keyboard.
void type_hash() { key_with(XK_Shift_L, XK_3, Qt::Key_NumberSign); }

// Runs fn on the modal dialog of type D that `open` brings up; the dialog
// is closed afterwards if fn left it open. False when it never showed.
template <class D>
bool in_modal(const std::function<void()>& open, const std::function<void(D*)>& fn) {
  bool seen = false;
  lftest::when_modal<D>([&](D* dlg) {
    seen = true;
    fn(dlg);
    if (dlg->isVisible()) dlg->reject();
  });
  open();
  return seen;
}

// The mode's button of the command panel, clicked; its page shows.
void choose_mode(int key) {
  CButtonST* b = g_mainframe->GetMainBar()->GetFuncStrip()->GetButton(key);
  ASSERT_NE(b, nullptr) << key;
  ASSERT_NO_FATAL_FAILURE(click_at(b, b->rect().center()));
}

// The tab of that key of the command panel, clicked.
void click_tab(CMyTabCtrl* tabs, unsigned key) {
  ASSERT_NE(tabs, nullptr);
  const PageVector& pages = tabs->GetPageList().GetPages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].first != key) continue;
    QTabBar* bar = tabs->GetTabBar();
    ASSERT_NO_FATAL_FAILURE(click_at(bar, bar->tabRect(static_cast<int>(i)).center()));
    ASSERT_TRUE(studiotest::spin_until([&]() { return tabs->GetPageList().GetCurKey() == key; }));
    return;
  }
  FAIL() << "no tab " << key;
}

// The row of the list whose first caption is the name; -1 when none.
int row_of(const CReportList* list, const std::string& name) {
  for (int r = 0; r < list->get_item_count(); ++r)
    if (list->get_binded_data(r)->captions.front() == name) return r;
  return -1;
}

// The row clicked where the list shows it (Ctrl held down for `add`).
void pick_row(CReportList* list, int row, bool add = false) {
  ASSERT_GE(row, 0);
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  const QRect cell = list->visualRect(index) & list->viewport()->rect();
  ASSERT_FALSE(cell.isEmpty()) << row;
  if (!add) return click_at(list->viewport(), cell.center());
  lftest::HeldKey ctrl(XK_Control_L);
  ASSERT_NO_FATAL_FAILURE(click_at(list->viewport(), cell.center()));
  // Released once the click came with it.
  ASSERT_TRUE(studiotest::spin_until([&]() { return list->selectionModel()->isRowSelected(row, QModelIndex()); }));
}

// 属性's 名称 field.
QLineEdit* name_field() {
  return g_mainframe->GetMainBar()->GetProp()->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(3249));
}

// The name given in the field as a user gives it: the field clicked, its
// text chosen with Ctrl+A and the name pasted over it with Ctrl+V (copied
// from elsewhere: a Chinese name is typed through an input method, which
// the test display has none of), then Return.
void give_name(QLineEdit* field, const std::string& name) {
  ASSERT_NE(field, nullptr);
  QGuiApplication::clipboard()->setText(q(name));
  ASSERT_NO_FATAL_FAILURE(click_at(field, field->rect().center()));
  ASSERT_TRUE(studiotest::spin_until([field]() { return QApplication::focusWidget() == field; }));
  ASSERT_TRUE(studiotest::has_keyboard(field));
  ASSERT_NO_FATAL_FAILURE(ctrl_key(XK_a, Qt::Key_A));
  ASSERT_NO_FATAL_FAILURE(ctrl_key(XK_v, Qt::Key_V));
  ASSERT_TRUE(studiotest::spin_until([&]() { return field->text() == q(name); })) << field->text().toStdString();
  ASSERT_NO_FATAL_FAILURE(studiotest::type_key(XK_Return, Qt::Key_Return));
}

// The object of the list's row chosen there and renamed in 属性's 名称;
// the list's mode shown again.
void rename_in_properties(int mode, CReportList* list, const std::string& old_name, const std::string& name) {
  ASSERT_NO_FATAL_FAILURE(choose_mode(mode));
  ASSERT_TRUE(studiotest::spin_until([list]() { return list->isVisible(); }));
  ASSERT_NO_FATAL_FAILURE(pick_row(list, row_of(list, old_name)));
  ASSERT_TRUE(studiotest::spin_until([&]() {
    IVisItem* chosen = g_world->selection.get_last(0, 0);
    return chosen && chosen->get_name() == old_name;
  }));
  ASSERT_NO_FATAL_FAILURE(click_tab(g_mainframe->GetMainBar()->GetTabCtrl(), TAB_PROP));
  QLineEdit* field = name_field();
  ASSERT_TRUE(field && studiotest::spin_until([&]() { return field->isVisible() && field->text() == q(old_name); }));
  ASSERT_NO_FATAL_FAILURE(give_name(field, name));
  ASSERT_TRUE(studiotest::spin_until([&]() { return g_world->selection.get_last(0, 0)->get_name() == name; }));
  ASSERT_NO_FATAL_FAILURE(choose_mode(mode));
  ASSERT_TRUE(studiotest::spin_until([&]() { return list->isVisible() && row_of(list, name) >= 0; }));
}

// ---------------------------------------------------------------- checks

// Every column of the list in sight: its header's section and the cells of
// the rows in view stand within the part of the list that can be seen, the
// list scrolls up and down only, each header's title is whole, and each
// cell shows its text whole or shortened with "…", the whole text its tip.
::testing::AssertionResult in_sight(QTreeView* list) {
  if (!list || !list->isVisible()) return ::testing::AssertionFailure() << "the list is not shown";
  QWidget* viewport = list->viewport();
  const QRectF seen = lftest::visible_part(viewport);
  std::ostringstream out;
  if (list->horizontalScrollBar()->maximum() > 0)
    out << " it scrolls sideways by " << list->horizontalScrollBar()->maximum() << ";";
  QHeaderView* header = list->header();
  QAbstractItemModel* model = list->model();
  for (int c = 0; c < model->columnCount(); ++c) {
    if (list->isColumnHidden(c)) continue;
    const std::string title = model->headerData(c, Qt::Horizontal).toString().toStdString();
    const int left =
        viewport->mapFromGlobal(header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(c), 0))).x();
    const int right = left + header->sectionSize(c) - 1;
    if (left < seen.left() || right > seen.right())
      out << " the header of " << title << " stands from " << left << " to " << right << ", out of " << seen.left()
          << " to " << seen.right() << ";";
    if (header->sectionSize(c) < header->sectionSizeHint(c))
      out << " the header of " << title << " is " << header->sectionSize(c) << " wide, its title needs "
          << header->sectionSizeHint(c) << ";";
    for (int r = 0; r < model->rowCount(); ++r) {
      const QModelIndex index = model->index(r, c);
      const QRect cell = list->visualRect(index);
      if (cell.bottom() < 0 || cell.top() > viewport->height()) continue;  // scrolled out of view
      if (cell.left() < seen.left() || cell.right() > seen.right())
        out << " the cell " << r << " of " << title << " stands from " << cell.left() << " to " << cell.right() << ";";
      // The whole text: the cell's, or its tip's where it is shortened.
      const QString tip = index.data(Qt::ToolTipRole).toString();
      const QString whole = tip.isEmpty() ? index.data().toString() : lftest::tip_text(tip);
      const ::testing::AssertionResult shown = lftest::shows_name(list, index, whole);
      if (!shown) out << " the cell " << r << " of " << title << ": " << shown.message() << ";";
    }
  }
  if (!out.str().empty()) return ::testing::AssertionFailure() << "the list:" << out.str();
  return ::testing::AssertionSuccess();
}

// The cell's name is shortened, and the pointer resting on it brings the
// whole name in a tip within the screen.
void expect_tip_on(QTreeView* list, const QModelIndex& index, const std::string& name) {
  SCOPED_TRACE("the tip of " + name.substr(0, 20));
  ASSERT_TRUE(index.isValid());
  const QRect cell = list->visualRect(index) & list->viewport()->rect();
  ASSERT_FALSE(cell.isEmpty());
  const lftest::ShownTip tip = lftest::hover_tip(list->viewport(), cell.center());
  EXPECT_EQ(tip.text.toStdString(), name);
  EXPECT_TRUE(lftest::tip_fits_screen(tip));
  // The pointer moved off the list, as a user goes on: the tip goes, and
  // leaves what it stood over to be clicked.
  QWidget* window = list->window();
  ASSERT_TRUE(lftest::move_pointer(window->winId(), 2, window->height() / 2));
  ASSERT_TRUE(studiotest::spin_until([]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) return false;
    return true;
  }));
}

// The widths of the list's columns.
std::vector<int> widths_of(const QTreeView* list) {
  std::vector<int> out;
  for (int c = 0; c < list->model()->columnCount(); ++c) out.push_back(list->columnWidth(c));
  return out;
}

// ---------------------------------------------------------------- the scene

// Models "box01" and "wall", cameras "Camera01" and "飞行镜头", and a sound
// that "box01" plays, of the file name and in the folder given.
std::string write_scene(const fs::path& file, const std::string& sound) {
  CBaseWorld w;
  studiotest::add_box(w, "box01", VEC(10, 10, 10), VEC(0, 10, 0));
  studiotest::add_box(w, "wall", VEC(10, 10, 1), VEC(0, 10, 40));
  for (const char* name : {"Camera01", "飞行镜头"}) {
    CCamera c;
    c.set_view_params(VEC(0, 40, -150), VEC(0, 0, 0), VEC(0, 1, 0));
    w.cam_scene.cams.push_back(ICamObj::create_simple(&w, name, c));
  }
  if (!sound.empty()) {
    CMyComPtr<IMusic> music = IMusic::create_music(sound);
    w.music_man.add_music(music);
    w.model_scene.models[0]->set_enter_event(IBaseEvent::create_event(EVT_PLAY_MUSIC, music->get_id(), ""));
  }
  return w.save_project(file.string(), nullptr) == 1 ? file.string() : std::string();
}

class ListColumns : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    studiotest::EditorTest::SetUp();
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  }

  // The editor on the scene, opened from the command line.
  void open(const std::string& scene) {
    ASSERT_FALSE(scene.empty());
    ASSERT_TRUE(start({scene}));
    ASSERT_NO_FATAL_FAILURE(hide_splash());
    ASSERT_TRUE(focus(g_mainframe));
  }

  static CModelReportList* model_list() { return g_mainframe->findChild<CDlgBrower*>()->GetList(); }
  static CColReportList* collision_list() { return g_mainframe->findChild<CColReportList*>(); }
  static CReportList* camera_list() {
    return g_mainframe->findChild<CDlgCamera*>()->findChild<CReportList*>(QStringLiteral("ctl_1053"));
  }

  lftest::MessageBoxRecorder boxes;
};

// ---------------------------------------------------------------- the lists

// The model renamed with 240 bytes and a camera with 250 in 属性's 名称:
// the model list, the collision list and the camera list keep every column
// in sight, the long names shortened with their tips. The camera renamed
// short again and the scene opened again (文件 › 打开, its short names): the
// columns are as wide as before.
TEST_F(ListColumns, ReportListsKeepEveryColumnInSightAtAnyNameLength) {
  const std::string scene = write_scene(dir.path() / "hall.lfd", "");
  ASSERT_NO_FATAL_FAILURE(open(scene));

  ASSERT_NO_FATAL_FAILURE(choose_mode(PAGE_MODEL));
  CModelReportList* models = model_list();
  ASSERT_TRUE(studiotest::spin_until([models]() { return models->isVisible() && models->get_item_count() == 2; }));
  EXPECT_TRUE(in_sight(models));
  const std::vector<int> short_widths = widths_of(models);
  ASSERT_NO_FATAL_FAILURE(choose_mode(PAGE_CAMERA));
  CReportList* cameras = camera_list();
  ASSERT_TRUE(studiotest::spin_until([cameras]() { return cameras->isVisible() && cameras->get_item_count() == 2; }));
  const std::vector<int> short_camera_widths = widths_of(cameras);

  {
    SCOPED_TRACE("a model of 240 bytes");
    ASSERT_NO_FATAL_FAILURE(rename_in_properties(PAGE_MODEL, models, "box01", long_model()));
    EXPECT_TRUE(in_sight(models));
    expect_tip_on(models, models->model()->index(row_of(models, long_model()), 0), long_model());
    ASSERT_NO_FATAL_FAILURE(choose_mode(PAGE_COLLISION));
    CColReportList* collision = collision_list();
    ASSERT_TRUE(studiotest::spin_until([&]() { return collision->isVisible() && row_of(collision, long_model()) >= 0; }))
        << collision->isVisible() << " " << collision->get_item_count() << " " << (collision->get_item_count() ? collision->get_binded_data(0)->captions[0] : "");
    EXPECT_TRUE(in_sight(collision));
    expect_tip_on(collision, collision->model()->index(row_of(collision, long_model()), 0), long_model());
  }
  {
    SCOPED_TRACE("a camera of 250 bytes, then a short name again");
    ASSERT_NO_FATAL_FAILURE(rename_in_properties(PAGE_CAMERA, cameras, "Camera01", long_camera()));
    EXPECT_TRUE(in_sight(cameras));
    expect_tip_on(cameras, cameras->model()->index(row_of(cameras, long_camera()), 0), long_camera());
    ASSERT_NO_FATAL_FAILURE(rename_in_properties(PAGE_CAMERA, cameras, long_camera(), "Camera02"));
    EXPECT_TRUE(in_sight(cameras));
    EXPECT_EQ(widths_of(cameras), short_camera_widths);
  }
  {
    SCOPED_TRACE("the scene of short names opened again");
    ASSERT_EQ(g_world->is_project_need_save(), 1);
    boxes.answer(platform::ui::Answer::No);  // its changes are not kept
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene});
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    ASSERT_NO_FATAL_FAILURE(ctrl_key(XK_o, Qt::Key_O));
    ASSERT_TRUE(studiotest::spin_until([&]() { return row_of(models, "box01") >= 0 && g_world->is_project_need_save() == 0; }));
    ASSERT_NO_FATAL_FAILURE(choose_mode(PAGE_MODEL));
    ASSERT_TRUE(studiotest::spin_until([models]() { return models->isVisible(); }));
    EXPECT_TRUE(in_sight(models));
    EXPECT_EQ(widths_of(models), short_widths);
  }
}

// 工具 › 批量更名 over the 240-byte model and the 250-byte camera (all
// chosen with Ctrl+A): 原始名称 and 新名称 side by side, every cell whole
// or shortened with its tip, as the template is typed; new names made
// short give the old names the room back.
TEST_F(ListColumns, RenamePreviewShowsOldAndNewNamesSideBySide) {
  const fs::path made = dir.path() / "made.lfd";
  {
    ASSERT_FALSE(write_scene(made, "").empty());
    CBaseWorld w;
    ASSERT_EQ(w.open_project(made.string()), 1);
    w.model_scene.models[0]->set_name(long_model().c_str());
    w.model_scene.models.pop_back();
    w.cam_scene.cams[0]->set_name(long_camera().c_str());
    w.cam_scene.cams.pop_back();
    ASSERT_EQ(w.save_project((dir.path() / "long.lfd").string(), nullptr), 1);
  }
  ASSERT_NO_FATAL_FAILURE(open((dir.path() / "long.lfd").string()));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  ASSERT_NO_FATAL_FAILURE(ctrl_key(XK_a, Qt::Key_A));
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->selection.size() == 2; })) << g_world->selection.size();
  const std::vector<std::string> old_names = {g_world->selection.get_list()[0]->get_name(),
                                              g_world->selection.get_list()[1]->get_name()};

  const bool seen = in_modal<CDlgRename>([]() { ASSERT_TRUE(g_mainframe->OnCommand(ID_BATCH_RENAME)); }, [&](CDlgRename* dlg) {
    auto* list = dlg->findChild<QTreeView*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_LIST));
    auto* tmpl = dlg->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_TEMPLATE));
    ASSERT_TRUE(list && tmpl);
    ASSERT_TRUE(lftest::wait_for_server_size(dlg));
    EXPECT_TRUE(in_sight(list));
    for (int row = 0; row < 2; ++row) {
      SCOPED_TRACE(row);
      expect_tip_on(list, list->model()->index(row, 0), old_names[std::size_t(row)]);
      expect_tip_on(list, list->model()->index(row, 1), old_names[std::size_t(row)] + "_00" + std::to_string(row));
    }
    // Side by side: each column has a share of the room.
    EXPECT_GE(list->columnWidth(0), list->viewport()->width() / 3);
    EXPECT_GE(list->columnWidth(1), list->viewport()->width() / 3);

    // A key typed at the template's end: the new names follow, in sight.
    ASSERT_NO_FATAL_FAILURE(click_at(tmpl, tmpl->rect().center()));
    ASSERT_TRUE(studiotest::has_keyboard(tmpl));
    ASSERT_NO_FATAL_FAILURE(studiotest::type_key(XK_End, Qt::Key_End));
    ASSERT_NO_FATAL_FAILURE(studiotest::type_key(XK_x, Qt::Key_X));
    ASSERT_EQ(tmpl->text().toStdString(), "*_###x");
    EXPECT_EQ(lftest::tip_text(list->model()->index(1, 1).data(Qt::ToolTipRole).toString()).toStdString(),
              old_names[1] + "_001x");
    EXPECT_TRUE(in_sight(list));

    // New names of a few letters: the old names take the room they leave.
    const int shared = list->columnWidth(0);
    ASSERT_NO_FATAL_FAILURE(ctrl_key(XK_a, Qt::Key_A));
    ASSERT_NO_FATAL_FAILURE(type_hash());
    ASSERT_EQ(tmpl->text().toStdString(), "#");
    EXPECT_EQ(list->model()->index(1, 1).data().toString().toStdString(), "1");
    EXPECT_TRUE(in_sight(list));
    EXPECT_GT(list->columnWidth(0), shared);
    EXPECT_TRUE(list->model()->index(1, 1).data(Qt::ToolTipRole).isNull()) << "a whole name needs no tip";
    auto* cancel = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_2"));
    ASSERT_NO_FATAL_FAILURE(click_at(cancel, cancel->rect().center()));
    ASSERT_TRUE(studiotest::spin_until([dlg]() { return !dlg->isVisible(); }));
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(g_world->selection.get_list()[0]->get_name(), old_names[0]);
}

// The sound list (工具 › 声音列表) with a sound of a 240-byte name (and
// ".wav") in a folder of a long name: its four columns in sight.
TEST_F(ListColumns, SoundListKeepsEveryColumnInSight) {
  const fs::path folder = dir.path() / lftest::name_of_bytes("Sounds_of_the_old_harbour_", 200);
  const std::string file = lftest::name_of_bytes("港口的钟声与海浪", 240, ".wav");
  fs::create_directories(folder);
  const std::string sound = lftest::write_wav(folder / file, 800);
  ASSERT_NO_FATAL_FAILURE(open(write_scene(dir.path() / "sounds.lfd", sound)));
  const bool seen = in_modal<CDlgTapeLib>([]() { ASSERT_TRUE(g_mainframe->OnCommand(ID_SOUND_LIBRARY)); }, [&](CDlgTapeLib* dlg) {
    ASSERT_TRUE(lftest::wait_for_server_size(dlg));
    CMusicListCtrl* list = dlg->GetList();
    ASSERT_EQ(list->get_item_count(), 1);
    EXPECT_TRUE(in_sight(list));
    expect_tip_on(list, list->model()->index(0, 0), file);
    EXPECT_TRUE(lftest::fits_screen_width(dlg));
  });
  EXPECT_TRUE(seen);
}

// ---------------------------------------------------------------- camera names

// "Camera01" renamed "飞行镜头" in 属性's 名称, the name of the other
// camera: refused as making a camera refuses it, the field shows the name
// the camera keeps, and nothing of the scene changes. 批量更名 of both
// cameras to one name is refused the same way and stays open; numbered
// names are taken. Copies of the two are named after them, each its own.
TEST_F(ListColumns, ACameraIsNeverGivenTheNameOfAnother) {
  ASSERT_NO_FATAL_FAILURE(open(write_scene(dir.path() / "cams.lfd", "")));
  ASSERT_EQ(g_world->is_project_need_save(), 0);
  ASSERT_NO_FATAL_FAILURE(choose_mode(PAGE_CAMERA));
  CReportList* cameras = camera_list();
  ASSERT_TRUE(studiotest::spin_until([cameras]() { return cameras->isVisible() && cameras->get_item_count() == 2; }));
  const auto camera_names = []() {
    std::vector<std::string> out;
    for (const auto& c : g_world->cam_scene.cams) out.push_back(c->get_name());
    return out;
  };
  const std::vector<std::string> names = {"Camera01", "飞行镜头"};
  const std::string refusal = "已有相机名为“飞行镜头”，请换一个名称！";

  ASSERT_NO_FATAL_FAILURE(pick_row(cameras, row_of(cameras, "Camera01")));
  ASSERT_NO_FATAL_FAILURE(click_tab(g_mainframe->GetMainBar()->GetTabCtrl(), TAB_PROP));
  QLineEdit* field = name_field();
  ASSERT_TRUE(field && studiotest::spin_until([&]() { return field->isVisible() && field->text() == "Camera01"; }));
  ASSERT_NO_FATAL_FAILURE(give_name(field, "飞行镜头"));
  ASSERT_TRUE(studiotest::spin_until([&]() { return boxes.count() > 0; }));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{refusal});
  EXPECT_EQ(field->text().toStdString(), "Camera01");
  EXPECT_EQ(camera_names(), names);
  EXPECT_EQ(g_world->is_project_need_save(), 0);
  // The lists name each camera once.
  ASSERT_NO_FATAL_FAILURE(choose_mode(PAGE_CAMERA));
  ASSERT_TRUE(studiotest::spin_until([cameras]() { return cameras->isVisible(); }));
  EXPECT_EQ(row_of(cameras, "Camera01"), 0);
  EXPECT_EQ(row_of(cameras, "飞行镜头"), 1);

  // Both chosen, and one name given to both in 批量更名.
  boxes.clear();
  ASSERT_NO_FATAL_FAILURE(pick_row(cameras, 0));
  ASSERT_NO_FATAL_FAILURE(pick_row(cameras, 1, true));
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->selection.size() == 2; }));
  const bool seen = in_modal<CDlgRename>([]() { ASSERT_TRUE(g_mainframe->OnCommand(ID_BATCH_RENAME)); }, [&](CDlgRename* dlg) {
    auto* tmpl = dlg->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_TEMPLATE));
    auto* ok = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_1"));
    ASSERT_TRUE(tmpl && ok);
    ASSERT_TRUE(lftest::wait_for_server_size(dlg));
    ASSERT_NO_FATAL_FAILURE(click_at(tmpl, tmpl->rect().center()));
    ASSERT_TRUE(studiotest::has_keyboard(tmpl));
    ASSERT_NO_FATAL_FAILURE(ctrl_key(XK_a, Qt::Key_A));
    for (const auto& [sym, key] : {std::pair{XK_c, Qt::Key_C}, {XK_a, Qt::Key_A}, {XK_m, Qt::Key_M}})
      ASSERT_NO_FATAL_FAILURE(studiotest::type_key(sym, key));
    ASSERT_EQ(tmpl->text().toStdString(), "cam");
    ASSERT_NO_FATAL_FAILURE(click_at(ok, ok->rect().center()));
    ASSERT_TRUE(studiotest::spin_until([&]() { return boxes.count() > 0; }));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"已有相机名为“cam”，请换一个名称！"});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(camera_names(), names);
    // Numbered, each its own.
    ASSERT_NO_FATAL_FAILURE(click_at(tmpl, tmpl->rect().center()));
    ASSERT_NO_FATAL_FAILURE(studiotest::type_key(XK_End, Qt::Key_End));
    ASSERT_NO_FATAL_FAILURE(type_hash());
    ASSERT_EQ(tmpl->text().toStdString(), "cam#");
    ASSERT_NO_FATAL_FAILURE(click_at(ok, ok->rect().center()));
    ASSERT_TRUE(studiotest::spin_until([dlg]() { return !dlg->isVisible(); }));
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.texts());
  EXPECT_EQ(camera_names(), (std::vector<std::string>{"cam0", "cam1"}));
  EXPECT_EQ(g_world->is_project_need_save(), 1);

  // Copied (编辑 › 复制, the copy dialog's OK clicked): each copy a name of
  // its own.
  ASSERT_EQ(g_world->selection.size(), 2u);
  const bool copied = in_modal<CDlgCopy>([]() { ASSERT_TRUE(g_mainframe->OnCommand(ID_CLONE_SELECTION)); },
                                         [&](CDlgCopy* dlg) {
                                           auto* ok = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_1"));
                                           ASSERT_NE(ok, nullptr);
                                           ASSERT_TRUE(lftest::wait_for_server_size(dlg));
                                           ASSERT_NO_FATAL_FAILURE(click_at(ok, ok->rect().center()));
                                           ASSERT_TRUE(studiotest::spin_until([dlg]() { return !dlg->isVisible(); }));
                                         });
  EXPECT_TRUE(copied);
  EXPECT_EQ(camera_names(), (std::vector<std::string>{"cam0", "cam1", "cam2", "cam3"}));
}

}  // namespace
