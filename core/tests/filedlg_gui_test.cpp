// The real overwrite question on screen, answered with the mouse and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "core/filedlg/filedlg.h"
#include "core/filedlg/overwrite_dlg.h"
#include "platform/process/process.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"

namespace {

// These tests need a running QApplication, since without one the question is answered "no" and no
// window appears.
class OverwriteDialog : public lftest::TempEnvTest {};

TEST_F(OverwriteDialog, ShowsBothFilesAndAnswersNoToAll) {
  const std::string src = dir.write("src/pic.jpg", std::string(4200, 's')).string();
  const std::string dst = dir.write("dst/pic.jpg", std::string(2500, 'd')).string();
  std::string headline, src_info, dst_info, title;
  bool default_is_yes = false;
  // The callback has to be set up before the question is asked, because the call below returns
  // only once the dialog closes. It therefore reads the texts first and clicks a button last.
  lftest::when_modal<CDlgFileOverwrite>([&](CDlgFileOverwrite* dlg) {
    title = dlg->windowTitle().toStdString();
    headline = dlg->findChild<QLabel*>("ctl_1003")->text().toStdString();
    src_info = dlg->findChild<QLabel*>("ctl_1004")->text().toStdString();
    dst_info = dlg->findChild<QLabel*>("ctl_1005")->text().toStdString();
    default_is_yes = dlg->findChild<QPushButton*>("ctl_1")->isDefault();
    QPushButton* no_all = dlg->findChild<QPushButton*>("ctl_3383");
    EXPECT_EQ(no_all->text().toStdString(), "全否 (&D)");
    QTest::mouseClick(no_all, Qt::LeftButton);
  });
  EXPECT_EQ(pop_file_overwrite_dlg(src.c_str(), dst.c_str(), "文件替换确认"), fo_btn_no_all);
  EXPECT_EQ(title, "文件替换确认");
  EXPECT_EQ(headline, "目的文件夹已经包含一个名为 pic.jpg 的文件。");
  // Sizes are whole kilobytes of 1024, rounded down: 4200 gives 4 and 2500 gives 2. Only the first
  // five characters are compared because the modification time follows.
  EXPECT_EQ(src_info.substr(0, 5), "4 KB\n");
  EXPECT_EQ(dst_info.substr(0, 5), "2 KB\n");
  EXPECT_EQ(dst_info, file_overwrite_info_text(dst));
  EXPECT_TRUE(default_is_yes);
}

TEST_F(OverwriteDialog, EscapeAndTheOtherButtons) {
  const std::string src = dir.write("a.txt", "a").string();
  const std::string dst = dir.write("b.txt", "b").string();
  std::string title;
  lftest::when_modal<CDlgFileOverwrite>([&](CDlgFileOverwrite* dlg) {
    title = dlg->windowTitle().toStdString();
    // Closing the dialog with Escape must count as "no", so the existing file is kept.
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(pop_file_overwrite_dlg(src.c_str(), dst.c_str(), nullptr), fo_btn_no);
  EXPECT_EQ(title, "确认文件替换") << "the dialog's own caption without a title";

  // Return works through the default button, which is why the first test checks that "yes" is the
  // default.
  lftest::when_modal<CDlgFileOverwrite>([](CDlgFileOverwrite* dlg) { QTest::keyClick(dlg, Qt::Key_Return); });
  EXPECT_EQ(pop_file_overwrite_dlg(src.c_str(), dst.c_str(), nullptr), fo_btn_yes) << "Enter is yes";

  lftest::when_modal<CDlgFileOverwrite>([](CDlgFileOverwrite* dlg) { dlg->findChild<QPushButton*>("ctl_2")->click(); });
  EXPECT_EQ(pop_file_overwrite_dlg(src.c_str(), dst.c_str(), nullptr), fo_btn_no);
}

TEST_F(OverwriteDialog, ViewButtonsOpenTheFilesAndKeepTheQuestionOpen) {
  const std::string src = dir.write("a.txt", "a").string();
  const std::string dst = dir.write("b.txt", "b").string();
  std::vector<std::string> opened;
  // Replaces the system's way of opening files, so no viewer starts and the requested paths are
  // recorded instead.
  auto old = platform::process::set_open_handler([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  bool still_open = false;
  lftest::when_modal<CDlgFileOverwrite>([&](CDlgFileOverwrite* dlg) {
    QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1006"), Qt::LeftButton);
    QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1008"), Qt::LeftButton);
    // Read before the last click, to show that the two view buttons don't end the question.
    still_open = dlg->isVisible();
    QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
  });
  EXPECT_EQ(pop_file_overwrite_dlg(src.c_str(), dst.c_str(), nullptr), fo_btn_yes);
  // The handler outlives this test and refers to its local variables, so the old one must be put
  // back.
  platform::process::set_open_handler(old);
  EXPECT_TRUE(still_open);
  // The first view button opens the target file and the second the source.
  EXPECT_EQ(opened, (std::vector<std::string>{dst, src}));
}

TEST_F(OverwriteDialog, YesToAllDrivesTheRestOfTheBatch) {
  dir.write("src/1.txt", "new1");
  dir.write("src/2.txt", "new2");
  dir.write("dst/1.txt", "old1");
  dir.write("dst/2.txt", "old2");
  int shown = 0;
  lftest::when_modal<CDlgFileOverwrite>([&](CDlgFileOverwrite* dlg) {
    ++shown;
    QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_3382"), Qt::LeftButton);
  });
  // The flag is passed by reference and carries the answer from one copy to the next; a fresh
  // batch starts at fo_ask.
  file_overwrite_flag flag = fo_ask;
  const std::string folder = (dir.path() / "dst").string() + "/";
  EXPECT_EQ(filefun::copy_file_to_a_folder((dir.path() / "src/1.txt").string(), folder, "", flag, 1), 1);
  EXPECT_EQ(flag, fo_overwrite_all);
  EXPECT_EQ(filefun::copy_file_to_a_folder((dir.path() / "src/2.txt").string(), folder, "", flag, 1), 1);
  // The second copy met an existing target too, but the stored answer replaced it without another
  // dialog.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(lftest::TempDir::read(dir.path() / "dst/1.txt"), "new1");
  EXPECT_EQ(lftest::TempDir::read(dir.path() / "dst/2.txt"), "new2");
}

}  // namespace
