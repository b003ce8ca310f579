// Names and messages of any length in the main window. A scene of a long
// name (Latin, Chinese), opened from the command line and with 文件 › 打开,
// a build into a long-named folder, a save that fails in a read-only
// folder, and cameras of long names in 相机 › 定点相机 and in a view's
// camera list (C): the maximised window stays maximised and no wider than
// the screen, nor is its least width; the status bar's message, the
// recent files and the camera entries show each name whole or shortened
// with "…", the whole of it in a tool tip that, met with the pointer,
// stands within the screen; the bar is tall enough for its line at any
// font. Runs again at a 144 and a 168 DPI font on a 1280 x 1024 screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/makepakdlg.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/tests/saveasanswer.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lfcom/menufun.h"
#include "platform/ui/longnames.h"
#include "render/core/core.h"
#include "testsupport/namefit.h"
#include "testsupport/owndisk.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// A name as long as a user likes, cut to `chars` characters.
std::string name_of(const char* piece, int chars) {
  QString name;
  while (name.size() < chars) name += QString::fromUtf8(piece);
  return name.left(chars).trimmed().toStdString();
}
// 150 characters, and a Chinese name as long as a file's name may be
// (80 characters take 240 of its 255 bytes).
std::string latin_name() { return name_of("A scene a user named with everything about it ", 150); }
std::string latin_folder() { return name_of("Output_folder_of_a_build_without_any_spaces_", 150); }
std::string chinese_name() { return name_of("一个很长的场景名称用来试试窗口的宽度", 80); }

QString q(const std::string& s) { return QString::fromStdString(s); }

class LongNames : public studiotest::EditorTest {
 protected:
  // A copy of the demo under the name: its pictures, in a folder named
  // after the demo, are missing, and each says so in the status bar with
  // its path, which holds the name.
  std::string demo_named(const std::string& folder, const std::string& name) {
    const std::string demo = studiotest::copy_of_demo(dir.path() / folder);
    const fs::path scene = dir.path() / folder / (name + ".lfd");
    fs::rename(demo, scene);
    return scene.string();
  }

  static platform::ui::NameLabel* message_pane() {
    return g_mainframe->GetMessageBar()->findChild<platform::ui::NameLabel*>(QStringLiteral("status_message"));
  }

  // The status bar's message, whole or shortened, its whole text at hand:
  // in the pane's tool tip, met with the pointer within the screen, and in
  // the log bar; the bar tall enough for its line.
  static void expect_message_at_hand(const std::string& message) {
    platform::ui::NameLabel* pane = message_pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->name().toStdString(), message);
    EXPECT_TRUE(lftest::shows_name(pane, q(message)));
    if (pane->shortened()) {
      const lftest::ShownTip tip = lftest::hover_tip(pane, pane->rect().center());
      EXPECT_EQ(tip.text.toStdString(), message);
      EXPECT_TRUE(lftest::tip_fits_screen(tip));
    }
    bool logged = false;
    for (const CLogItem* item : g_world->core->log->get_logs()) logged = logged || item->get_text() == message;
    EXPECT_TRUE(logged) << "the log bar does not hold \"" << message << "\"";
  }

  // A menu of the menu bar, opened as a user opens it: its title clicked.
  static QMenu* open_bar_menu(int index) {
    QMenu* menu = g_mainframe->GetMainMenuPopup(index);
    QMenuBar* bar = g_mainframe->menuBar();
    if (!menu || !bar) return nullptr;
    const QRect title = bar->actionGeometry(menu->menuAction());
    if (!lftest::move_pointer(bar->window()->winId(), bar->mapTo(bar->window(), title.center()).x(),
                              bar->mapTo(bar->window(), title.center()).y()) ||
        !lftest::click_pointer())
      return nullptr;
    return lftest::wait_until([menu]() { return menu->isVisible(); }) ? menu : nullptr;
  }
  static void close_menus() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // The entry shows the name whole or shortened, and the pointer resting
  // on it brings the whole name in a tip within the screen.
  static void expect_entry(QMenu* menu, QAction* entry, const std::string& name) {
    ASSERT_NE(entry, nullptr) << name;
    const QRect room = menu->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(menu->geometry()))
        << "the menu at " << menu->x() << "," << menu->y() << " " << menu->width() << "x" << menu->height()
        << " leaves the screen's " << room.width() << "x" << room.height();
    EXPECT_TRUE(lftest::shows_name(menu, entry, q(name)));
    const QString caption = entry->text();
    if (caption.contains(QStringLiteral("…"))) {
      const lftest::ShownTip tip = lftest::hover_tip(menu, menu->actionGeometry(entry).center());
      EXPECT_EQ(tip.text.toStdString(), name);
      EXPECT_TRUE(lftest::tip_fits_screen(tip));
    }
  }
};

// A scene of a long name opened: the status bar says each missing picture
// by its path, the title and the recent files name the scene.
TEST_F(LongNames, ALongNamedSceneKeepsTheWindowOnTheScreen) {
  struct Case {
    const char* what;
    std::string name;
    bool from_dialog;
  } cases[] = {
      {"a Latin name, from the command line", latin_name(), false},
      {"a Chinese name, through 文件 › 打开", chinese_name(), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string scene = demo_named("scenes" + std::to_string(n++), c.name);
    lftest::MessageBoxRecorder boxes;
    if (c.from_dialog) {
      ASSERT_TRUE(start());
      lftest::FileDialogScript dialogs;
      dialogs.accept({scene});
      ASSERT_TRUE(g_mainframe->OnCommand(ID_FILE_OPEN));
    } else {
      ASSERT_TRUE(start({scene}));
    }
    hide_splash();
    ASSERT_EQ(g_world->get_project_filename(), scene);
    EXPECT_TRUE(lftest::fits_screen_width(g_mainframe, true));

    const std::string message = g_mainframe->GetMessageBar()->GetPaneText(1);
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    expect_message_at_hand(message);

    // The title names the scene's path, shortened in its middle to what a
    // title bar on the screen has room for: the file's type stays in view.
    const QString title = g_mainframe->windowTitle();
    const qsizetype open = title.indexOf(QStringLiteral("[ "));
    ASSERT_GE(open, 0) << title.toStdString();
    ASSERT_TRUE(title.endsWith(QStringLiteral(" ]"))) << title.toStdString();
    const QString path = title.mid(open + 2, title.size() - open - 4);
    EXPECT_TRUE(lftest::is_name_or_shortened(path, q(scene))) << title.toStdString();
    EXPECT_TRUE(path.startsWith(q(dir.path().string().substr(0, 4))) && path.endsWith(QStringLiteral(".lfd")))
        << title.toStdString();
    EXPECT_LE(QFontMetrics(g_mainframe->font()).horizontalAdvance(title),
              g_mainframe->screen()->availableGeometry().width());

    QMenu* file = open_bar_menu(0);
    ASSERT_NE(file, nullptr);
    expect_entry(file, menufun::find_command(file, ID_FILE_MRU_FIRST), scene);
    close_menus();
    finish();
  }
}

// Messages that quote a long name: a build's success in a long-named
// folder, a save of a long-named scene that fails in a read-only folder
// (at the largest font, the window would leave its maximised state).
TEST_F(LongNames, AMessageOfAnyLengthLeavesTheWindowAsItWas) {
  const std::string scene = studiotest::save_box_scene((dir.path() / "box.lfd").string());
  ASSERT_FALSE(scene.empty());
  ASSERT_TRUE(start({scene}));
  hide_splash();
  ASSERT_TRUE(lftest::fits_screen_width(g_mainframe, true));

  {
    SCOPED_TRACE("a build into a long-named folder");
    const fs::path folder = dir.path() / latin_folder();
    fs::create_directories(folder);
    const std::string out = (folder / "hall.exe").string();
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);  // no test run now
    lftest::when_modal<CDlgMakePak>([out](CDlgMakePak* d) {
      d->GetEdit()->setText(q(out));
      d->accept();
    });
    ASSERT_TRUE(g_mainframe->OnCommand(ID_MAKE_STANDALONE_EXE));
    ASSERT_TRUE(fs::exists(out)) << ::testing::PrintToString(boxes.texts());
    const std::string message = "Build EXE Ok! " + out;
    EXPECT_EQ(g_mainframe->GetMessageBar()->GetPaneText(1), message);
    EXPECT_TRUE(lftest::fits_screen_width(g_mainframe, true));
    expect_message_at_hand(message);
  }

  {
    SCOPED_TRACE("a save into a read-only folder");
    owndisk::ThreadMounts mounts;
    if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
    const fs::path folder = dir.path() / "locked";
    fs::create_directories(folder);
    owndisk::UnwritableFolder locked(mounts, folder);
    lftest::FileDialogScript dialogs;
    dialogs.accept({(folder / (latin_name() + ".lfd")).string()});
    studiotest::answer_save_as(false);
    lftest::MessageBoxRecorder boxes;
    EXPECT_EQ(g_mainframe->OnFileSaveAs(), 0);
    ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.texts());
    const std::string message = g_mainframe->GetMessageBar()->GetPaneText(1);
    EXPECT_EQ(message.rfind("Save Failed!", 0), 0u) << message;
    EXPECT_NE(message.find(latin_name()), std::string::npos) << message;
    EXPECT_TRUE(lftest::fits_screen_width(g_mainframe, true));
    expect_message_at_hand(message);
  }
}

// Cameras of long names: 相机 › 定点相机 opens within the screen beside its
// menu, and so does the list C brings up in a view.
TEST_F(LongNames, CameraListsShortenLongNamesWithinTheScreen) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const std::vector<std::string> names = {latin_name(), chinese_name(), "Camera01"};
  const std::string scene = (dir.path() / "cams.lfd").string();
  {
    CBaseWorld file;
    for (const std::string& name : names) file.cam_scene.cams.push_back(ICamObj::create_simple(&file, name, CCamera()));
    ASSERT_EQ(file.save_project(scene, nullptr), 1);
  }
  ASSERT_TRUE(start({scene}));
  hide_splash();

  QMenu* camera = open_bar_menu(4);
  ASSERT_NE(camera, nullptr);
  QAction* fixed_entry = nullptr;
  for (QAction* a : camera->actions())
    if (a->menu() && a->text() == QStringLiteral("定点相机")) fixed_entry = a;
  ASSERT_NE(fixed_entry, nullptr);
  camera->setActiveAction(fixed_entry);
  QTest::keyClick(camera, Qt::Key_Right);
  QMenu* fixed = fixed_entry->menu();
  ASSERT_TRUE(lftest::wait_until([fixed]() { return fixed->isVisible(); }));
  // Beside its menu (over its frame at most), not over its entries.
  EXPECT_LE((fixed->geometry() & camera->geometry()).width(), camera->width() / 10)
      << fixed->geometry().x() << " " << camera->geometry().x() << "+" << camera->width();
  ASSERT_EQ(fixed->actions().size(), static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    expect_entry(fixed, fixed->actions().at(static_cast<int>(i)), names[i]);
  }
  close_menus();

  // C in the view, typed on the keyboard: the list of cameras at the pointer.
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(focus(view));
  ASSERT_TRUE(studiotest::has_keyboard(view));
  bool seen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&]() {
    auto* list = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!list || !list->isVisible()) return;
    watch.stop();
    seen = true;
    std::vector<QAction*> entries;
    for (QAction* a : list->actions())
      if (a->isCheckable()) entries.push_back(a);
    EXPECT_EQ(entries.size(), names.size());
    for (std::size_t i = 0; i < names.size() && i < entries.size(); ++i) {
      SCOPED_TRACE(names[i]);
      expect_entry(list, entries[i], names[i]);
    }
    list->close();
  });
  watch.start(10);
  { lftest::HeldKey c(XK_c); }
  EXPECT_TRUE(studiotest::spin_until([&]() { return seen && !QApplication::activePopupWidget(); }));
  EXPECT_TRUE(seen) << "C did not bring up the camera list";
}

}  // namespace
