/*
 * Exercises message boxes, posting to a thread, the wait cursor, dialog units and file dialogs,
 * partly with recorders that answer in place of a window and partly with the toolkit's real
 * dialogs. A real dialog blocks its caller in an event loop of its own, so a callback must be
 * armed before the call; it reads the widgets and then closes the dialog, which lets the call
 * return. The texts that depend on the desktop's language are printed by a child process and
 * compared in the parent, because each language needs its own environment.
 */
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/longnames.h"
#include "platform/ui/translation.h"
#include "testsupport/filedialog.h"
#include "testsupport/mnemonic.h"
#include "testsupport/modal.h"
#include "testsupport/selfrun.h"
#include "testsupport/testsupport.h"

using namespace platform::ui;
using lftest::read_as_shown;

TEST(MessageBox, RecorderSeesTextsAndScriptsAnswers) {
  lftest::MessageBoxRecorder rec;
  // One answer for two calls: the first call takes No, the second finds the script empty.
  rec.answer(Answer::No);
  EXPECT_EQ(message_box("是否保存当前工程?", "Lumenfield", Buttons::YesNoCancel, Icon::Question), Answer::No);
  EXPECT_EQ(message_box("second", "", Buttons::YesNoCancel), Answer::Yes);  // script used up: default
  ASSERT_EQ(rec.count(), 2u);
  EXPECT_EQ(rec.texts()[0], "是否保存当前工程?");
  EXPECT_EQ(rec.boxes()[0].buttons, Buttons::YesNoCancel);
}

// These defaults are what a caller gets when nobody can answer, as with a spent script or a call
// from a worker thread. With YesNoCancel that means Yes, not Cancel.
TEST(MessageBox, DefaultAnswerIsTheFirstButton) {
  EXPECT_EQ(default_answer(Buttons::Ok), Answer::Ok);
  EXPECT_EQ(default_answer(Buttons::OkCancel), Answer::Ok);
  EXPECT_EQ(default_answer(Buttons::YesNo), Answer::Yes);
  EXPECT_EQ(default_answer(Buttons::YesNoCancel), Answer::Yes);
  EXPECT_EQ(default_answer(Buttons::RetryCancel), Answer::Retry);
  EXPECT_EQ(default_answer(Buttons::AbortRetryIgnore), Answer::Abort);
}

// Watches for the real message box the next call shows and hands it to
// `seen` once it is up; gives up when no box comes within the state wait.
class RealBoxWatch {
 public:
  // Must be made before the call that shows the box and outlive it: that call blocks, and only
  // this timer, fired by the box's own event loop, can reach the box. It polls every 10 ms.
  explicit RealBoxWatch(std::function<void(QMessageBox*)> seen) {
    waited_.start();
    // The handler uses this object and its timer; the connection ends when timer_ is destroyed, so
    // it cannot outlast them.
    QObject::connect(&timer_, &QTimer::timeout, [this, seen = std::move(seen)] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) {
        if (waited_.hasExpired(lftest::kStateWaitMs)) timer_.stop();  // the box never came
        return;
      }
      // Stopped before the callback, so that seen runs once even if it lets further events
      // through.
      timer_.stop();
      seen(box);
    });
    timer_.start(10);
  }

 private:
  QTimer timer_;
  QElapsedTimer waited_;
};

TEST(MessageBox, DefaultBoxShowsItsTextAsItIs) {
  // A message names a file the user chose; the name looks like markup.
  const std::string text = "<b>BOLD.jpg\n文件未找到!";
  // Both starting values differ from what is expected, so a box or label that is never found fails
  // the checks instead of passing unseen.
  QString shown = QStringLiteral("<no box>");
  Qt::TextFormat format = Qt::AutoText;
  RealBoxWatch watch([&](QMessageBox* box) {
    // Qt gives the label that holds a message box's text this object name.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      shown = label->text();
      format = label->textFormat();
    }
    // Outside the if, so the box closes and message_box returns even when the label is not found.
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(message_box(text, "LFD-Studio", Buttons::Ok, Icon::Warning), Answer::Ok);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown.toStdString(), text);
}

TEST(MessageBox, LongPathsWrapWithinTheBox) {
  // A build's success names the folder it wrote; the folder's name has no
  // spaces to break the line at.
  const std::string text = "Build EXE Ok! /home/user/" + std::string(300, 'x') + "_folder/" + std::string(120, 'y') +
                           ".exe\n编译Exe文件成功!";
  QString shown;
  QRect box_rect, label_rect, room;
  std::vector<int> line_widths;
  RealBoxWatch watch([&](QMessageBox* box) {
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      shown = label->text();
      label_rect = label->contentsRect();
      const QFontMetrics fm(label->font());
      // A wrapped line may end at a newline or at U+2028, Qt's line separator. Each piece is
      // measured without the spaces at its ends, which take up no visible room.
      for (const QString& line : shown.split(QRegularExpression(QStringLiteral("[\n\u2028]"))))
        line_widths.push_back(fm.horizontalAdvance(line.trimmed()));
    }
    // The frame counts too, and the available area leaves out panels and docks, so the whole
    // window has to fit.
    box_rect = box->frameGeometry();
    room = box->screen()->availableGeometry();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(message_box(text, "LFD-Studio", Buttons::Ok, Icon::Information), Answer::Ok);
  // Taking the added breaks out again must give the message unchanged, so wrapping may not lose or
  // alter any part of the path.
  EXPECT_EQ(unwrapped_text(shown).toStdString(), text);
  EXPECT_TRUE(room.contains(box_rect)) << box_rect.width() << " wide at " << box_rect.x();
  // The message has two lines of its own; at least four pieces show that the path was really
  // broken.
  EXPECT_GT(line_widths.size(), 3u);
  for (int w : line_widths) EXPECT_LE(w, label_rect.width());
}

TEST(MessageBox, WorkerThreadBoxIsPostedToTheUiThread) {
  lftest::MessageBoxRecorder rec;
  // The worker must not use up this answer: it gets Yes, the default of YesNo, although No is
  // scripted.
  rec.answer(Answer::No);
  Answer worker_answer = Answer::Cancel;
  std::thread worker([&] { worker_answer = message_box("from worker", "", Buttons::YesNo); });
  // No events are handled here while the thread is joined, so a message_box that waited for the UI
  // thread would hang the test.
  worker.join();
  // The worker got the default at once; nothing was shown on its thread.
  EXPECT_EQ(worker_answer, Answer::Yes);
  EXPECT_EQ(rec.count(), 0u);
  // Waiting lets the UI thread handle its events, and only then does the posted box arrive.
  ASSERT_TRUE(lftest::wait_until([&] { return rec.count() == 1; }));
  EXPECT_EQ(rec.boxes()[0].text, "from worker");
  EXPECT_EQ(rec.boxes()[0].thread, std::this_thread::get_id());
}

TEST(Post, RunsOnTheOwnerThreadAfterPendingEvents) {
  QObject target;
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    post(&target, [&] {
      // Set before ran, since the wait below ends as soon as ran is true and ran_on is read right
      // after.
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  // The worker has finished, yet the call is still queued: post does not run it on the calling
  // thread.
  EXPECT_FALSE(ran.load());
  ASSERT_TRUE(lftest::wait_until([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(WaitCursor, OverridesForItsScope) {
  // A null pointer means that no override is active, so the cursor seen inside the scope can only
  // come from WaitCursor.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  {
    WaitCursor w;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(DialogUnits, FollowTheFontBaseUnits) {
  QFont small("Sans", 8), big("Sans", 16);
  EXPECT_EQ(dlu_x(0, &small), 0);
  EXPECT_GT(dlu_x(100, &big), dlu_x(100, &small));
  // 8 vertical units are one character height.
  EXPECT_EQ(dlu_y(8, &big), QFontMetrics(big).height());
  EXPECT_EQ(dlu(4, 8, &big).height(), QFontMetrics(big).height());
}

TEST(FileDialog, ScriptAnswersAndRecordsRequests) {
  lftest::FileDialogScript script;
  // Only one request is answered. The second call below comes back as not accepted, but it is
  // recorded all the same.
  script.accept({"/tmp/a.lfd"}, 1);
  FileDialogRequest r;
  r.title = "打开";
  r.filters = {{"lfd场景", {"*.lfd"}}, {"all", {"*.*"}}};
  FileDialogResult res = file_dialog(r);
  EXPECT_TRUE(res.accepted);
  ASSERT_EQ(res.paths.size(), 1u);
  EXPECT_EQ(res.paths[0], "/tmp/a.lfd");
  EXPECT_EQ(res.filter_index, 1);
  EXPECT_FALSE(file_dialog(r).accepted);
  ASSERT_EQ(script.requests().size(), 2u);
  EXPECT_EQ(script.requests()[0].title, "打开");
}

// What the toolkit's dialog lists under each file type, as the programs
// write their filters: patterns joined the Windows way inside the
// description, "*.*" for every file, a description without patterns, words
// in brackets. Names match whatever their letter case; folders are always
// listed so that the user can go into them.
TEST(FileDialog, EachFileTypeListsTheFilesItNames) {
  // The files lie in a subfolder while the dialog opens on its parent, so each listing is read
  // after a real change of folder.
  lftest::TempDir dir;
  const std::filesystem::path files = dir.path() / "files";
  for (const char* name : {"a.jpg", "PIC.JPG", "b.png", "c.Bmp", "d.tga", "e.dds", "f.atx", "notes.txt", "README",
                           "scene.lfd", "3dsmax.exe"})
    dir.write(std::string("files/") + name, "x");
  std::filesystem::create_directories(files / "sub");
  // Read after sub is made, so the folder is part of it. README matters here: it has no dot, so
  // "*.*" taken literally would leave it out.
  const std::set<std::string> everything = lftest::TempDir::names_in(files);
  const struct {
    FileDialogFilter filter;
    // The type as the dialog words it: patterns in the brackets are separated by spaces, so
    // "(*.jpg;*.bmp)" becomes "(*.jpg *.bmp)". Patterns missing from the description are added to
    // it, as in "Scenes (old) (*.lfd)", and an empty pattern list is filled from the brackets.
    const char* shown;
    std::set<std::string> listed;
  } cases[] = {
      {{"Images (*.bmp;*.jpg;*.tga;*.dds;*.png;*.atx)", {"*.bmp", "*.jpg", "*.tga", "*.dds", "*.png", "*.atx"}},
       "Images (*.bmp *.jpg *.tga *.dds *.png *.atx)",
       {"a.jpg", "PIC.JPG", "b.png", "c.Bmp", "d.tga", "e.dds", "f.atx", "sub"}},
      {{"Jpg, Bmp (*.jpg;*.bmp)", {"*.jpg", "*.bmp"}}, "Jpg, Bmp (*.jpg *.bmp)", {"a.jpg", "PIC.JPG", "c.Bmp", "sub"}},
      {{"All Files (*.*)", {"*.*"}}, "All Files (*)", everything},
      {{"所有文件(*.*)", {"*"}}, "所有文件 (*)", everything},
      {{"lfd场景", {"*.lfd"}}, "lfd场景 (*.lfd)", {"scene.lfd", "sub"}},
      {{"3dsmax.exe执行程序 ", {"3dsmax.exe"}}, "3dsmax.exe执行程序 (3dsmax.exe)", {"3dsmax.exe", "sub"}},
      {{"Pictures (*.png; *.tga)", {}}, "Pictures (*.png *.tga)", {"b.png", "d.tga", "sub"}},
      {{"Scenes (old)", {"*.lfd"}}, "Scenes (old) (*.lfd)", {"scene.lfd", "sub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.description);
    std::string shown = "<no dialog>";
    std::set<std::string> listed;
    lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
      shown = lftest::file_type_shown(dlg);
      // If the folder cannot be reached, listed stays empty and the comparison fails, since every
      // case expects names.
      if (lftest::go_to_folder(dlg, files)) listed = lftest::names_listed(dlg);
      // Rejected in either case, or file_dialog would never return.
      dlg->reject();
    });
    FileDialogRequest r;
    r.folder = dir.path().string();
    // The filter under test comes first because the dialog opens with the first type selected.
    r.filters = {c.filter, {"All Files (*.*)", {"*.*"}}};
    EXPECT_FALSE(file_dialog(r).accepted);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(listed, c.listed);
  }
}

// Each kind of dialog hands back what the user chose in it: one file, several,
// a typed name with the file type chosen, a folder (where files are not
// listed at all).
TEST(FileDialog, EachKindGivesWhatTheUserChose) {
  lftest::TempDir dir;
  const std::filesystem::path files = dir.path() / "files";
  for (const char* name : {"a.lfd", "B.LFD", "c.jpg"}) dir.write(std::string("files/") + name, "x");
  for (const char* sub : {"one", "two"}) std::filesystem::create_directories(files / sub);
  const std::string in = files.string() + "/";
  const std::vector<FileDialogFilter> scenes = {{"lfd场景", {"*.lfd"}}, {"Jpeg", {"*.jpg"}}};
  const struct {
    const char* name;
    FileDialogMode mode;
    std::vector<FileDialogFilter> filters;
    std::set<std::string> listed;
    // Acts as the user inside the open dialog; the accept button is pressed afterwards by the
    // shared code below.
    std::function<void(QFileDialog*)> choose;
    std::vector<std::string> paths;
    int filter_index;
  } cases[] = {
      {"open", FileDialogMode::Open, scenes, {"a.lfd", "B.LFD", "one", "two"},
       [](QFileDialog* d) { lftest::click_names(d, {"B.LFD"}); }, {in + "B.LFD"}, 0},
      {"open many", FileDialogMode::OpenMany, scenes, {"a.lfd", "B.LFD", "one", "two"},
       [](QFileDialog* d) { lftest::click_names(d, {"a.lfd", "B.LFD"}); }, {in + "a.lfd", in + "B.LFD"}, 0},
      {"save as the second type", FileDialogMode::Save, scenes, {"a.lfd", "B.LFD", "one", "two"},
       [](QFileDialog* d) {
         // Types count from 0, so 1 is Jpeg, and the same number is expected back as filter_index.
         lftest::choose_file_type(d, 1);
         EXPECT_EQ(lftest::file_type_shown(d), "Jpeg (*.jpg)");
         // The list follows the new type once the dialog has sorted it anew.
         const std::set<std::string> pictures = {"c.jpg", "one", "two"};
         EXPECT_TRUE(lftest::wait_until([&] { return lftest::names_listed(d) == pictures; }))
             << ::testing::PrintToString(lftest::names_listed(d));
         // No such file exists; a save dialog must take a new name.
         lftest::type_file_name(d, "shot.jpg");
       },
       {in + "shot.jpg"}, 1},
      {"folder", FileDialogMode::Folder, {}, {"one", "two"},
       [](QFileDialog* d) { lftest::click_names(d, {"two"}); }, {in + "two"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> listed;
    lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
      if (!lftest::go_to_folder(dlg, files)) return dlg->reject();
      // Taken before the choice, because choosing another type changes the list: the save case
      // expects the .lfd names here and c.jpg only later.
      listed = lftest::names_listed(dlg);
      c.choose(dlg);
      lftest::press_accept(dlg);
    });
    FileDialogRequest r;
    r.mode = c.mode;
    r.folder = dir.path().string();
    r.filters = c.filters;
    const FileDialogResult res = file_dialog(r);
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(res.accepted);
    // Compared as sets, so the order of several chosen files does not matter. The size check that
    // follows catches a path given twice, which a set would hide.
    EXPECT_EQ(std::set<std::string>(res.paths.begin(), res.paths.end()),
              std::set<std::string>(c.paths.begin(), c.paths.end()));
    EXPECT_EQ(res.paths.size(), c.paths.size());
    EXPECT_EQ(res.filter_index, c.filter_index);
  }
}

// A box with no title of its own carries the program's name; one with a
// title keeps it.
TEST(MessageBox, UntitledBoxCarriesTheProgramsName) {
  // The name is shared by the whole process, so it is put back at the end for the tests that
  // follow.
  const QString old_name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Probe-Studio"));
  const struct {
    const char* caption;
    const char* title;
  } cases[] = {{"", "Probe-Studio"}, {"Info", "Info"}};
  for (const auto& c : cases) {
    QString title = QStringLiteral("<no box>");
    lftest::when_modal<QMessageBox>([&title](QMessageBox* box) {
      title = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(message_box("text", c.caption), Answer::Ok);
    EXPECT_EQ(title.toStdString(), c.title) << "caption \"" << c.caption << "\"";
  }
  QCoreApplication::setApplicationName(old_name);
}

// Run by ToolkitTexts in a process of its own, whose language that test
// chose: installs the toolkit's translation as the programs do and writes
// what a Yes/No/Cancel box and an open-file dialog show of the toolkit's own
// texts.
TEST(ToolkitTextsChild, WritesWhatTheBoxAndTheFileDialogShow) {
  if (!lftest::in_self_run()) GTEST_SKIP() << "runs in a process of its own, started by ToolkitTexts";
  // Has to come before the first dialog, whose button and label texts are looked up as it is
  // built.
  install_qt_translation();
  lftest::when_modal<QMessageBox>([](QMessageBox* box) {
    const std::pair<const char*, QMessageBox::StandardButton> buttons[] = {
        {"yes", QMessageBox::Yes}, {"no", QMessageBox::No}, {"cancel", QMessageBox::Cancel}};
    for (const auto& [name, which] : buttons) {
      QAbstractButton* b = box->button(which);
      std::printf("box_%s=%s\n", name, b ? read_as_shown(b->text()).c_str() : "<none>");
    }
    // Cancel is not the default of these buttons, so getting it back shows that the click in the
    // real box decided the answer.
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(message_box("是否保存当前工程?", "", Buttons::YesNoCancel, Icon::Question), Answer::Cancel);

  lftest::when_modal<QFileDialog>([](QFileDialog* dlg) {
    // The button box and the labels are found by the object names inside Qt's own file dialog, so
    // this works only with that dialog and not with a desktop's native one.
    auto* buttons = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    std::printf("dialog_open=%s\n", open ? read_as_shown(open->text()).c_str() : "<none>");
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
      auto* l = dlg->findChild<QLabel*>(QLatin1String(label));
      std::printf("dialog_%s=%s\n", label, l ? read_as_shown(l->text()).c_str() : "<none>");
    }
    dlg->reject();
  });
  FileDialogRequest r;
  r.folder = QDir::tempPath().toStdString();
  r.filters = {{"lfd场景", {"*.lfd"}}};
  EXPECT_FALSE(file_dialog(r).accepted);
  // Output to a pipe is held back in blocks; flushing hands the lines over before the test ends.
  std::fflush(stdout);
}

// The toolkit's own texts follow the desktop's language: Chinese on a
// Chinese desktop; English where the toolkit has no translation.
TEST(ToolkitTexts, FollowTheDesktopsLanguage) {
  const struct {
    const char* language;
    std::vector<std::string> box;     // Yes, No, Cancel
    std::vector<std::string> dialog;  // open button; look-in, file-name, file-type labels
  } cases[] = {
      {"zh_CN.UTF-8", {"是", "否", "取消"}, {"打开", "查找范围：", "文件名称：", "文件类型："}},
      {"C", {"Yes", "No", "Cancel"}, {"Open", "Look in:", "File name:", "Files of type:"}},
      // A language the toolkit brings no translation for.
      {"th_TH.UTF-8", {"Yes", "No", "Cancel"}, {"Open", "Look in:", "File name:", "Files of type:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // LC_ALL outranks the other locale variables. LANGUAGE is emptied as well, since a list
    // inherited from the desktop could name another language first.
    const lftest::SelfRun run = lftest::run_self("ToolkitTextsChild.*", {{"LC_ALL", c.language},
                                                                        {"LANG", c.language},
                                                                        {"LC_MESSAGES", ""},
                                                                        {"LANGUAGE", ""}});
    // Without a finished child there is no output worth comparing, so the test stops here and
    // shows what was printed.
    ASSERT_TRUE(run.finished) << run.out;
    EXPECT_EQ(run.exit_code, 0) << run.out;
    std::vector<std::string> box, dialog;
    // All values of a key are collected in the order of the expected texts, so a line that is
    // missing or printed twice changes the length and fails. This also catches a child that exits
    // with 0 without having run its checks.
    for (const char* key : {"box_yes", "box_no", "box_cancel"})
      for (const std::string& v : lftest::self_run_values(run.out, key)) box.push_back(v);
    for (const char* key : {"dialog_open", "dialog_lookInLabel", "dialog_fileNameLabel", "dialog_fileTypeLabel"})
      for (const std::string& v : lftest::self_run_values(run.out, key)) dialog.push_back(v);
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(dialog, c.dialog);
  }
}
