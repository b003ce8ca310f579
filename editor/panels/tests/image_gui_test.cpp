/*
 * Tests the image browser, the image viewer and the list of external image editors by driving the
 * real dialogs on files written to a temporary folder. Calls that block on a modal dialog are
 * steered by a callback queued beforehand with when_shown; other dialogs are built directly and
 * their controls found by id. File dialogs, colour picks, message boxes and menus are answered by
 * scripts or handlers. Several settings live in globals or statics, such as the last folder, the
 * viewer tab and its background, so tests set them before use or put them back afterwards.
 */
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/ini/inifile.h"
#include "core/log/log.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/image/texdiskprop.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/texture/imagefiles.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/dragbar.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/imgstatic.h"
#include "outside/lfui/shelltree.h"
#include "platform/imageio/imageio.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "testsupport/colorpickscript.h"
#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A one-colour 24-bit bitmap as file bytes. Its size is easy to work out when the row length is a
// multiple of four: 54 header bytes plus w * h * 3.
std::string bmp_bytes(int w, int h) {
  std::vector<std::uint32_t> px(std::size_t(w) * h, 0xFF336699u);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(bytes.begin(), bytes.end());
}

// Runs fn on the first visible dialog of that name once it is shown.
void when_shown(const QString& name, std::function<void(QDialog*)> fn) {
  // Queue this before the call that opens the dialog, since that call blocks. The timer then fires
  // in the dialog's event loop, and while no visible dialog has the name it queues itself again.
  // Both captures are copies, because the caller's arguments may be gone by then.
  QTimer::singleShot(0, [name, fn]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return fn(d);
    when_shown(name, fn);
  });
}

// Looks a control up by its object name, "ctl_" and the id; null when there is none of type T
// below dlg.
template <class T>
T* ctl(QWidget* dlg, int id) {
  return dlg->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}

// ---- image browser ----

TEST(ImageBrowserLayout, SplitAndDragRatio) {
  // A margin of 4 on each side leaves 808 of the 816 wide. 808 * 0.3 + 4 is 246.4, so the list
  // starts at 246, and the 6 pixels before it are the drag bar's gap, which puts the split at 240.
  // The list ends at 812, 4 short of the width.
  const ImgBrowserLayout l = CalcImgBrowserLayout(QRect(0, 0, 816, 500), 0.3f);
  EXPECT_EQ(l.split, 240);
  EXPECT_EQ(l.list_left, 246);
  EXPECT_EQ(l.tree, QRect(4, 4, 236, 492));
  EXPECT_EQ(l.list, QRect(246, 36, 566, 460));
  EXPECT_EQ(l.buttons, QPoint(246, 4));
  // The drag distance is divided by 800, which is the width less 16, and added to the ratio: 100
  // gives 0.3 + 0.125. The result is kept within 0.2 and 0.8, so 1000 and -300 end at those
  // limits.
  struct Case {
    int d;
    float ratio;
  } cases[] = {{100, 0.425f}, {1000, 0.8f}, {-300, 0.2f}, {0, 0.3f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DragImgBrowserRatio(816, 0.3f, c.d), c.ratio) << c.d;
}

// Writes two bitmaps into one folder. The folder path ends in a slash because the browser reports
// its path that way.
class ImageBrowserTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // The last folder outlives a dialog, so it is cleared to keep one test's folder out of the
    // next.
    CDlgImgBrower::set_last_folder("");
    a = dir.write("pics/a.bmp", bmp_bytes(8, 8)).string();
    b = dir.write("pics/b.bmp", bmp_bytes(8, 8)).string();
    folder = (dir.path() / "pics").string() + "/";
  }
  std::string a, b, folder;
};

TEST_F(ImageBrowserTest, StartsAtAFileOrFolderAndRemembersTheLastFolder) {
  {
    CDlgImgBrower dlg(1, b);
    EXPECT_EQ(dlg.get_list()->get_cur_path(), folder);
    // Given a file, the browser opens its folder and selects it; b.bmp comes second, so its index
    // is 1.
    EXPECT_EQ(dlg.get_list()->get_selected_indices(), std::vector<int>{1});
    EXPECT_EQ(dlg.get_tree()->get_selected_folder(), folder);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "贴图浏览器 - " + folder);
    // The tree's own selection change during the navigation showed the folder once.
    EXPECT_EQ(dlg.get_list()->get_generation(), 1u);
  }
  {
    CDlgImgBrower dlg(1, folder);
    EXPECT_EQ(dlg.get_list()->get_item_count(), 2);
    // Given a folder, nothing is selected, which the list reports as -1.
    EXPECT_EQ(dlg.get_list()->get_first_sel_index(), -1);
  }
  {
    CDlgImgBrower dlg(1, "");  // the last folder of the run before
    EXPECT_EQ(dlg.get_list()->get_cur_path(), folder);
  }
  {
    // Neither the file nor its folder exists, so the browser falls back to the current directory.
    CDlgImgBrower dlg(1, (dir.path() / "gone" / "x.bmp").string());
    EXPECT_EQ(dlg.get_list()->get_cur_path(), filefun::get_cur_dir());
  }
}

// With 0 as the first argument the browser only shows pictures: OK is disabled, and a double click
// neither ends the dialog nor chooses a file.
TEST_F(ImageBrowserTest, BrowsingOnlyOffersNoChoice) {
  CDlgImgBrower dlg(0, a);
  EXPECT_FALSE(ctl<QPushButton>(&dlg, 1)->isEnabled());
  emit dlg.get_list()->item_double_clicked(0);
  EXPECT_EQ(dlg.result(), 0);
  EXPECT_EQ(dlg.get_chosen_file(), "");

  when_shown("dlg_144", [](QDialog* d) { ctl<QPushButton>(d, 2)->click(); });
  EXPECT_EQ(PopImageBrowser(0, a.c_str()), "");
}

TEST_F(ImageBrowserTest, OkTakesTheSelectedFileOnlyWhenThereIsOne) {
  CDlgImgBrower dlg(1, folder);
  dlg.show();
  dlg.OnOK();
  EXPECT_TRUE(dlg.isVisible());  // nothing selected: stays open
  // Row 1 is b.bmp, the file OK must then return.
  dlg.get_list()->select_item(1, 0);
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.get_chosen_file(), b);
  // The loader thread must have ended by the time the dialog has been accepted.
  EXPECT_FALSE(dlg.get_list()->is_thread_running());

  // Through the function, by a double click on a thumbnail.
  when_shown("dlg_144", [](QDialog* d) {
    auto* list = ctl<CImageListCtrl>(d, 1047);
    list->select_item(0, 0);
    emit list->item_double_clicked(0);
  });
  EXPECT_EQ(PopImageBrowser(1, folder.c_str()), a);
}

TEST_F(ImageBrowserTest, DragBarMovesTheSplitWithinItsLimits) {
  CDlgImgBrower dlg(1, folder);
  dlg.resize(816, 500);
  dlg.show();
  // The numbers below hold for a width of 816, so the test stops if the window did not get that
  // size.
  ASSERT_EQ(dlg.width(), 816);
  // QRect::right() is the last pixel inside, hence the + 1 to reach the split.
  EXPECT_EQ(dlg.get_tree()->geometry().right() + 1, 240);
  CDragBar* bar = dlg.get_drag_bar();
  // Pressed at 242 and moved to 342, a drag of 100, which takes the ratio from 0.3 to 0.425. The
  // list then starts at 808 * 0.425 + 4, cut to 347.
  bar->on_lbut_down(QPoint(242, 100));
  bar->on_mouse_move(QPoint(342, 100));
  EXPECT_FLOAT_EQ(dlg.get_ratio(), 0.425f);
  EXPECT_EQ(dlg.get_list()->geometry().left(), int(808 * 0.425f + 4));
  // Far beyond the window the ratio stops at 0.8, and letting go there keeps it.
  bar->on_mouse_move(QPoint(2000, 100));
  bar->on_lbut_up(QPoint(2000, 100));
  EXPECT_FLOAT_EQ(dlg.get_ratio(), 0.8f);
}

TEST_F(ImageBrowserTest, ClosingWhileTheLoaderIsHeldEndsCleanly) {
  // Atomic because the loader thread counts it up while the test's thread reads it.
  std::atomic<int> entered{0};
  // The hook holds the loader inside a decode until it is told to stop. The dialog is thus closed
  // at the worst moment, and the test hangs or fails if closing does not stop the loader.
  CImageListCtrl::set_decode_hook([&](const std::string&, const std::function<void()>& wait_for_stop) {
    ++entered;
    wait_for_stop();
  });
  when_shown("dlg_144", [&](QDialog* d) {
    if (!lftest::wait_until([&]() { return entered > 0; })) ADD_FAILURE() << "the loader never started";
    d->reject();
  });
  EXPECT_EQ(PopImageBrowser(1, folder.c_str()), "");
  // The hook is shared by all lists and refers to a local of this test, so it must be gone before
  // the test returns.
  CImageListCtrl::set_decode_hook(nullptr);
}

// ---- image viewer ----

class ImageViewerTest : public lftest::TempEnvTest {
 protected:
  // The viewer keeps its tab in a global between runs, so each test starts from the first page.
  void SetUp() override { g_img_viewer_tab = 0; }
  // A label of the file page (the video-memory page uses the same ids).
  static std::string label(QWidget* dlg, int id) {
    return ctl<QLabel>(dlg->findChild<QWidget*>("dlg_350"), id)->text().toStdString();
  }
};

TEST_F(ImageViewerTest, FilePageOfABitmapAndOfAMissingFile) {
  const std::string bmp = dir.write("v/a.BMP", bmp_bytes(256, 128)).string();
  // 54 header bytes and 256 * 128 * 3 = 98304 of pixels make 98358. Divided by a million this is
  // the 0.098 M expected below.
  ASSERT_EQ(fs::file_size(bmp), 98358u);
  {
    CDlgImgViewer dlg(bmp);
    EXPECT_EQ(label(&dlg, 3189), "Img Type:  BMP");
    EXPECT_EQ(label(&dlg, 3190), "File Size: 0.098 M");
    EXPECT_EQ(label(&dlg, 1038), "Img Size: 256 x 128");
    EXPECT_EQ(dlg.get_image_control()->get_message_text(), "");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Image Viewer - " + bmp);
  }
  CDlgImgViewer missing((dir.path() / "v" / "none.bmp").string());
  EXPECT_EQ(label(&missing, 3190), "File Size: Unknown");
  EXPECT_EQ(label(&missing, 1038), "Img Size: Unknown");
  EXPECT_EQ(missing.get_image_control()->get_message_text(), "文件未找到!");
}

// The file, the tab and the channel mode together decide the message. In mode 1 a missing file
// reports the lack of an alpha channel and not that it was not found.
TEST_F(ImageViewerTest, MessagesByTabAndChannel) {
  const std::string bmp = dir.write("v/a.bmp", bmp_bytes(16, 16)).string();
  const std::string bad = dir.write("v/bad.png", "not a png").string();
  const std::string gone = (dir.path() / "v" / "gone.png").string();
  struct Case {
    std::string file;
    int tab, mode;
    std::string text;
  } cases[] = {
      {bad, 0, 0, "文件读取失败!"},     {gone, 0, 0, "文件未找到!"},
      {gone, 0, 1, "该图片不含Alpha通道!"}, {bmp, 0, 2, ""},
      {bmp, 0, 1, "该图片不含Alpha通道!"},  {bmp, 1, 0, "该图片未加载至显存!"},
  };
  for (const Case& c : cases) {
    // Set before the dialog is made, so that it opens on the tab of the case.
    g_img_viewer_tab = c.tab;
    CDlgImgViewer dlg(c.file);
    dlg.SetChannelMode(c.mode);
    EXPECT_EQ(dlg.get_image_control()->get_message_text(), c.text) << c.file << " " << c.tab << c.mode;
    if (c.tab == 1) {
      // A file no texture holds: no picture and the format page disabled.
      EXPECT_EQ(dlg.get_image_control()->is_bmp_valid(), 0);
      EXPECT_FALSE(dlg.findChild<QWidget*>("dlg_210")->isEnabled());
    }
  }
}

TEST_F(ImageViewerTest, ScaleReadOutFollowsTheZoomAndReloadsKeepTheView) {
  const std::string bmp = dir.write("v/a.bmp", bmp_bytes(64, 64)).string();
  CDlgImgViewer dlg(bmp);
  auto* scale = ctl<QLineEdit>(&dlg, 1037);
  EXPECT_EQ(scale->text().toStdString(), "Scale:100%");  // the first picture at 1:1
  // 0.125 is 12.5 percent and must read 13, so a half is rounded up. The read-out and the static
  // function have to agree on each zoom.
  for (auto [zoom, text] : {std::pair{0.125f, "Scale:13%"}, {2.5f, "Scale:250%"}, {1.0f, "Scale:100%"}}) {
    dlg.get_image_control()->set_zoom(zoom);
    EXPECT_EQ(scale->text().toStdString(), text);
    EXPECT_EQ(CDlgImgViewer::scale_text(zoom), text);
  }
  dlg.get_image_control()->set_zoom(2.5f);
  // A reload must not go back to the 1:1 of the first picture; the zoom of 2.5 stays.
  RefreshImageViewer(&dlg);
  EXPECT_FLOAT_EQ(dlg.get_image_control()->get_zoom(), 2.5f);
  EXPECT_EQ(dlg.get_image_control()->is_bmp_valid(), 1);
}

TEST_F(ImageViewerTest, NewBackgroundReloadsOnlyTheBlendedPicture) {
  // Fully transparent: blended it is the background itself.
  QImage clear(4, 4, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const std::string png = (dir.path() / "clear.png").string();
  ASSERT_TRUE(clear.save(QString::fromStdString(png)));
  lftest::ColorPickScript picker;
  CDlgImgViewer::set_background_color(0x000000FFu);  // red (0x00BBGGRR)
  CDlgImgViewer dlg(png);
  // Drops the alpha byte. QImage gives 0xRRGGBB while the background is kept as 0x00BBGGRR, so red
  // and blue change places between the two.
  auto pixel = [&]() { return dlg.get_image_control()->get_bitmap().pixel(1, 1) & 0xFFFFFFu; };
  const QRgb colour_mode = pixel();
  picker.choose(0x0000FF00u);  // green
  ctl<QAbstractButton>(&dlg, 3191)->click();
  EXPECT_EQ(CDlgImgViewer::background_color(), 0x0000FF00u);
  EXPECT_EQ(pixel(), colour_mode);  // colour mode: not reloaded
  // Mode 2 blends the picture over the background, and from here on a new background must show at
  // once.
  dlg.SetChannelMode(2);
  EXPECT_EQ(pixel(), 0x00FF00u);
  picker.choose(0x00FF0000u);  // blue
  ctl<QAbstractButton>(&dlg, 3191)->click();
  // 0x00FF0000 is blue in the background's byte order and 0x0000FF in the image's.
  EXPECT_EQ(pixel(), 0x0000FFu);
  // A cancelled pick keeps the blue chosen before.
  picker.cancel();
  ctl<QAbstractButton>(&dlg, 3191)->click();
  EXPECT_EQ(CDlgImgViewer::background_color(), 0x00FF0000u);
  // The background is shared by all viewers, so it is set to a neutral value for the tests that
  // follow.
  CDlgImgViewer::set_background_color(0x80808080u);
}

// Button 3322 belongs to plain pictures and 3323 to animated ones (atx); just one of them is
// enabled for each kind.
TEST_F(ImageViewerTest, EditorButtonsByFileKind) {
  const std::string bmp = dir.write("v/a.bmp", bmp_bytes(8, 8)).string();
  const std::string atx = dir.write("v/b.atx", "[LFD_ATX_SETTING]\nver=1\nfile_count=1\nfile0=a.bmp\ntime0=10\n").string();
  CDlgImgViewer plain(bmp);
  EXPECT_TRUE(ctl<QPushButton>(&plain, 3322)->isEnabled());
  EXPECT_FALSE(ctl<QPushButton>(&plain, 3323)->isEnabled());
  CDlgImgViewer anim(atx);
  EXPECT_FALSE(ctl<QPushButton>(&anim, 3322)->isEnabled());
  EXPECT_TRUE(ctl<QPushButton>(&anim, 3323)->isEnabled());
  EXPECT_EQ(CDlgTexDiskProp::type_text(atx), "Img Type:  atx(动画贴图)");
}

TEST_F(ImageViewerTest, RunKeepsTheTabAndIsReachableWhileItRuns) {
  const std::string bmp = dir.write("v/a.bmp", bmp_bytes(8, 8)).string();
  // -2 is neither a tab index nor Qt's -1 for no tab, so a callback that never ran cannot pass for
  // a result.
  int seen_tab = -2;
  bool reachable = false;
  auto close_after = [&](QDialog* d) {
    // Compared inside the running dialog, because the global pointer is null again once
    // PopImageViewer returns.
    reachable = g_img_viewer == d;
    seen_tab = d->findChild<QTabWidget*>("ctl_1190")->currentIndex();
    d->reject();
  };
  when_shown("dlg_160", close_after);
  // -1 opens the tab used last, which SetUp made 0. A tab number, as in the last run below,
  // overrides the remembered one.
  PopImageViewer(bmp, -1);
  EXPECT_EQ(seen_tab, 0);  // the first run
  EXPECT_TRUE(reachable);
  EXPECT_EQ(g_img_viewer, nullptr);

  when_shown("dlg_160", [&](QDialog* d) {
    // Leaves the second tab open on closing, and the next run with -1 must come back to it.
    d->findChild<QTabWidget*>("ctl_1190")->setCurrentIndex(1);
    d->reject();
  });
  PopImageViewer(bmp, -1);
  when_shown("dlg_160", close_after);
  PopImageViewer(bmp, -1);
  EXPECT_EQ(seen_tab, 1);  // kept from the run before
  when_shown("dlg_160", close_after);
  PopImageViewer(bmp, 0);
  EXPECT_EQ(seen_tab, 0);
}

// ---- external image editors ----

class ImageEditorTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // Setting the installation path returns the old one, which TearDown puts back. The path is
    // shared by the whole process.
    old_install_ = appinfo::set_install_path(dir.path().string() + "/");
    fs::create_directories(dir.path() / "SysDataE");
    // Stands in for showing the menu: it notes each command and text except separators, then
    // returns `choose` as if the user had picked it.
    old_exec_ = menufun::set_menu_exec_handler([this](QMenu* m, const QPoint&) {
      menu_texts.clear();
      for (QAction* a : m->actions())
        if (!a->isSeparator()) menu_texts.emplace_back(menufun::get_command(a), a->text().toStdString());
      return choose;
    });
    // A fake editor: writes its argument count and arguments, one a line.
    editor = dir.write("bin/fake editor",
                       "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.tmp\"\n"
                       "mv \"$0.tmp\" \"$0.out\"\n")
                 .string();
    // The script must be executable, or it could not be started as an editor.
    fs::permissions(editor, fs::perms::owner_all);
  }
  void TearDown() override {
    menufun::set_menu_exec_handler(old_exec_);
    appinfo::set_install_path(old_install_);
  }
  std::string ini() const { return appinfo::get_preset_ini(); }
  // The editor's recorded arguments once it has run.
  std::string recorded() {
    // The script writes to a temporary name and renames it at the end, so once this file exists it
    // is complete.
    const fs::path out = editor + ".out";
    if (!lftest::wait_until([&]() { return fs::exists(out); })) return "<not run>";
    std::string s = lftest::TempDir::read(out);
    // Removed so that the next call waits for a new run and does not read this one again.
    fs::remove(out);
    return s;
  }

  std::string editor;
  int choose = 0;
  std::vector<std::pair<int, std::string>> menu_texts;

 private:
  std::string old_install_;
  menufun::MenuExecHandler old_exec_;
};

TEST_F(ImageEditorTest, ImagePathArrivesAsOneArgumentAndNothingElseRuns) {
  // The name holds spaces, quotes, a semicolon and a command substitution. A shell that read it
  // would split it or run `touch pwned`; started directly, the editor sees one argument.
  const std::string image = (dir.path() / "my pics" / "a \"b\"; c $(touch pwned).bmp").string();
  inifile::save_str_list_to_ini(ini(), "img_editors", {editor});
  choose = ID_IMG_EDITOR_FIRST;
  PopImageEditorMenu(nullptr, image);
  // The first line is the argument count, so "1" shows that the path was not split.
  EXPECT_EQ(recorded(), "1\n" + image + "\n");

  // The texture menu's way, and an empty image path gives no argument.
  filefun::shell_open_file(editor, image, 3);
  EXPECT_EQ(recorded(), "1\n" + image + "\n");
  ASSERT_TRUE(StartImageEditor(editor, ""));
  EXPECT_EQ(recorded(), "0\n");
  // Without a parameter text the file still opens with the desktop.
  std::vector<std::string> opened;
  // Takes the place of the desktop's opener, so the path is recorded and no program starts.
  auto old = platform::process::set_open_handler([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  filefun::shell_open_file(image, "", 1);
  platform::process::set_open_handler(old);
  EXPECT_EQ(opened, std::vector<std::string>{image});
  // Looks for the file in both places where a command run from the path could have left it.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_FALSE(fs::exists(dir.path() / "my pics" / "pwned"));
}

TEST_F(ImageEditorTest, MenuOffersTheFirstTwentyThreeEditors) {
  // Empty list: one "None" item that does nothing.
  choose = ID_IMG_EDITOR_FIRST;
  // FIRST is chosen on purpose here: with an empty list that command belongs to the "None" item.
  PopImageEditorMenu(nullptr, "x.bmp");
  EXPECT_EQ(menu_texts, (std::vector<std::pair<int, std::string>>{{ID_IMG_EDITOR_FIRST, "None"},
                                                                   {ID_IMG_EDITOR_SETUP, "设置图象编辑器..."}}));
  // These are never started, so the paths need not exist.
  std::vector<std::string> list(23, "/nonexistent/editor");
  list.push_back(editor);  // the 24th
  inifile::save_str_list_to_ini(ini(), "img_editors", list);
  choose = 0;
  PopImageEditorMenu(nullptr, "x.bmp");
  // 23 editors and the setup item. The editor commands run from FIRST to FIRST + 22, so the 24th
  // program is not offered and its command is refused.
  ASSERT_EQ(menu_texts.size(), 24u);
  EXPECT_EQ(menu_texts[22].first, ID_IMG_EDITOR_FIRST + 22);
  EXPECT_EQ(menu_texts[23].first, ID_IMG_EDITOR_SETUP);
  EXPECT_FALSE(RunImageEditorCommand(ID_IMG_EDITOR_FIRST + 23, "x.bmp"));
}

TEST_F(ImageEditorTest, DialogAddsDeletesAndWritesOnlyOnOk) {
  inifile::save_str_list_to_ini(ini(), "img_editors", {"/usr/bin/gimp"});
  const std::string before = lftest::TempDir::read(ini());
  lftest::FileDialogScript files;
  lftest::MessageBoxRecorder boxes;
  {
    CDlgAssignImgEditor dlg;
    auto* box = ctl<QListWidget>(&dlg, 1046);
    ASSERT_EQ(box->count(), 1);
    files.accept({editor});
    ctl<QPushButton>(&dlg, 3323)->click();
    files.accept({editor});
    // A program already in the list is accepted again; the list does not remove duplicates.
    ctl<QPushButton>(&dlg, 3323)->click();  // the same program twice
    files.accept({"/opt/a\nb"});
    ctl<QPushButton>(&dlg, 3323)->click();  // refused
    files.cancel();
    ctl<QPushButton>(&dlg, 3323)->click();
    // The one box is for the path with a line break; cancelling the file dialog shows none.
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(dlg.get_list(), (std::vector<std::string>{"/usr/bin/gimp", editor, editor}));
    // Both the selection and the current row are cleared, so Delete has no row to work on.
    box->clearSelection();
    box->setCurrentRow(-1);
    ctl<QPushButton>(&dlg, 3324)->click();  // nothing selected
    EXPECT_EQ(box->count(), 3);
    ctl<QPushButton>(&dlg, 2)->click();
  }
  EXPECT_EQ(lftest::TempDir::read(ini()), before);  // Cancel wrote nothing

  // A new dialog reads the list from the file again and so holds just the one entry saved at the
  // start. Deleting it and pressing OK stores an empty list.
  CDlgAssignImgEditor dlg;
  ctl<QListWidget>(&dlg, 1046)->setCurrentRow(0);
  ctl<QPushButton>(&dlg, 3324)->click();
  dlg.show();
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Filled beforehand, so that an empty result shows that the load really emptied it.
  std::vector<std::string> stored{"<unread>"};
  LoadImgEditorList(stored);
  EXPECT_EQ(stored, std::vector<std::string>{});
}

// 增加 keeps only a program that can be started: a regular file the user
// may run that is an ELF program or a script naming its interpreter. What
// else is chosen (a text named bad.jpg, a folder, a named pipe, a file that
// is gone) is refused with a box naming it and why, and the list stays.
TEST_F(ImageEditorTest, AddTakesOnlyAProgramThatCanBeStarted) {
  const std::string text = dir.write("pics/bad.jpg", "a shopping list, not a program\n").string();
  const std::string marked = dir.write("bin/notes", "a shopping list, marked to run\n").string();
  // With the right to run set, this text passes the permission check and must be refused for its
  // content.
  fs::permissions(marked, fs::perms::owner_all);
  fs::create_directories(dir.path() / "bin" / "tools");
  // Opening a pipe without a writer would block, so the check has to recognise it before reading.
  // The last expectation confirms that nobody waited on it.
  lftest::NamedPipe pipe(dir.path() / "bin" / "pipe");
  const std::string not_a_program = "不是可以运行的程序 (既不是 ELF 程序, 也不是以 #! 开头的脚本)";
  const struct {
    std::string path;
    std::string why;  // "" when it is taken
  } cases[] = {
      {text, "没有执行这个文件的权限"},
      {marked, not_a_program},
      {(dir.path() / "bin" / "tools").string(), "是文件夹, 不是文件"},
      {pipe.str(), "是命名管道, 不是普通文件, 无法读取"},
      {(dir.path() / "bin" / "gone").string(), "文件无法读取 (No such file or directory)"},
      {editor, ""},       // a script
      {"/bin/true", ""},  // an ELF program
  };
  lftest::FileDialogScript files;
  lftest::MessageBoxRecorder boxes;
  // One dialog serves all the cases, so the list grows only with what is taken, and a refusal must
  // leave earlier entries in place.
  CDlgAssignImgEditor dlg;
  std::vector<std::string> taken;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    files.accept({c.path});
    ctl<QPushButton>(&dlg, 3323)->click();
    if (c.why.empty()) {
      taken.push_back(c.path);
      EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.texts());
    } else {
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{"无法使用图象编辑器 " + c.path + ":\n" + c.why});
    }
    EXPECT_EQ(dlg.get_list(), taken);
  }
  EXPECT_FALSE(pipe.waited()) << "the check waited on the named pipe";
}

// An editor of the list that cannot be started any more (gone, or replaced
// by a text) says so when it is chosen: a box and a log line with its name
// and why, where before nothing happened at all.
TEST_F(ImageEditorTest, AnEditorThatCannotStartSaysWhoAndWhy) {
  // The log belongs to the world's core, so this test needs a frame with a world, though no
  // device.
  CMainFrame* frame = open_main_frame();
  ASSERT_NE(frame, nullptr);
  auto* world = new CWorld();
  ASSERT_TRUE(start_world_in(frame, world, false));
  const std::string gone = (dir.path() / "bin" / "gone editor").string();
  inifile::save_str_list_to_ini(ini(), "img_editors", {editor, gone});
  // Overwrites the script after it was listed. The file may still be run, so the expected reason
  // is its content and not a missing permission.
  dir.write("bin/fake editor", "a shopping list, not a program any more\n");
  const struct {
    int command;
    std::string name, why;
  } cases[] = {
      {ID_IMG_EDITOR_FIRST, editor, "不是可以运行的程序 (既不是 ELF 程序, 也不是以 #! 开头的脚本)"},
      {ID_IMG_EDITOR_FIRST + 1, gone, "文件无法读取 (No such file or directory)"},
  };
  lftest::MessageBoxRecorder boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // Emptied for each case, so the last message must come from this start.
    world->core->log->clear_all();
    choose = c.command;
    PopImageEditorMenu(nullptr, "x.bmp");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"图象编辑器无法启动: " + c.name + "\n" + c.why});
    EXPECT_EQ(world->core->log->get_last_log_msg(), "图象编辑器无法启动: " + c.name + " (" + c.why + ")");
  }
  // This fixture does not derive from FrameTest, so the test closes the world and deletes the
  // frame itself.
  frame->CloseDown();
  delete frame;
}

TEST_F(ImageEditorTest, OkThatCannotWriteStaysOpen) {
  lftest::MessageBoxRecorder boxes;
  // block() makes the settings file impossible to write and says whether that worked; unblock()
  // undoes it.
  struct Case {
    const char* what;
    std::function<bool()> block;  // false: cannot be set up here
    std::function<void()> unblock;
  } cases[] = {
      {"read-only file",
       [&]() {
         inifile::save_str_list_to_ini(ini(), "img_editors", {"/usr/bin/gimp"});
         ::chmod(ini().c_str(), 0444);
         // Root may write to a read-only file, so the case would prove nothing there and is passed
         // over.
         return ::geteuid() != 0;  // the owner of everything writes anyway
       },
       [&]() { ::chmod(ini().c_str(), 0644); }},
      {"folder in the way",
       [&]() {
         // A folder takes the file's path, which stops the write for root as well.
         fs::remove(ini());
         fs::create_directories(ini());
         return true;
       },
       [&]() { fs::remove(ini()); }},
  };
  for (const Case& c : cases) {
    const bool blocked = c.block();
    if (blocked) {
      // With a folder in the way there is no text to compare, so only the first case checks that
      // the content stayed.
      const std::string before = fs::is_regular_file(ini()) ? lftest::TempDir::read(ini()) : "";
      CDlgAssignImgEditor dlg;
      dlg.show();
      boxes.clear();
      ctl<QPushButton>(&dlg, 1)->click();
      // A failed write must keep the dialog and its list on screen and show one box, so the user
      // loses nothing.
      EXPECT_TRUE(dlg.isVisible()) << c.what;
      EXPECT_EQ(boxes.count(), 1u) << c.what;
      if (fs::is_regular_file(ini())) {
        EXPECT_EQ(lftest::TempDir::read(ini()), before) << c.what;
      }
    }
    // Runs even when the case was passed over, because block() had already changed the file's
    // mode.
    c.unblock();
  }
}

TEST_F(ImageViewerTest, TabsAndIconButtonsShowTheirPictures) {
  const std::string bmp = dir.write("v/a.bmp", bmp_bytes(16, 16)).string();
  CDlgImgViewer dlg(bmp);
  dlg.show();
  // True when at least one pixel is not fully transparent. Converting first gives every image an
  // alpha channel to test.
  auto visible = [](const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
  };
  auto* tab = ctl<QTabWidget>(&dlg, 1190);
  const QImage file_tab = tab->tabIcon(0).pixmap(18, 16).toImage();
  const QImage memory_tab = tab->tabIcon(1).pixmap(18, 16).toImage();
  EXPECT_TRUE(visible(file_tab));
  EXPECT_TRUE(visible(memory_tab));
  // The two tabs must also carry different pictures, not the same one twice.
  EXPECT_NE(file_tab, memory_tab);
  // Each icon button looks different once its icon is taken away.
  for (int id : {1059, 1060, 1064, 1062, 1063}) {
    auto* b = ctl<CButtonST>(&dlg, id);
    // Taken before the icon is removed. If the button had no icon, both pictures would be equal
    // and the comparison below would fail for its id.
    const QImage with = b->grab().toImage();
    b->SetIcon(QIcon(), QIcon());
    EXPECT_NE(with, b->grab().toImage()) << id;
  }
}

}  // namespace
