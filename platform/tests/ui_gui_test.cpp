#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "testsupport/testsupport.h"

using namespace platform::ui;

TEST(MessageBox, RecorderSeesTextsAndScriptsAnswers) {
  lftest::MessageBoxRecorder rec;
  rec.answer(Answer::No);
  EXPECT_EQ(message_box("是否保存当前工程?", "Lumenfield", Buttons::YesNoCancel, Icon::Question), Answer::No);
  EXPECT_EQ(message_box("second", "", Buttons::YesNoCancel), Answer::Yes);  // script used up: default
  ASSERT_EQ(rec.count(), 2u);
  EXPECT_EQ(rec.texts()[0], "是否保存当前工程?");
  EXPECT_EQ(rec.boxes()[0].buttons, Buttons::YesNoCancel);
}

TEST(MessageBox, DefaultAnswerIsTheFirstButton) {
  EXPECT_EQ(default_answer(Buttons::Ok), Answer::Ok);
  EXPECT_EQ(default_answer(Buttons::OkCancel), Answer::Ok);
  EXPECT_EQ(default_answer(Buttons::YesNo), Answer::Yes);
  EXPECT_EQ(default_answer(Buttons::YesNoCancel), Answer::Yes);
  EXPECT_EQ(default_answer(Buttons::RetryCancel), Answer::Retry);
  EXPECT_EQ(default_answer(Buttons::AbortRetryIgnore), Answer::Abort);
}

TEST(MessageBox, DefaultBoxShowsItsTextAsItIs) {
  // A message names a file the user chose; the name looks like markup.
  const std::string text = "<b>BOLD.jpg\n文件未找到!";
  QString shown = QStringLiteral("<no box>");
  Qt::TextFormat format = Qt::AutoText;
  QTimer watch;
  int ticks = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
      if (++ticks > 1000) watch.stop();  // about ten seconds: the box never came
      return;
    }
    watch.stop();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      shown = label->text();
      format = label->textFormat();
    }
    box->button(QMessageBox::Ok)->click();
  });
  watch.start(10);
  EXPECT_EQ(message_box(text, "LFD-Studio", Buttons::Ok, Icon::Warning), Answer::Ok);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown.toStdString(), text);
}

TEST(MessageBox, WorkerThreadBoxIsPostedToTheUiThread) {
  lftest::MessageBoxRecorder rec;
  rec.answer(Answer::No);
  Answer worker_answer = Answer::Cancel;
  std::thread worker([&] { worker_answer = message_box("from worker", "", Buttons::YesNo); });
  worker.join();
  // The worker got the default at once; nothing was shown on its thread.
  EXPECT_EQ(worker_answer, Answer::Yes);
  EXPECT_EQ(rec.count(), 0u);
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
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran.load());
  ASSERT_TRUE(lftest::wait_until([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(WaitCursor, OverridesForItsScope) {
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
