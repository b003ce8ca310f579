// The log bar and the status sinks: lines listed by the filter mask, every
// line echoed in the status area, progress in the frame's text progress
// control, and the sinks leaving the core before the world goes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/logbar/logbar.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "render/core/core.h"
#include "testsupport/drawntext.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

class LogBarTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    dlg = frame->GetLogBar()->GetDlg();
    ASSERT_NE(dlg, nullptr);
    world = std::make_unique<CBaseWorld>();
    dlg->GetStatus().AttachAppStatus(world.get());
    dlg->GetLog().AttachAppLog(world.get());
    log = world->core->log;
  }
  void TearDown() override {
    dlg->GetLog().DetachAppLog();
    dlg->GetStatus().DetachAppStatus();
    world.reset();
    delete frame;
  }

  // The captions of every row: "level|id|text".
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    auto* r = dlg->findChild<CLogReport*>(QStringLiteral("ctl_3319"));
    if (!r) return {"<no list ctl_3319>"};
    for (int i = 0; i < r->get_item_count(); ++i) {
      const ReportListItemData* d = r->get_binded_data(i);
      out.push_back(d->captions.at(0) + "|" + d->captions.at(1) + "|" + d->captions.at(2));
    }
    return out;
  }
  std::string status_text() const { return frame->GetMessageBar()->GetPaneText(1); }
  // The buttons are found by their control ids, as the dialog names them.
  void click(int id) {
    auto* b = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id));
    ASSERT_NE(b, nullptr) << id;
    ASSERT_EQ(b, dlg->GetButton(id));
    QTest::mouseClick(b, Qt::LeftButton);
  }

  CMainFrame* frame = nullptr;
  CDlgLog* dlg = nullptr;
  std::unique_ptr<CBaseWorld> world;
  CBaseLog* log = nullptr;
};

TEST_F(LogBarTest, SinksAreInstalledIntoTheCore) {
  EXPECT_EQ(world->core->log, &dlg->GetLog());
  EXPECT_EQ(world->core->status, &dlg->GetStatus());
  dlg->GetLog().DetachAppLog();
  dlg->GetStatus().DetachAppStatus();
  EXPECT_EQ(world->core->log, &world->core->def_log);
  EXPECT_EQ(world->core->status, &world->core->def_status);
}

TEST_F(LogBarTest, DefaultMaskListsWarningsAndErrorsAndEchoesEveryLine) {
  EXPECT_EQ(dlg->GetLog().get_filter_mask(), 6);
  EXPECT_FALSE(dlg->GetButton(IDC_LOG_SHOW_INFO)->GetCheck());
  EXPECT_TRUE(dlg->GetButton(IDC_LOG_SHOW_WARNING)->GetCheck());
  EXPECT_TRUE(dlg->GetButton(IDC_LOG_SHOW_ERROR)->GetCheck());

  const int id_info = log->add_log(log_info, "Save OK, ", "a.lfd");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(status_text(), "Save OK, a.lfd");

  const int id_warn = log->add_log(log_warning, "substituted ", "b.png");
  const int id_err = log->add_log(log_error, "Save Failed! ", "c.lfd");
  EXPECT_EQ(rows(), (std::vector<std::string>{"警告|" + std::to_string(id_warn) + "|substituted b.png",
                                              "错误|" + std::to_string(id_err) + "|Save Failed! c.lfd"}));
  EXPECT_EQ(status_text(), "Save Failed! c.lfd");
  EXPECT_EQ(dlg->GetReport()->get_binded_data(0)->image, 1);
  EXPECT_EQ(dlg->GetReport()->get_binded_data(1)->image, 2);
  EXPECT_LT(id_info, id_warn);
}

TEST_F(LogBarTest, FilterBoxesRelistRetainedItemsInOrder) {
  const int a = log->add_log(log_info, "one");
  const int b = log->add_log(log_error, "two");
  const int c = log->add_log(log_warning, "three");
  const int d = log->add_log(log_info, "four");
  click(IDC_LOG_SHOW_INFO);
  EXPECT_EQ(dlg->GetLog().get_filter_mask(), 7);
  EXPECT_EQ(rows(), (std::vector<std::string>{"信息|" + std::to_string(a) + "|one", "错误|" + std::to_string(b) + "|two",
                                              "警告|" + std::to_string(c) + "|three",
                                              "信息|" + std::to_string(d) + "|four"}));
  EXPECT_EQ(dlg->GetReport()->get_binded_data(0)->image, 0);

  // Only errors.
  click(IDC_LOG_SHOW_INFO);
  click(IDC_LOG_SHOW_WARNING);
  EXPECT_EQ(dlg->GetLog().get_filter_mask(), 4);
  EXPECT_EQ(rows(), (std::vector<std::string>{"错误|" + std::to_string(b) + "|two"}));

  // Nothing: the list is empty, new lines still reach the status bar.
  click(IDC_LOG_SHOW_ERROR);
  EXPECT_EQ(dlg->GetLog().get_filter_mask(), 0);
  EXPECT_TRUE(rows().empty());
  log->add_log(log_error, "five");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(status_text(), "five");
  EXPECT_FALSE(dlg->GetButton(IDC_LOG_SHOW_INFO)->GetCheck());
}

TEST_F(LogBarTest, RecycledItemLeavesTheList) {
  const int first = log->add_log(log_error, "first");
  for (int i = 1; i < CBaseLog::capacity; ++i) log->add_log(log_error, "more");
  ASSERT_EQ(rows().size(), static_cast<std::size_t>(CBaseLog::capacity));
  EXPECT_EQ(rows().front(), "错误|" + std::to_string(first) + "|first");
  const int next = log->add_log(log_error, "newest");
  ASSERT_EQ(rows().size(), static_cast<std::size_t>(CBaseLog::capacity));
  EXPECT_EQ(rows().front(), "错误|" + std::to_string(first + 1) + "|more");
  EXPECT_EQ(rows().back(), "错误|" + std::to_string(next) + "|newest");
}

TEST_F(LogBarTest, ClearAllEmptiesListAndLogButNotTheNumbers) {
  log->add_log(log_error, "x");
  const int last = log->add_log(log_warning, "y");
  click(IDC_LOG_CLEAR);
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(log->get_logs().empty());
  const int next = log->add_log(log_error, "z");
  EXPECT_EQ(next, last + 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"错误|" + std::to_string(next) + "|z"}));
}

TEST_F(LogBarTest, StatusMessagesGoToProgressWhileShown) {
  CBaseStatus* st = world->core->status;
  CTextProgressCtrl* p = frame->GetProgressCtrl();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isHidden());

  struct Case {
    const char* a;
    const char* b;
    const char* shown;
  };
  for (const Case c : {Case{"first", nullptr, "first"}, Case{"first", "", "first"}, Case{"a", "b", "ab"},
                       Case{"", "b", ""}}) {
    st->msg(c.a, c.b);
    EXPECT_EQ(status_text(), c.shown);
  }
  st->msg("kept", nullptr);
  st->msg(nullptr, "ignored");
  EXPECT_EQ(status_text(), "kept");

  st->show_progress(100000);
  EXPECT_FALSE(p->isHidden());
  EXPECT_EQ(p->maximum(), 65535);
  EXPECT_EQ(p->value(), 0);
  st->set_pos(10);
  st->tick();
  EXPECT_EQ(p->value(), 11);
  st->msg("loading ", "100%");
  EXPECT_EQ(p->GetText(), "loading 100%");
  EXPECT_EQ(status_text(), "kept");
  // A log line while the progress shows goes into the progress caption.
  log->add_log(log_info, "Save OK, ");
  EXPECT_EQ(p->GetText(), "Save OK, ");

  st->show_progress(0);
  EXPECT_TRUE(p->isHidden());
  st->msg("after", nullptr);
  EXPECT_EQ(status_text(), "after");
}

// What a widget draws: its runs of text, one after the other without the
// blanks between them (a painter may take a word for a run of its own),
// and whether they all stand on one line inside the widget's height. A
// run drawn again at its place (a bar draws its text over its filled part
// and again beside it) counts once.
struct Drawn {
  QString text;
  bool one_line_whole = true;
};
Drawn drawn(QWidget* w) {
  Drawn d;
  const std::vector<lftest::DrawnRun> runs = lftest::drawn_runs(w);
  if (runs.empty()) d.one_line_whole = false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const lftest::DrawnRun& r = runs[i];
    bool again = false;
    for (std::size_t j = 0; j < i; ++j) again = again || (runs[j].text == r.text && runs[j].box == r.box);
    if (!again) d.text += r.text;
    if (std::abs(r.box.top() - runs.front().box.top()) > 0.5 || r.box.top() < -1.0 ||
        r.box.bottom() > w->height() + 1.0)
      d.one_line_whole = false;
  }
  d.text.remove(QRegularExpression(QStringLiteral("\\s")));
  return d;
}
std::string without_blanks(const char* text) {
  return QString::fromUtf8(text).remove(QRegularExpression(QStringLiteral("\\s"))).toStdString();
}

TEST_F(LogBarTest, AMessageOfSeveralLinesShowsOnOneLineOfTheStatusBar) {
  // Maximised as the editor shows it: the bar has room for these lines
  // (a longer one is shortened, the window keeps its size).
  frame->setGeometry(frame->screen()->availableGeometry());
  frame->showMaximized();
  ASSERT_TRUE(lftest::wait_until([&]() { return frame->isVisible(); }));
  ASSERT_TRUE(lftest::wait_for_server_size(frame));
  auto* pane = frame->GetMessageBar()->findChild<QWidget*>(QStringLiteral("pane_0"));
  ASSERT_NE(pane, nullptr);
  auto* label = pane->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  CTextProgressCtrl* progress = frame->GetProgressCtrl();
  struct Case {
    const char* logged;
    const char* shown;
  };
  const Case cases[] = {
      // A box's text of two lines, echoed by the log: one sentence after
      // the other.
      {"无法保存配置信息!\n启动窗口测试用的临时文件夹 /tmp/lf 已满或无法写入 (No space left on device)。",
       "无法保存配置信息! 启动窗口测试用的临时文件夹 /tmp/lf 已满或无法写入 (No space left on device)。"},
      {"贴图加载失败！\r\n\r\nbad.jpg\n", "贴图加载失败！ bad.jpg"},
      {"Saved to\n  /home/user/scene.lfd  ", "Saved to — /home/user/scene.lfd"},
      // One line stays as it was written.
      {"  Rebuild Crate_01 ", "  Rebuild Crate_01 "},
  };
  for (const Case& c : cases) {
    log->add_log(log_error, c.logged);
    EXPECT_EQ(status_text(), c.shown) << c.logged;
    const Drawn d = drawn(label);
    EXPECT_EQ(d.text.toStdString(), without_blanks(c.shown)) << c.logged;
    EXPECT_TRUE(d.one_line_whole) << c.logged;
  }
  // While a progress shows, the line goes into its caption the same way
  // (drawn over the bar and again in the colour of what it fills).
  world->core->status->show_progress(10);
  log->add_log(log_error, cases[0].logged);
  EXPECT_EQ(progress->GetText(), cases[0].shown);
  // Its first line as far as the bar has room, "…" where it has none.
  const Drawn d = drawn(progress);
  const QString seen = QString(d.text).remove(QStringLiteral("…"));
  EXPECT_TRUE(seen.startsWith(QStringLiteral("无法保存配置信息!"))) << d.text.toStdString();
  EXPECT_TRUE(QString::fromStdString(without_blanks(cases[0].shown)).startsWith(seen)) << d.text.toStdString();
  EXPECT_TRUE(d.one_line_whole);
  world->core->status->show_progress(0);
}

}  // namespace
