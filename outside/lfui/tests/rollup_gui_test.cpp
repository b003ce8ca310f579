#include "outside/lfui/rollup.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "outside/lfui/buttonst.h"
#include "testsupport/deadlines.h"
#include "testsupport/drawntext.h"

namespace {

constexpr int kWidth = 200, kHeight = 300, kPageH = 200;
constexpr int kCol = kWidth - 6;  // one column beside the 6-pixel scroll strip

QWidget* make_page() {
  auto* p = new QWidget;
  p->resize(100, kPageH);
  return p;
}

void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class RollupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rollup = std::make_unique<CRollupCtrl>();
    rollup->resize(kWidth, kHeight);
    rollup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rollup.get(), lftest::kStateWaitMs));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rollup->insert_page("页" + std::to_string(i), i == 2 ? 1 : 0, make_page()), i);
  }
  QWidget* page(int i) { return rollup->get_page(i); }
  CButtonST* button(int i) { return rollup->get_page_info(i)->button; }
  std::unique_ptr<CRollupCtrl> rollup;
};

}  // namespace

TEST_F(RollupTest, PagesStartCollapsedWithIndentedHeaders) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(page(i)->isHidden());
    EXPECT_FALSE(button(i)->isChecked());
  }
  EXPECT_EQ(button(0)->geometry(), QRect(6, 0, kCol - 12, 16));
  EXPECT_EQ(button(1)->geometry(), QRect(6, 19, kCol - 12, 16));
  EXPECT_EQ(button(2)->geometry(), QRect(6 + 16, 38, kCol - 16 - 12, 16));  // level 1
  EXPECT_EQ(button(1)->text(), QString::fromUtf8("页1"));
  EXPECT_EQ(rollup->get_content_height(), 3 * 19);
  EXPECT_TRUE(rollup->get_page_info(2)->frame->isHidden());  // collapsed last page: header only
  EXPECT_FALSE(rollup->get_page_info(1)->frame->isHidden());
}

TEST_F(RollupTest, ExpandAllAndHeaderClicksLayThePagesOut) {
  rollup->expand_all_pages(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(page(i)->isHidden());
    EXPECT_TRUE(button(i)->isChecked());
    EXPECT_EQ(page(i)->geometry(), QRect(6, i * (kPageH + 19) + 16, kCol - 12, kPageH)) << i;
  }
  EXPECT_EQ(rollup->get_content_height(), 3 * (kPageH + 19));
  EXPECT_EQ(rollup->get_page_info(2)->frame->height(), kPageH + 19);  // last page
  EXPECT_EQ(rollup->get_page_info(0)->frame->height(), kPageH + 29);

  QTest::mouseClick(button(1), Qt::LeftButton);  // collapse the middle page
  EXPECT_TRUE(page(1)->isHidden());
  EXPECT_FALSE(button(1)->isChecked());
  EXPECT_EQ(button(2)->y(), kPageH + 19 + 19);
  QTest::mouseClick(button(1), Qt::LeftButton);
  EXPECT_FALSE(page(1)->isHidden());

  rollup->enable_page(0, 0);  // a disabled page shows its header only
  EXPECT_TRUE(page(0)->isHidden());
  EXPECT_FALSE(button(0)->isEnabled());
  EXPECT_EQ(button(1)->y(), 19);

  page(1)->resize(page(1)->width(), 50);  // a page that changes its height moves the rest
  EXPECT_EQ(button(2)->y(), 19 + 50 + 19);
}

TEST_F(RollupTest, DraggingThePagesScrollsWithinTheContent) {
  rollup->expand_all_pages(1);
  const int min_offset = kHeight - 3 * (kPageH + 19);
  // Pressed on a page's empty area: the page passes the press on.
  const QPoint at(20, 100);
  mouse(page(0), QEvent::MouseButtonPress, at, Qt::LeftButton);
  mouse(page(0), QEvent::MouseMove, at - QPoint(0, 100), Qt::LeftButton);
  EXPECT_EQ(rollup->get_scroll_pos(), -100);
  EXPECT_EQ(page(0)->y(), 16 - 100);
  EXPECT_EQ(button(1)->y(), kPageH + 19 - 100);
  mouse(page(0), QEvent::MouseMove, at - QPoint(0, 5000), Qt::LeftButton);
  EXPECT_EQ(rollup->get_scroll_pos(), min_offset);
  mouse(page(0), QEvent::MouseButtonRelease, at - QPoint(0, 5000), Qt::NoButton);
  mouse(page(0), QEvent::MouseMove, at, Qt::NoButton);  // no longer dragging
  EXPECT_EQ(rollup->get_scroll_pos(), min_offset);

  QWheelEvent up(QPointF(10, 10), QPointF(rollup->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 120),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(rollup.get(), &up);
  EXPECT_EQ(rollup->get_scroll_pos(), min_offset + 40);

  rollup->expand_all_pages(0);  // content fits again: back to the top
  EXPECT_EQ(rollup->get_scroll_pos(), 0);
}

TEST_F(RollupTest, OwnsOnlyThePagesItWasGiven) {
  QPointer<QWidget> owned = page(0);
  auto* kept = new QWidget;
  ASSERT_EQ(rollup->insert_page("kept", 0, kept, 0, 0), 0);
  EXPECT_EQ(rollup->find_page(kept), 0);
  EXPECT_EQ(rollup->insert_page("twice", 0, kept), -1);

  QWidget* gone = page(3);
  delete gone;  // a page deleted by someone else leaves the control
  EXPECT_EQ(rollup->get_pages_count(), 3);
  EXPECT_EQ(rollup->find_page(gone), -1);

  rollup.reset();
  EXPECT_TRUE(owned.isNull());
  EXPECT_EQ(kept->parent(), nullptr);
  delete kept;
}

// A page whose text wraps is as tall as the text needs at the rollup's
// width, and grows with a longer text: its last line stays on the page.
TEST(RollupPages, APageOfWrappingTextTakesTheHeightItsWidthNeeds) {
  CRollupCtrl rollup;
  rollup.resize(kWidth, kHeight);
  rollup.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rollup, lftest::kStateWaitMs));
  auto* page = new QWidget;
  auto* rows = new QVBoxLayout(page);
  auto* text = new QLabel(QStringLiteral("导航图上下左右四条边所对应的世界坐标"));
  text->setWordWrap(true);
  rows->addWidget(text);
  auto* last = new QLabel(QStringLiteral("end"));
  rows->addWidget(last);
  ASSERT_EQ(rollup.insert_page("page", 0, page), 0);
  rollup.expand_all_pages(1);
  QApplication::processEvents();
  auto whole = [&]() {
    return text->height() >= text->heightForWidth(text->width()) && last->geometry().bottom() < page->height();
  };
  EXPECT_TRUE(whole());
  const int was = page->height();

  text->setText(text->text().repeated(4));
  QApplication::processEvents();  // the page asks for its layout anew
  EXPECT_TRUE(whole());
  EXPECT_GT(page->height(), was);
  EXPECT_EQ(rollup.get_content_height(), page->height() + 19);
}

// On a desktop with a larger font the headers grow with their captions'
// line (never below 16): each caption is drawn whole inside its header,
// each page starts under its header, the next header stands 3 pixels below
// the page, and the frames still run behind the middles of the headers.
TEST(RollupPages, HeadersGrowWithTheirCaptionsFont) {
  CRollupCtrl rollup;
  rollup.resize(kWidth, 2000);
  rollup.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rollup, lftest::kStateWaitMs));
  QFont large = rollup.font();
  large.setPixelSize(24);
  for (int i = 0; i < 3; ++i) {
    QWidget* p = make_page();
    p->setFont(large);
    ASSERT_EQ(rollup.insert_page("第" + std::to_string(i) + "页", 0, p), i);
  }
  rollup.expand_all_pages(1);
  rollup.expand_page(1, 0);
  QApplication::processEvents();

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RollupPageInfo* info = rollup.get_page_info(i);
    CButtonST* button = info->button;
    const int h = button->fontMetrics().height() + 2;
    ASSERT_GT(h, 16);
    EXPECT_EQ(button->height(), h);
    // Drawn as it stands (open or closed), and in the other state.
    for (int look = 0; look < 2; ++look) {
      const std::vector<lftest::DrawnRun> runs = lftest::drawn_runs(button);
      ASSERT_FALSE(runs.empty());
      for (const lftest::DrawnRun& r : runs) {
        EXPECT_FALSE(lftest::has_elision_mark(r.text));
        EXPECT_GE(r.box.top(), -1.0) << r.text.toStdString();
        EXPECT_LE(r.box.bottom(), button->height() + 1.0) << r.text.toStdString();
      }
      button->setChecked(!button->isChecked());
    }
    const QRect frame = info->frame->geometry();
    EXPECT_NEAR(frame.top() + 8, button->geometry().center().y(), 1);  // its top line
    // What the page takes, the next header (or the content's end) 3 below.
    if (info->expanded) {
      EXPECT_EQ(info->page->y(), button->geometry().bottom() + 1);
    }
    const int end = (info->expanded ? info->page->geometry() : button->geometry()).bottom() + 1 + 3;
    EXPECT_EQ(i + 1 < 3 ? rollup.get_page_info(i + 1)->button->y() : rollup.get_content_height(), end);
    if (i + 1 < 3) {  // ends behind the next header
      const QRect next = rollup.get_page_info(i + 1)->button->geometry();
      EXPECT_GT(frame.bottom(), next.top());
      EXPECT_LT(frame.bottom(), next.bottom());
    }
  }
}
