// The installer's dialog: folders from lfxmax.cfg, browsing, the quick
// search and Install with its boxes, files and the help question.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "maxplug/installer/maxfinder.h"
#include "maxplug/installer/registplugdlg.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "testsupport/maxfixture.h"
#include "testsupport/opener.h"
#include "testsupport/owndisk.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

class RegistPlugDlgTest : public lftest::MaxInstallTest {
 protected:
  RegistPlugDlgTest() {
    set_max_search_roots({folder(home())});
    old_open_ = platform::process::set_open_handler([this](const std::string& p) {
      opened.push_back(p);
      return true;
    });
  }
  ~RegistPlugDlgTest() override {
    set_max_search_roots({});
    platform::process::set_open_handler(old_open_);
  }

  void remember(const std::string& lines) { dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\n" + lines); }
  template <class W>
  static W* ctl(QWidget& dlg, int id) {
    return dlg.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  }
  static QString edit(QWidget& dlg, int id) { return ctl<QLineEdit>(dlg, id)->text(); }
  static std::string success(int n) {
    const std::string d = std::to_string(n);
    return "LFD-for-Max" + d + " 插件安装成功！将在下一次启动3dsmax" + d + "时生效。";
  }
  // The box of a copy that failed, up to the system's reason.
  std::string copy_failed(int n) const {
    const std::string name = "LfxPlug" + std::to_string(n) + ".dlu";
    return "复制文件失败！请关闭正在运行的3dsmax " + std::to_string(n) + "，然后再试一次！\n\n" +
           (install() / name).string() + " -> " + (max(n) / "stdplugs" / name).string() + ": ";
  }
  std::string dlu(const fs::path& folder, int n) const {
    return lftest::TempDir::read(folder / ("LfxPlug" + std::to_string(n) + ".dlu"));
  }

  const std::string kQuestion =
      "插件安装成功！\n\n该插件还需要在3dsmax中进一步配置，才能方便使用，是否查看如何配置的帮助? "
      "（如果你以前配置过，无须再次配置）";
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript files;
  std::vector<std::string> opened;

 private:
  platform::process::OpenHandler old_open_;
};

TEST_F(RegistPlugDlgTest, InstallsIntoTheRememberedFoldersAndPatchesTheScripts) {
  const std::string remembered = "max5_path=" + folder(max(5)) + "\r\nmax6_path=" + folder(max(6)) +
                                 "\r\nmax7_path=" + folder(max(9)) + "\r\n";
  remember(remembered);
  CRegistPlugDlg dlg;
  EXPECT_EQ(edit(dlg, 1000).toStdString(), folder(max(5)));
  EXPECT_EQ(edit(dlg, 1002).toStdString(), folder(max(6)));
  EXPECT_EQ(edit(dlg, 1006), QString());
  EXPECT_EQ(edit(dlg, 1009), QString());
  ASSERT_TRUE(ctl<QPushButton>(dlg, 1)->isEnabled());

  dlg.show();
  boxes.answer(Answer::Ok);
  boxes.answer(Answer::Ok);
  boxes.answer(Answer::No);
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(5), success(6), kQuestion}));
  EXPECT_EQ(boxes.boxes().back().buttons, platform::ui::Buttons::YesNo);
  EXPECT_EQ(boxes.boxes().back().icon, platform::ui::Icon::Question);
  EXPECT_EQ(dlu(max(5) / "stdplugs", 5), dlu(install(), 5));
  EXPECT_EQ(dlu(max(6) / "stdplugs", 6), dlu(install(), 6));
  const std::string cfg_bytes = "[setting]\r\n" + remembered + "lf_app_path=" + folder(install()) + "\r\n";
  EXPECT_EQ(lftest::TempDir::read(cfg()), cfg_bytes);
  EXPECT_NE(lftest::TempDir::read(script(5)), kBakeScript5);
  EXPECT_NE(lftest::TempDir::read(script(6)), kBakeScript6);
  EXPECT_TRUE(opened.empty());  // No: nothing opened
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());

  // Once more: the same boxes and files; the settings file and the scripts
  // are not written again.
  struct stat before {};
  ::stat(cfg().c_str(), &before);
  const std::string five = lftest::TempDir::read(script(5));
  boxes.clear();
  CRegistPlugDlg again;
  again.show();
  boxes.answer(Answer::Ok);
  boxes.answer(Answer::Ok);
  boxes.answer(Answer::Yes);
  ctl<QPushButton>(again, 1)->click();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(5), success(6), kQuestion}));
  struct stat after {};
  ::stat(cfg().c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(lftest::TempDir::read(cfg()), cfg_bytes);
  EXPECT_EQ(lftest::TempDir::read(script(5)), five);
  // Yes opens the page on configuring the plug-in.
  EXPECT_EQ(opened, std::vector<std::string>{folder(install()) + "help/anzhuangshuomin_5.html"});
}

// Yes to the help question where the page cannot be shown (it is missing,
// or the desktop has no opener that starts) is said in a box that names the
// page, why, and its path to open by hand; the dialog then ends as usual.
TEST_F(RegistPlugDlgTest, AHelpPageThatCannotBeShownIsSaidWithItsPath) {
  remember("max8_path=" + folder(max(8)) + "\r\n");
  const std::string page = folder(install()) + "help/anzhuangshuomin_5.html";
  for (const lftest::UnshownPage& c : lftest::unshown_page_cases(page)) {
    SCOPED_TRACE(c.what);
    if (!c.opener) fs::remove(page);
    if (c.opener) dir.write("L/help/anzhuangshuomin_5.html", "<html></html>");
    std::optional<lftest::NoOpener> no_opener;
    if (c.opener) no_opener.emplace(T() / "bin", *c.opener);
    boxes.clear();
    CRegistPlugDlg dlg;
    ctl<QLineEdit>(dlg, 1000)->clear();
    ctl<QLineEdit>(dlg, 1002)->clear();
    dlg.show();
    boxes.answer(Answer::Ok);
    boxes.answer(Answer::Yes);
    ctl<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(8), kQuestion, c.said}));
    EXPECT_EQ(boxes.boxes().back().buttons, platform::ui::Buttons::Ok);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(RegistPlugDlgTest, OnlyMax8FilledStillPatchesTheRememberedScripts) {
  remember("max5_path=" + folder(max(5)) + "\r\nmax6_path=" + folder(max(6)) + "\r\nmax8_path=" + folder(max(8)) +
           "\r\n");
  CRegistPlugDlg dlg;
  ctl<QLineEdit>(dlg, 1000)->clear();
  ctl<QLineEdit>(dlg, 1002)->clear();
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(8), kQuestion}));
  EXPECT_FALSE(fs::exists(max(5) / "stdplugs" / "LfxPlug5.dlu"));
  EXPECT_NE(lftest::TempDir::read(script(5)), kBakeScript5);
  EXPECT_NE(lftest::TempDir::read(script(6)), kBakeScript6);
}

TEST_F(RegistPlugDlgTest, BrowsingTakesOnlyAFolderOfTheRightRelease) {
  CRegistPlugDlg dlg;
  EXPECT_FALSE(ctl<QPushButton>(dlg, 1)->isEnabled());  // nothing filled

  files.accept({(max(7) / "3dsmax.exe").string()});
  ctl<QPushButton>(dlg, 1008)->click();
  EXPECT_EQ(edit(dlg, 1006).toStdString(), folder(max(7)));
  EXPECT_TRUE(ctl<QPushButton>(dlg, 1)->isEnabled());
  ASSERT_EQ(files.requests().size(), 1u);
  EXPECT_EQ(files.requests()[0].file_name, "3dsmax.exe");
  EXPECT_EQ(files.requests()[0].mode, platform::ui::FileDialogMode::Open);

  struct Case {
    fs::path exe;
    int button;
    int edit;
    std::string message;
  };
  const Case cases[] = {
      {T() / "bad" / "3dsmax.exe", 1001, 1000, "该目录中不含正确的Max5软件!"},
      {max(7) / "3dsmax.exe", 1001, 1000, "该目录中不含正确的Max5软件!"},
      {max(9) / "3dsmax.exe", 1010, 1009, "该目录中不含正确的Max8软件!"},
  };
  files.accept({(max(5) / "3dsmax.exe").string()});
  ctl<QPushButton>(dlg, 1001)->click();
  for (const Case& c : cases) {
    boxes.clear();
    const QString kept = edit(dlg, c.edit);
    files.accept({c.exe.string()});
    ctl<QPushButton>(dlg, c.button)->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message}) << c.exe;
    EXPECT_EQ(edit(dlg, c.edit), kept) << c.exe;
  }
  // Cancelled: nothing changes, no box.
  boxes.clear();
  files.cancel();
  ctl<QPushButton>(dlg, 1003)->click();
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(edit(dlg, 1002), QString());
}

TEST_F(RegistPlugDlgTest, FailedInstallationKeepsTheDialogOpenAndDoesTheRest) {
  fs::create_directories(max(6) / "stdplugs" / "LfxPlug6.dlu");
  CRegistPlugDlg dlg;
  dlg.show();
  files.accept({(max(5) / "3dsmax.exe").string()});
  ctl<QPushButton>(dlg, 1001)->click();
  files.accept({(max(6) / "3dsmax.exe").string()});
  ctl<QPushButton>(dlg, 1003)->click();
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(5), copy_failed(6) + "Is a directory"}));
  EXPECT_EQ(lftest::TempDir::read(cfg()),
            "[setting]\r\nlf_app_path=" + folder(install()) + "\r\nmax5_path=" + folder(max(5)) + "\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(max(6) / "stdplugs"), fs::directory_iterator()), 1);
  EXPECT_NE(lftest::TempDir::read(script(5)), kBakeScript5);  // the remembered Max 5 script
  EXPECT_TRUE(dlg.isVisible());
}

// Install into a folder the installer cannot write: the box names the file
// and the system's reason, the help question never comes, the dialog stays
// open, and the installation's folder and the settings file are byte for
// byte as before.
TEST_F(RegistPlugDlgTest, AFolderItCannotWriteLeavesTheInstallationAndTheSettingsAsTheyWere) {
  owndisk::ThreadMounts mounts;
  remember("lf_app_path=/old/\r\nmax7_path=" + folder(max(7)) + "\r\n");
  dir.write("max7/stdplugs/LfxPlug7.dlu", "old plug-in");
  const std::string settings = lftest::TempDir::read(cfg());
  const auto installation = tree(max(7));
  struct Case {
    const char* what;
    fs::path locked;
    std::string box;  // up to the reason
    const char* end;
  };
  const Case cases[] = {
      {"its plug-in folder", max(7) / "stdplugs", copy_failed(7), ""},
      {"the settings folder", cfg().parent_path(), "lfxmax.cfg 写入失败 (" + cfg().string() + ": ", ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    CRegistPlugDlg dlg;
    dlg.show();
    ASSERT_EQ(edit(dlg, 1006).toStdString(), folder(max(7)));
    owndisk::UnwritableFolder locked(mounts, c.locked);
    if (locked.reason().empty()) GTEST_SKIP() << "nothing stops this user from writing here";
    ctl<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box + locked.reason() + c.end});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(tree(max(7)), installation);
    EXPECT_EQ(lftest::TempDir::read(cfg()), settings);
    EXPECT_EQ(tree(cfg().parent_path()), (std::map<std::string, std::string>{{"lfxmax.cfg", settings}}));
  }
}

// A bake script that cannot be written is no success either: the plug-in
// went in, the script is as it was and the dialog stays open without the
// help question.
TEST_F(RegistPlugDlgTest, AScriptItCannotWriteKeepsTheDialogOpen) {
  owndisk::ThreadMounts mounts;
  remember("max5_path=" + folder(max(5)) + "\r\n");
  const auto scripts = tree(script(5).parent_path());
  CRegistPlugDlg dlg;
  dlg.show();
  owndisk::UnwritableFolder locked(mounts, script(5).parent_path());
  if (locked.reason().empty()) GTEST_SKIP() << "nothing stops this user from writing here";
  ctl<QPushButton>(dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(5), "脚本文件写入失败, " + script(5).string() + ": " +
                                                                     locked.reason()}));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(tree(script(5).parent_path()), scripts);
  EXPECT_EQ(dlu(max(5) / "stdplugs", 5), dlu(install(), 5));
}

TEST_F(RegistPlugDlgTest, QuickSearchFillsWhatTheLinksLeadTo) {
  remember("max5_path=" + folder(max(5)) + "\r\n");
  CRegistPlugDlg dlg;
  dlg.show();
  auto* search = ctl<QPushButton>(dlg, 1007);
  const QString caption = search->text();
  // A folder found while the search goes on does not enable Install.
  bool filled_while_searching = false, install_enabled = true;
  QObject::connect(ctl<QLineEdit>(dlg, 1006), &QLineEdit::textChanged, &dlg, [&]() {
    filled_while_searching = max_search().running;
    install_enabled = ctl<QPushButton>(dlg, 1)->isEnabled();
  });
  search->click();
  EXPECT_TRUE(filled_while_searching);
  EXPECT_FALSE(install_enabled);
  // The Max 6 link leads to a Max 7 folder; the loop below the root ends.
  EXPECT_EQ(edit(dlg, 1000), QString());
  EXPECT_EQ(edit(dlg, 1002), QString());
  EXPECT_EQ(edit(dlg, 1006).toStdString(), folder(max(7)));
  EXPECT_EQ(edit(dlg, 1009), QString());
  EXPECT_EQ(search->text(), caption);
  EXPECT_FALSE(ctl<QLabel>(dlg, 1004)->isVisible());
  EXPECT_FALSE(ctl<QLabel>(dlg, 1005)->isVisible());
  EXPECT_TRUE(ctl<QPushButton>(dlg, 1)->isEnabled());
  EXPECT_TRUE(ctl<QPushButton>(dlg, 2)->isEnabled());
  EXPECT_FALSE(max_search().running);
}

TEST_F(RegistPlugDlgTest, QuickSearchReadsTheLinkFilesOfACompatibilityPrefix) {
  // Release 8 installed in a prefix below the home folders, with its
  // start-menu link as the installer there wrote it.
  const fs::path drive_c = home() / "u" / ".wine" / "drive_c";
  const fs::path installed = drive_c / "Program Files" / "3dsmax8";
  fs::create_directories(installed / "stdplugs");
  fs::copy_file(max(8) / "3dsmax.exe", installed / "3dsmax.exe");
  fs::copy_file(max(8) / "3dsmax.ini", installed / "3dsmax.ini");
  lftest::ShellLinkSpec spec;
  spec.local_base_path = "C:\\Program Files\\3dsmax8\\3dsmax.exe";
  spec.working_dir = "C:\\Program Files\\3dsmax8\\";
  dir.write("home/u/.wine/drive_c/users/u/Start Menu/Programs/Discreet/3ds max 8.lnk", lftest::shell_link_bytes(spec));
  CRegistPlugDlg dlg;
  dlg.show();
  ctl<QPushButton>(dlg, 1007)->click();
  EXPECT_EQ(edit(dlg, 1009).toStdString(), folder(installed));
  EXPECT_EQ(edit(dlg, 1006).toStdString(), folder(max(7)));  // the symbolic link still counts
  EXPECT_TRUE(ctl<QPushButton>(dlg, 1)->isEnabled());
}

TEST_F(RegistPlugDlgTest, DuringTheSearchOnlyItsOwnButtonWorks) {
  remember("max5_path=" + folder(max(5)) + "\r\n");
  CRegistPlugDlg dlg;
  dlg.show();
  auto* search = ctl<QPushButton>(dlg, 1007);
  struct Seen {
    bool ran = false, install = true, cancel = true, browse = true, status = false;
    QString caption;
  } seen;
  // Runs inside the search, between two entries.
  QTimer::singleShot(0, &dlg, [&]() {
    seen.ran = true;
    seen.install = ctl<QPushButton>(dlg, 1)->isEnabled();
    seen.cancel = ctl<QPushButton>(dlg, 2)->isEnabled();
    seen.browse = ctl<QPushButton>(dlg, 1001)->isEnabled();
    seen.status = ctl<QLabel>(dlg, 1004)->isVisible();
    seen.caption = search->text();
    dlg.reject();  // Esc
    dlg.close();   // the close box
    search->click();  // stop
  });
  search->click();
  ASSERT_TRUE(seen.ran);
  EXPECT_FALSE(seen.install);
  EXPECT_FALSE(seen.cancel);
  EXPECT_FALSE(seen.browse);
  EXPECT_TRUE(seen.status);
  EXPECT_EQ(seen.caption, QString::fromUtf8("停止搜索"));
  EXPECT_TRUE(dlg.isVisible());  // Esc and close waited for the search
  // Stopped at once: the Max 7 link was never reached.
  EXPECT_EQ(edit(dlg, 1006), QString());
  EXPECT_FALSE(max_search().running);
  EXPECT_FALSE(ctl<QPushButton>(dlg, 1)->isEnabled());
  // After the search Esc closes the dialog again.
  dlg.reject();
  EXPECT_FALSE(dlg.isVisible());
}

}  // namespace

namespace {

// The program as the user starts it. Its folder fields take no typing (they
// are filled by browsing or by the search): they are drawn as every program
// of ours draws such fields, on the window's background, not white as a
// field waiting for input.
TEST_F(RegistPlugDlgTest, TheProgramDrawsItsFolderFieldsOnTheWindowBackground) {
  // The same dialog made here tells where the program's fields stand and
  // what its window is called.
  CRegistPlugDlg here;
  const QRect field = ctl<QLineEdit>(here, 1000)->geometry();
  const std::string title = here.windowTitle().toStdString();
  const QColor base = here.palette().color(QPalette::Base);
  ASSERT_NE(base, here.palette().color(QPalette::Window));

  long pid = 0;
  ASSERT_TRUE(platform::process::start_child(filefun::get_module_path() + "maxplugreg", {}, {}, &pid));
  struct End {
    long pid;
    ~End() { ::kill(static_cast<pid_t>(pid), SIGKILL); }
  } end{pid};
  unsigned long window = 0;
  ASSERT_TRUE(lftest::wait_until([&]() { return (window = lftest::shown_window(title)) != 0; }));
  // Drawn once its banner is: a dark blue at its top left corner.
  QImage shot;
  const QPoint banner = platform::ui::dlu_rect(4, 4, 230, 64).topLeft() + QPoint(2, 2);
  ASSERT_TRUE(lftest::wait_until([&]() {
    shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    if (!shot.rect().contains(banner)) return false;
    const QColor c = shot.pixelColor(banner);
    return c.blue() > c.red() + 40;
  }));

  // The field away from its frame (the middle of its right end) and the
  // window's background beside the row's caption.
  const QColor in_field = shot.pixelColor(field.right() - 6, field.center().y());
  const QColor background = shot.pixelColor(1, field.center().y());
  EXPECT_EQ(in_field.name().toStdString(), background.name().toStdString());
  EXPECT_NE(in_field.name().toStdString(), base.name().toStdString());
}

}  // namespace
