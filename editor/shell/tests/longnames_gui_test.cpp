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
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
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
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/limitnames.h"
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

// ---------------------------------------------------------------- saves of the longest names

// A picture of one colour, for the scenes' textures.
std::string write_picture(const fs::path& file) {
  fs::create_directories(file.parent_path());
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(qRgb(200, 40, 40));
  return img.save(QString::fromStdString(file.string())) ? file.string() : std::string();
}

// The scene of the box "box01" and the model "wall" that shows the picture,
// written as the file `scene` with its side files.
std::string save_textured_scene(const std::string& scene, const std::string& picture) {
  CBaseWorld w;
  studiotest::add_box(w, "box01", VEC(10, 10, 10), VEC(0, 10, 0));
  studiotest::add_box(w, "wall", VEC(10, 10, 1), VEC(0, 10, 20));
  ITexture* t = w.model_scene.models.back()->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
  t->enable_texture(1);
  t->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
  return w.save_project(scene, nullptr) == 1 ? scene : std::string();
}

// The picture file the model "wall" of a scene shows, as the scene read back
// gives it; "" when the scene cannot be read or has no such model.
std::string wall_picture(const std::string& scene) {
  CBaseWorld w;
  if (!w.open_project(scene)) return {};
  for (const auto& m : w.model_scene.models)
    if (m->get_name() == "wall")
      return m->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename();
  return {};
}

// Keys typed together on the X server's keyboard into the focused window,
// as a hand types them.
void type_keys(unsigned long modifier, unsigned long key) {
  ASSERT_TRUE(lftest::type_keys(modifier, key)) << "the key did not come";
}

// Scenes named as long as the system allows while their side files still
// fit (252 bytes with ".lfd"), and as in the user's report (80 Chinese
// characters): Ctrl+S saves in place, 备份... and 另存为 with the textures
// collected put the copies and their texture folders beside them, and the
// copies read back with their pictures; nothing else is left in the folder.
TEST_F(LongNames, ScenesOfTheLongestNamesSaveInPlaceAndAsCollectedCopies) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const fs::path folder = dir.path() / "长名";
  fs::create_directories(folder);
  const std::string picture = write_picture(dir.path() / "pictures" / "wall.png");
  ASSERT_FALSE(picture.empty());
  const std::string a = lftest::name_of_bytes("一个很长的场景名称用来试试窗口", 252, ".lfd");
  const std::string copy = lftest::name_of_bytes("Hall 大厅 #2 — a copy ", 252, ".lfd");
  const std::string b = lftest::name_of_bytes("另存为一个很长的场景名称", 244, ".lfd");
  auto stem = [](const std::string& name) { return name.substr(0, name.size() - 4); };
  const std::string scene = save_textured_scene((folder / a).string(), picture);
  ASSERT_FALSE(scene.empty());
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start({scene}));
  hide_splash();
  ASSERT_TRUE(focus(g_mainframe));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  const std::set<std::string> scene_files = {a, stem(a) + ".ini", stem(a) + ".script"};

  // Ctrl+S: in place.
  type_keys(XK_Control_L, XK_s);
  ASSERT_TRUE(studiotest::spin_until([&]() { return g_world->core->log->get_last_log_msg() == "Save OK, " + a; }))
      << g_world->core->log->get_last_log_msg();
  EXPECT_EQ(lftest::TempDir::names_in(folder), scene_files);

  // The textures collected beside the copy: a texture folder of a name that
  // fits holds the picture, and the copy read back shows it from there.
  std::set<std::string> expected = scene_files;
  auto expect_collected = [&](const std::string& name) {
    SCOPED_TRACE(name);
    const std::set<std::string> now = lftest::TempDir::names_in(folder);
    std::vector<std::string> added;
    std::set_difference(now.begin(), now.end(), expected.begin(), expected.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 4u) << ::testing::PrintToString(added);
    EXPECT_EQ(std::count(added.begin(), added.end(), name), 1);
    EXPECT_EQ(std::count(added.begin(), added.end(), stem(name) + ".ini"), 1);
    EXPECT_EQ(std::count(added.begin(), added.end(), stem(name) + ".script"), 1);
    std::string textures;
    for (const std::string& f : added)
      if (fs::is_directory(folder / f)) textures = f;
    ASSERT_FALSE(textures.empty()) << ::testing::PrintToString(added);
    EXPECT_LE(textures.size(), lftest::kNameLimit);
    EXPECT_EQ(textures.substr(textures.size() - 9), "_textures");
    EXPECT_EQ(textures.compare(0, 200, name, 0, 200), 0) << textures;
    EXPECT_EQ(lftest::TempDir::names_in(folder / textures), std::set<std::string>{"wall.png"});
    const std::string shown = wall_picture((folder / name).string());
    EXPECT_EQ(fs::path(shown), folder / textures / "wall.png");
    EXPECT_EQ(lftest::TempDir::read(shown), lftest::TempDir::read(picture));
    expected.insert(added.begin(), added.end());
  };

  // 备份...: a copy with its textures; the open scene stays what it was.
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({(folder / copy).string()});
    ASSERT_TRUE(g_mainframe->OnCommand(ID_FILE_BACKUP));
    expect_collected(copy);
    EXPECT_EQ(g_world->get_project_filename(), scene);
  }
  // 另存为, the textures collected: the editor holds the new scene, read
  // back with its textures from their new folder.
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({(folder / b).string()});
    studiotest::answer_save_as(true);
    ASSERT_TRUE(g_mainframe->OnCommand(ID_FILE_SAVE_AS));
    expect_collected(b);
    ASSERT_EQ(g_world->get_project_filename(), (folder / b).string());
    std::string open_picture;
    for (const auto& m : g_world->model_scene.models)
      if (m->get_name() == "wall")
        open_picture = m->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename();
    EXPECT_EQ(fs::path(open_picture).parent_path(), fs::path(wall_picture((folder / b).string())).parent_path());
  }
  // A change (every model chosen and deleted), then Ctrl+S: in place. The
  // keys go to the main window once it has the keyboard back from the
  // dialogs (on a busy machine that comes later than their closing).
  ASSERT_TRUE(focus(g_mainframe));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  type_keys(XK_Control_L, XK_a);
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->selection.size() == 2; }));
  ASSERT_TRUE(lftest::type_key(XK_Delete));
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->model_scene.models.empty(); }));
  ASSERT_EQ(g_world->is_project_need_save(), 1);
  type_keys(XK_Control_L, XK_s);
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->is_project_need_save() == 0; }));
  {
    CBaseWorld back;
    ASSERT_EQ(back.open_project((folder / b).string()), 1);
    EXPECT_TRUE(back.model_scene.models.empty());
  }
  EXPECT_EQ(lftest::TempDir::names_in(folder), expected);
  EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.texts());
}

// Saves that cannot be made, said with their real reason: a scene whose
// name leaves no room for its ".script" side file (Ctrl+S on the scene
// opened from the command line), and a long name into a read-only folder
// (which is read-only, not too long). One box; nothing written; the status
// bar's message, whole or shortened, stands within the window at any font.
TEST_F(LongNames, ASaveThatCannotBeMadeSaysItsRealReason) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const fs::path folder = dir.path() / "长名";
  fs::create_directories(folder);
  const std::string name = lftest::name_of_bytes("一个很长的场景名称用来试试窗口", lftest::kNameLimit, ".lfd");
  const std::string stem = name.substr(0, name.size() - 4);
  // The scene as a user copied it here under its long name (it has no
  // ".script": that name cannot exist).
  const std::string made = studiotest::save_box_scene((folder / "box.lfd").string());
  ASSERT_FALSE(made.empty());
  fs::rename(made, folder / name);
  fs::rename(folder / "box.ini", folder / (stem + ".ini"));
  fs::remove(folder / "box.script");
  const std::string scene = (folder / name).string();
  const std::set<std::string> before = lftest::TempDir::names_in(folder);
  const std::string old_bytes = lftest::TempDir::read(scene);

  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start({scene}));
  hide_splash();
  ASSERT_EQ(g_world->get_project_filename(), scene);
  ASSERT_TRUE(focus(g_mainframe));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  type_keys(XK_Control_L, XK_s);
  ASSERT_TRUE(studiotest::spin_until([&]() { return boxes.count() > 0; })) << "Ctrl+S said nothing";
  const std::string note = " (" + stem + ".script: 文件名超过系统允许的 255 字节)";
  const std::string failure = "场景文件保存失败: " + scene + ", 写入文件失败" + note + "!\nSave Failed! " + scene + note;
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{failure});
  EXPECT_EQ(lftest::TempDir::names_in(folder), before);
  EXPECT_EQ(lftest::TempDir::read(scene), old_bytes);
  EXPECT_TRUE(lftest::fits_screen_width(g_mainframe, true));
  expect_message_at_hand("Save Failed! " + name + " (" + stem + ".script: 文件名超过系统允许的 255 字节)");

  owndisk::ThreadMounts mounts;
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  const fs::path locked_folder = dir.path() / "locked";
  fs::create_directories(locked_folder);
  owndisk::UnwritableFolder locked(mounts, locked_folder);
  ASSERT_FALSE(locked.reason().empty());
  // The user's 80 Chinese characters first: its message is also met with
  // the pointer.
  bool first = true;
  for (const std::string& long_name : {lftest::name_of_bytes("一个很长的场景名称用来试试窗口", 244, ".lfd"),
                                       lftest::name_of_bytes("Hall 大厅 #2 — ", 246, ".lfd"),
                                       lftest::name_of_bytes("Hall 大厅 #2 — ", 252, ".lfd")}) {
    SCOPED_TRACE(long_name);
    boxes.clear();
    lftest::FileDialogScript dialogs;
    dialogs.accept({(locked_folder / long_name).string()});
    studiotest::answer_save_as(false);
    EXPECT_EQ(g_mainframe->OnFileSaveAs(), 0);
    ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.texts());
    const std::string text = boxes.texts()[0];
    EXPECT_NE(text.find((locked_folder / long_name).string()), std::string::npos) << text;
    EXPECT_NE(text.find(long_name + ": " + locked.reason() + ")"), std::string::npos) << text;
    // The folder takes no new file: said first as any save that cannot write.
    EXPECT_EQ(text.rfind("场景文件保存失败: " + (locked_folder / long_name).string() + ", 写入文件失败 (" + long_name + ": " +
                             locked.reason() + ")!\nSave Failed!",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("too long"), std::string::npos) << text;
    EXPECT_TRUE(lftest::TempDir::names_in(locked_folder).empty());
    EXPECT_EQ(g_world->get_project_filename(), scene);
    const std::string message = g_mainframe->GetMessageBar()->GetPaneText(1);
    EXPECT_NE(message.find(locked.reason()), std::string::npos) << message;
    EXPECT_TRUE(lftest::fits_screen_width(g_mainframe, true));
    if (first) expect_message_at_hand(message);
    first = false;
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
