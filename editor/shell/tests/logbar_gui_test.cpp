// The log bar and the status sinks: lines listed by the filter mask, every
// line echoed in the status area, progress in the frame's text progress
// control, and the sinks leaving the core before the world goes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <memory>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/logbar/logbar.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "render/core/core.h"
#include "testsupport/testsupport.h"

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

}  // namespace
