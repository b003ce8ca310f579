// The project settings: the run settings page, the start-up window page and
// the dialog that asks both; the start-up window as the player shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "core/pak/pakfile.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/runcfgpage.h"
#include "editor/shell/dialogs/startuppage.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/startupwnd.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// Finds a control by the object name built from its id, so 3448 looks for "ctl_3448". findChild
// searches the whole subtree and gives null when no descendant has both that name and the type T,
// so the type asked for must match the real widget.
template <class T>
T* ctl(QWidget* parent, int id) {
  return parent->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}

// Runs fn on the dialog of type T once it is the modal window.
template <class T>
void on_modal(std::function<void(T*)> fn) {
  // A modal dialog blocks the call that opens it, so the timer must be started first; it then
  // ticks inside the dialog's own event loop. fn is copied into the lambda because it runs after
  // on_modal has returned.
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, fn]() {
    if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before fn runs, since fn may process events and another tick would call it twice.
      // The timer is emitting its own signal here, so its deletion is left to the event loop.
      timer->stop();
      timer->deleteLater();
      fn(dlg);
    }
  });
  timer->start();
}

// Gives the tests a world with two cameras, already saved to a file in the test's own directory
// and with no unsaved changes. Tests build the dialog on this world and compare the world with the
// page's copy. The recorder takes the message boxes, so their texts can be checked and their
// answers set without a user.
class ProjectSetupTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    for (const char* name : {"Camera1", "Camera2"}) {
      CCamera c;
      c.set_view_params(VEC(0, 10, -50), VEC(0, 0, 0), VEC(0, 1, 0));
      w.cam_scene.cams.push_back(ICamObj::create_simple(&w, name, c));
    }
    scene_ = (dir.path() / "hall.lfd").string();
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
    w.set_project_filename(scene_);
    // The later checks of this flag only mean something if it starts at 0: a 1 then comes from the
    // dialog's OK and not from the set-up.
    ASSERT_EQ(w.is_project_need_save(), 0);
  }
  // The handler is set through a free function and not on the fixture, so it would otherwise still
  // answer menus in the tests that follow.
  void TearDown() override { menufun::set_menu_exec_handler({}); }

  // Picks the command when the camera menu pops up.
  void pick(int command) {
    // Returns the command at once in place of a shown menu. It must be set before the click that
    // opens the menu; the command is captured by value because pick has returned by then.
    menufun::set_menu_exec_handler([command](QMenu*, const QPoint&) { return command; });
  }

  CBaseWorld w;
  std::string scene_;
  lftest::MessageBoxRecorder boxes;
};

TEST_F(ProjectSetupTest, FullScreenDisablesTheSizesAndFixedBringsThemBack) {
  // Set before the dialog is built, because the page takes its values from the world. The same 640
  // and 480 must come back after the switch to full screen and back, which shows that disabling
  // the edits does not lose their values.
  w.run_cfg.width = 640;
  w.run_cfg.height = 480;
  CDlgMainSetup dlg(&w);
  CDlgRunCfg* page = dlg.GetRunCfgPage();
  auto* width = ctl<CSuperEdit>(page, 1126);
  auto* height = ctl<CSuperEdit>(page, 1127);
  ASSERT_TRUE(width && height);
  EXPECT_TRUE(width->isEnabled());
  ctl<QRadioButton>(page, 3288)->click();
  EXPECT_FALSE(width->isEnabled());
  EXPECT_FALSE(height->isEnabled());
  // GetCfg is the page's working copy; w.run_cfg does not follow it until the dialog is accepted.
  EXPECT_EQ(page->GetCfg().full_screen, 1);
  ctl<QRadioButton>(page, 3287)->click();
  EXPECT_TRUE(width->isEnabled());
  EXPECT_TRUE(height->isEnabled());
  EXPECT_EQ(width->get_pos(), 640.0f);
  EXPECT_EQ(height->get_pos(), 480.0f);
  EXPECT_EQ(page->GetCfg().full_screen, 0);
}

TEST_F(ProjectSetupTest, CameraButtonShowsAndChoosesTheInitialCamera) {
  w.run_cfg.init_cam = w.cam_scene.cams[0]->get_id();
  CDlgMainSetup dlg(&w);
  CDlgRunCfg* page = dlg.GetRunCfgPage();
  auto* button = ctl<CButtonST>(page, 3304);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Camera1");

  pick(40008);  // the second camera of the list
  button->click();
  EXPECT_EQ(page->GetCfg().init_cam, w.cam_scene.cams[1]->get_id());
  EXPECT_EQ(button->text().toStdString(), "Camera2");
  EXPECT_EQ(button->GetCheck(), 0);

  // This command chooses no camera: the id becomes zero and the button shows the text for the
  // current view. The dismissed menu below must then leave that zero id alone.
  pick(32910);
  button->click();
  EXPECT_TRUE(page->GetCfg().init_cam.is_zero());
  EXPECT_EQ(button->text().toStdString(), "当前视图");

  pick(0);  // dismissed: no change
  button->click();
  EXPECT_TRUE(page->GetCfg().init_cam.is_zero());
}

TEST_F(ProjectSetupTest, StartUpEventIsChosenShownAndCleared) {
  const CGuid target = w.cam_scene.cams[0]->get_id();
  int asked = 0;
  bool choose = false;
  // The handler refers to this test's locals, so it must not outlive them; the previous one is
  // kept and put back after the dialog is accepted.
  const auto old = CEventBtn::set_handler(
      [&](CBaseWorld*, QWidget*, IBaseEvent*, CMyComPtr<IBaseEvent>& out) {
        ++asked;
        // A choice is reported by filling out and returning 1; a closed chooser leaves out
        // untouched and returns 0.
        if (choose) out = IBaseEvent::create_event(EVT_SWITCH_CAM, target, "");
        return choose ? 1 : 0;
      });
  CDlgMainSetup dlg(&w);
  CDlgRunCfg* page = dlg.GetRunCfgPage();
  auto* event = ctl<QPushButton>(page, 3534);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->text().toStdString(), "None");

  event->click();  // the chooser closed without a choice
  EXPECT_EQ(page->GetCfg().get_startup_event(), nullptr);
  choose = true;
  event->click();
  // Counts both clicks, so the null event after the first one came from a chooser that was asked
  // and closed, not from a button that did nothing.
  EXPECT_EQ(asked, 2);
  ASSERT_NE(page->GetCfg().get_startup_event(), nullptr);
  EXPECT_NE(event->text().toStdString(), "None");

  ctl<QPushButton>(page, 3535)->click();
  EXPECT_EQ(page->GetCfg().get_startup_event(), nullptr);
  EXPECT_EQ(event->text().toStdString(), "None");

  // choose is still true, so this sets the event again after the clearing; otherwise accept would
  // have no event to write into the world.
  event->click();
  dlg.accept();
  CEventBtn::set_handler(old);
  ASSERT_NE(w.run_cfg.get_startup_event(), nullptr);
  EXPECT_EQ(w.run_cfg.get_startup_event()->target, target);
  EXPECT_EQ(w.is_project_need_save(), 1);
}

TEST_F(ProjectSetupTest, DeletedInitialCameraShowsErrorAndRefusedOkKeepsTheEdits) {
  // The id is taken before the camera is removed, which leaves the run settings pointing at a
  // camera that no longer exists.
  w.run_cfg.init_cam = w.cam_scene.cams[1]->get_id();
  w.cam_scene.cams.pop_back();
  // Copied with the dangling id in it: a refused OK has to leave even that as it was.
  const CRunCfg before = w.run_cfg;
  CDlgMainSetup dlg(&w);
  EXPECT_EQ(ctl<CButtonST>(dlg.GetRunCfgPage(), 3304)->text().toStdString(), "Error!");

  // The other page is brought to the front so that the checks after accept can show the dialog
  // going back to the page at fault, tab index 0.
  dlg.GetTab()->ShowPage(PAGE_EDIT_STARTUP);
  CDlgEditStartup* startup = dlg.GetStartupPage();
  ctl<QLineEdit>(startup, 3448)->setText("欢迎");
  dlg.accept();
  // A QDialog's result is Rejected until it is finished, so this value shows that accept did not
  // go through.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);  // still open
  EXPECT_EQ(boxes.count(), 1u);
  EXPECT_EQ(dlg.GetTab()->GetPageList().GetCurKey(), PAGE_RUN_CFG);
  EXPECT_EQ(dlg.GetTab()->GetTabBar()->currentIndex(), 0);
  EXPECT_EQ(ctl<QLineEdit>(startup, 3448)->text().toStdString(), "欢迎");
  // The typed title lives on in the page's copy while the world's title stays empty, so the user
  // can correct the camera and press OK again without retyping.
  EXPECT_EQ(startup->GetInfo().title, "欢迎");
  EXPECT_EQ(w.get_startup_info().title, "");
  EXPECT_TRUE(same_run_cfg(w.run_cfg, before));
  EXPECT_EQ(w.is_project_need_save(), 0);
}

TEST_F(ProjectSetupTest, CancelChangesNothingAndAChangedOkMarksTheScene) {
  // The file's bytes are kept as well as the settings, since a cancelled dialog may neither change
  // the world nor write to disk.
  const std::string on_disk = lftest::TempDir::read(scene_);
  const CRunCfg cfg = w.run_cfg;
  const CStartupInfo info = w.get_startup_info();
  {
    CDlgMainSetup dlg(&w);
    ctl<QLineEdit>(dlg.GetRunCfgPage(), 3291)->setText("大厅");
    ctl<QRadioButton>(dlg.GetRunCfgPage(), 3288)->click();
    ctl<QCheckBox>(dlg.GetStartupPage(), 3625)->click();
    ctl<QLineEdit>(dlg.GetStartupPage(), 3451)->setText("secret");
    dlg.reject();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  EXPECT_TRUE(same_run_cfg(w.run_cfg, cfg));
  EXPECT_TRUE(same_startup_info(w.get_startup_info(), info));
  EXPECT_EQ(lftest::TempDir::read(scene_), on_disk);
  EXPECT_EQ(w.is_project_need_save(), 0);

  {
    CDlgMainSetup dlg(&w);
    // Accepting alone must not mark the scene as changed; the flag may go to 1 only when a setting
    // differs, as in the last block.
    dlg.accept();  // nothing changed
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(w.is_project_need_save(), 0);

  {
    // One edit on either page, taken by a single accept. The scene is only marked as needing a
    // save.
    CDlgMainSetup dlg(&w);
    ctl<QLineEdit>(dlg.GetRunCfgPage(), 3291)->setText("大厅");
    auto* password = ctl<QLineEdit>(dlg.GetStartupPage(), 3451);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText("secret");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(w.run_cfg.get_wnd_title(), "大厅");
  EXPECT_EQ(w.get_startup_info().password, "secret");
  EXPECT_EQ(w.is_project_need_save(), 1);
}

TEST_F(ProjectSetupTest, TemplateButtonsAskBeforeReplacingTheText) {
  struct Case {
    int button, edit;
    std::string def;
  };
  const Case cases[] = {{3441, 3440, CStartupInfo::get_def_readme_text()},
                        {3445, 3442, CStartupInfo::get_def_hw_info_text()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // A new dialog for each case, and it is not accepted, so the replaced text of the first case
    // cannot reach the world or the second case.
    CDlgMainSetup dlg(&w);
    CDlgEditStartup* page = dlg.GetStartupPage();
    auto* edit = ctl<QPlainTextEdit>(page, c.edit);
    edit->setPlainText("mine");
    // Drops the questions recorded in the previous case, as the check below expects exactly one.
    // The answer has to be set before the click because the question is asked during it.
    boxes.clear();
    boxes.answer(Answer::No);
    ctl<QPushButton>(page, c.button)->click();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{"请注意，这将清掉已有的内容，是否继续?"});
    EXPECT_EQ(edit->toPlainText().toStdString(), "mine");
    boxes.answer(Answer::Yes);
    ctl<QPushButton>(page, c.button)->click();
    // The edit shows the lines; the field holds the text as it is.
    EXPECT_EQ(edit->toPlainText(), QString::fromStdString(c.def).remove(QChar('\r')));
    const CStartupInfo& info = page->GetInfo();
    // Button 3441 fills the description and 3445 the hardware text. The field is compared with the
    // template unaltered, carriage returns included, though the edit does not show them.
    EXPECT_EQ(c.button == 3441 ? info.description : info.hardware, c.def);
  }
}

TEST_F(ProjectSetupTest, TestButtonNeedsTheShowFlagThenShowsTheWindowFromItsFile) {
  CDlgMainSetup dlg(&w);
  CDlgEditStartup* page = dlg.GetStartupPage();
  auto* test = ctl<QPushButton>(page, 3436);
  test->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"该项目没有启动窗口！若要显示启动窗口，请选中“显示启动窗口”"});
  // The refusal must come before the file is written, not only before the window is shown.
  EXPECT_FALSE(fs::exists(CDlgEditStartup::GetTestFile()));

  ctl<QCheckBox>(page, 3625)->click();
  ctl<QLineEdit>(page, 3448)->setText("欢迎光临");
  std::string shown_title;
  int listed = 0;
  // While the window shows, the file it was read from holds the page's copy.
  const std::string file = CDlgEditStartup::GetTestFile();
  // With an empty path the check that the file is gone would pass without proving anything.
  ASSERT_FALSE(file.empty());
  bool file_held_it = false;
  // Has to be set up before the click on the test button, which does not return until the start-up
  // window closes. The values captured here are checked after that.
  on_modal<CDlgStartup>([&](CDlgStartup* s) {
    shown_title = s->windowTitle().toStdString();
    EXPECT_EQ(s->parentWidget(), nullptr);
    listed = s->findChild<QWidget*>("startup_list") != nullptr;
    CPakFile pak;
    if (pak.open(file, 1)) {
      CPakNode* node = pak.get_root()->find("startup_info");
      file_held_it = node && node->is_type("LF_TYPE", "LfStartupInfo");
    }
    // Ends the window's modal loop; without it the click would not return.
    s->reject();
  });
  test->click();
  EXPECT_EQ(shown_title, "欢迎光临");
  EXPECT_EQ(listed, 1);
  EXPECT_TRUE(file_held_it) << file;
  // The file served the one showing and is gone with the window.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_directory(fs::path(file).parent_path()));
  // The page's copy took the scene's list part; the world's is unchanged.
  EXPECT_FALSE(page->GetInfo().info_list.empty());
  EXPECT_TRUE(w.get_startup_info().info_list.empty());
}

// A picture typed into 介绍图片's edit is checked as a chosen one is: 测 试
// refuses one the start-up window cannot show (before, the window showed an
// empty grey box), and so does 确定 (before, it took the path unchecked),
// the dialog staying open and the scene unchanged. A named pipe is refused
// at once. A picture the window shows is taken.
TEST_F(ProjectSetupTest, ATypedPictureIsCheckedAsAChosenOneIs) {
  // The name ends in .jpg but the content is plain text, so the refusal has to come from reading
  // the file and not from its extension.
  const std::string text = dir.write("pics/notes.jpg", "a shopping list, not a picture\n").string();
  // Opening a named pipe for reading normally blocks until a writer appears, so a check that
  // simply opened the path would hang the dialog.
  lftest::NamedPipe pipe(dir.path() / "pics" / "pipe.jpg");
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(qRgb(40, 90, 160));
  const std::string good = (dir.path() / "pics" / "intro.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(good)));
  const struct {
    std::string path, why;
  } cases[] = {
      {text, "不是启动窗口能显示的图片 (能显示的是 JPEG, BMP 和 PNG 图片)"},
      {pipe.str(), "是命名管道, 不是普通文件, 无法读取"},
      {(dir.path() / "pics" / "gone.jpg").string(), "文件无法读取 (No such file or directory)"},
  };
  CDlgMainSetup dlg(&w);
  // The dialog is shown because the test types into it and later uses its visibility to tell that
  // OK was refused.
  dlg.show();
  CDlgEditStartup* page = dlg.GetStartupPage();
  dlg.GetTab()->ShowPage(PAGE_EDIT_STARTUP);
  ctl<QCheckBox>(page, 3625)->click();  // 显示启动窗口
  auto* edit = ctl<QLineEdit>(page, 3438);
  // Were the window shown, it is closed at once and counted.
  int windows = 0;
  // Keeps ticking through all the cases, unlike on_modal, which fires once. The count therefore
  // adds up: 0 after the three refusals and 1 after the good picture. Declared after the counter,
  // the timer is destroyed before it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&windows]() {
    if (auto* s = qobject_cast<CDlgStartup*>(QApplication::activeModalWidget())) {
      ++windows;
      s->reject();
    }
  });
  closer.start(10);
  // Sends key events instead of calling setText, so the edit behaves as it does under a user's
  // hands. The path from the previous case is selected and deleted first.
  auto type = [&](const std::string& path) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(path));
    ASSERT_EQ(edit->text().toStdString(), path);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // An ASSERT inside the lambda leaves only the lambda; this wrapper makes the test itself stop
    // when the path was not typed correctly.
    ASSERT_NO_FATAL_FAILURE(type(c.path));
    // The whole message is compared: the path, a colon and line break, then the reason, so both
    // buttons must give the same words for the same file.
    const std::vector<std::string> refusal{"无法使用图片 " + c.path + ":\n" + c.why};
    boxes.clear();
    ctl<QPushButton>(page, 3436)->click();  // 测 试
    EXPECT_EQ(boxes.texts(), refusal);
    EXPECT_EQ(windows, 0) << "the start-up window showed";
    EXPECT_FALSE(fs::exists(CDlgEditStartup::GetTestFile()));
    boxes.clear();
    ctl<QPushButton>(&dlg, 1)->click();  // 确 定
    EXPECT_EQ(boxes.texts(), refusal);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(w.get_startup_info().picture, "");
    EXPECT_EQ(w.is_project_need_save(), 0);
  }
  EXPECT_FALSE(pipe.waited()) << "the check waited on the named pipe";

  ASSERT_NO_FATAL_FAILURE(type(good));
  // Cleared once for both clicks, so the empty list below covers the test button and OK together.
  boxes.clear();
  ctl<QPushButton>(page, 3436)->click();
  EXPECT_EQ(windows, 1) << "the start-up window did not show the typed picture";
  ctl<QPushButton>(&dlg, 1)->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(w.get_startup_info().picture, good);
  EXPECT_EQ(w.is_project_need_save(), 1);
}

TEST(StartupWindow, SetPasswordMustBeTypedToGoOn) {
  lftest::MessageBoxRecorder boxes;
  CStartupInfo info;
  info.title = "大厅";
  info.password = "k3y";
  CDlgStartup dlg(info, {});
  auto* edit = dlg.findChild<QLineEdit*>("startup_password");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  edit->setText("wrong");
  // A wrong password gives the message, leaves the dialog unfinished with its initial result, and
  // empties the edit for another try.
  dlg.accept();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"密码错误!"});
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(edit->text().isEmpty());
  edit->setText("k3y");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  // Default start-up information has no password, so no password edit is created and accept
  // succeeds straight away.
  CStartupInfo open;
  CDlgStartup plain(open, {});
  EXPECT_EQ(plain.findChild<QLineEdit*>("startup_password"), nullptr);
  plain.accept();
  EXPECT_EQ(plain.result(), QDialog::Accepted);
}

}  // namespace
