#include "outside/lfui/reportlist.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelection>
#include <QScrollBar>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "testsupport/deadlines.h"
#include "testsupport/drawntext.h"
#include "testsupport/namefit.h"
#include "testsupport/testsupport.h"

namespace {

struct Item {
  std::string name;
  std::string faces;
};

// A list of Items with a text and a number column, filled by its hooks.
class ItemList : public CReportList {
 public:
  int init_calls = 0, caption_calls = 0;

 protected:
  void init_list() override {
    ++init_calls;
    insert_column("名称", 0, 80, CDT_TEXT);
    insert_column("面数", 1, 60, CDT_NUMBER);
  }
  void refresh_item_caption(int index) override {
    ++caption_calls;
    ReportListItemData* d = get_binded_data(index);
    if (!d) return;
    const Item* item = static_cast<const Item*>(d->ptr);
    d->captions[0] = item->name;
    d->captions[1] = item->faces;
    d->image = 0;
  }
};

std::string shown(const CReportList& list, int row, int col) {
  return list.model()->data(list.model()->index(row, col)).toString().toStdString();
}

std::vector<std::string> column(const CReportList& list, int col) {
  std::vector<std::string> out;
  for (int i = 0; i < list.get_item_count(); ++i) out.push_back(shown(list, i, col));
  return out;
}

// Columns narrower than their headers and captions need.
class NarrowList : public ItemList {
 protected:
  void init_list() override {
    insert_column("碰撞类型", 0, 20, CDT_TEXT);
    insert_column("面数", 1, 10, CDT_NUMBER);
    insert_column("位置", 0, 300, CDT_TEXT);
  }
};

// Whether the view shows the text of the cell (or of the column's header
// for row -1) without shortening it: what a cell leaves for its text is its
// width less the view's margins around the text and the icon.
bool whole(const CReportList& list, int row, int col) {
  QStyleOption opt;
  opt.initFrom(&list);
  const QFontMetrics fm(list.font());
  if (row < 0) {
    const QString title = list.model()->headerData(col, Qt::Horizontal).toString();
    const int margin = list.style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, list.header());
    return fm.elidedText(title, Qt::ElideRight, list.columnWidth(col) - 2 * margin) == title;
  }
  const QModelIndex i = list.model()->index(row, col);
  const QString text = i.data().toString();
  const int pad = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, &list) + 1);
  const int icon = i.data(Qt::DecorationRole).isNull() ? 0 : list.iconSize().width() + 4;
  return fm.elidedText(text, Qt::ElideRight, list.columnWidth(col) - pad - icon) == text;
}

class ReportListTest : public ::testing::Test {
 protected:
  void make_items(int n) {
    items.clear();
    for (int i = 0; i < n; ++i) items.push_back({"item" + std::to_string(i), std::to_string(i * 10)});
  }
  std::vector<Item> items;
  ItemList list;
};

}  // namespace

TEST_F(ReportListTest, AppendBindsPointersAndFillsCaptionsThroughTheHook) {
  make_items(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.append_item(&items[static_cast<std::size_t>(i)]), i);
  EXPECT_EQ(list.init_calls, 1);  // set up once, before the first row
  EXPECT_EQ(list.get_column_count(), 2);
  EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString().toStdString(), "名称");
  ASSERT_NE(list.get_binded_data(2), nullptr);
  EXPECT_EQ(list.get_binded_data(2)->ptr, &items[2]);
  EXPECT_EQ(list.get_binded_data(2)->captions, (std::vector<std::string>{"item2", "20"}));
  EXPECT_EQ(shown(list, 1, 0), "item1");
  EXPECT_EQ(list.get_binded_data(3), nullptr);
  EXPECT_EQ(list.get_binded_data(-1), nullptr);

  EXPECT_EQ(list.find_index_from_ptr_binded(&items[1], 1), 1);
  Item stranger;
  EXPECT_EQ(list.find_index_from_ptr_binded(&stranger, 1), -1);

  EXPECT_TRUE(list.remove_item(0));
  EXPECT_FALSE(list.remove_item(5));
  EXPECT_EQ(list.find_index_from_ptr_binded(&items[1], 1), 0);
  EXPECT_EQ(list.find_index_from_ptr_binded(&items[0], 1), -1);
  list.remove_all_items();
  EXPECT_EQ(list.get_item_count(), 0);
}

TEST_F(ReportListTest, RefreshAndRefillShowTheObjectsAsTheyAreNow) {
  make_items(3);
  std::list<Item*> ptrs{&items[2], &items[0]};
  list.refill_list(ptrs);
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"item2", "item0"}));
  items[0].name = "renamed";
  items[2].faces = "7";
  EXPECT_EQ(shown(list, 1, 0), "item0");  // not before the refresh
  list.refresh_all_item_caption();
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"item2", "renamed"}));
  EXPECT_EQ(shown(list, 0, 1), "7");
  list.refill_list(std::vector<Item*>{&items[1]});
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"item1"}));
}

TEST(ReportListColumns, FitTheirHeadersAndCaptionsAndFollowThem) {
  NarrowList list;
  list.set_image_list({QIcon(QPixmap(16, 16))});
  std::vector<Item> items{{"Crate_Wood_01", "4096"}, {"b", "1"}};
  list.refill_list(std::vector<Item*>{&items[0], &items[1]});
  list.resize(600, 160);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, lftest::kStateWaitMs));
  for (int col = 0; col < 2; ++col) {
    EXPECT_TRUE(whole(list, -1, col)) << col;
    for (int row = 0; row < 2; ++row) EXPECT_TRUE(whole(list, row, col)) << row << " " << col;
  }
  EXPECT_EQ(list.columnWidth(2), 300);  // wide enough as it was given

  // A caption that grows after a refresh widens its column...
  const int was = list.columnWidth(0);
  items[1].name = "Barrel_Metal_Large_Rusty";
  list.refresh_all_item_caption();
  EXPECT_TRUE(whole(list, 1, 0));
  EXPECT_GT(list.columnWidth(0), was);
  // ...and one that shrinks again gives the room back.
  items[1].name = "b";
  list.refresh_item(1);
  EXPECT_EQ(list.columnWidth(0), was);
  // So does the widest row when it goes.
  items[1].name = "Barrel_Metal_Large_Rusty";
  list.refresh_item(1);
  ASSERT_GT(list.columnWidth(0), was);
  list.remove_item(1);
  EXPECT_EQ(list.columnWidth(0), was);

  // The sort indicator takes room in the header too.
  QHeaderView* h = list.header();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(h->sectionViewportPosition(1) + list.columnWidth(1) / 2, h->height() / 2));
  ASSERT_TRUE(list.header()->isSortIndicatorShown());
  QStyleOptionHeader opt;
  opt.initFrom(list.header());
  const int mark = list.style()->pixelMetric(QStyle::PM_HeaderMarkSize, &opt, list.header());
  const QFontMetrics fm(list.font());
  EXPECT_GE(list.columnWidth(1), fm.horizontalAdvance(QStringLiteral("面数")) + mark);
}

// Captions too long for the view: every column stays within it, the
// numbers whole, the texts that lack room shortened with "…" (the widest
// first) with the whole caption as their tip; the columns follow the
// view's width and come back as the captions get short again.
TEST(ReportListColumns, StayInTheViewAtAnyCaptionLength) {
  ItemList list;
  list.set_image_list({QIcon(QPixmap(16, 16))});
  const std::string long_name(300, 'W');
  std::vector<Item> items{{long_name, "4096"}, {"box", "12"}};
  list.refill_list(std::vector<Item*>{&items[0], &items[1]});
  list.resize(320, 160);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, lftest::kStateWaitMs));
  const auto within = [&list]() {
    return list.columnWidth(0) + list.columnWidth(1) <= list.viewport()->width() &&
           list.horizontalScrollBar()->maximum() == 0;
  };
  // The text each cell draws, as the view paints it.
  const auto drawn = [&list](int row, int col) {
    const QRectF cell = list.visualRect(list.model()->index(row, col));
    QString text;
    for (const lftest::DrawnRun& run : lftest::drawn_runs(list.viewport()))
      if (cell.contains(run.box.center())) text += run.text;
    return text.trimmed().toStdString();
  };
  for (int width : {320, 200, 480}) {
    SCOPED_TRACE(width);
    list.resize(width, 160);
    ASSERT_TRUE(lftest::wait_until([&]() { return list.viewport()->width() < width && within(); }))
        << list.columnWidth(0) << " + " << list.columnWidth(1) << " in " << list.viewport()->width();
    EXPECT_TRUE(whole(list, -1, 1));
    EXPECT_TRUE(whole(list, 0, 1));
    EXPECT_TRUE(whole(list, 1, 1));
    const std::string shown = drawn(0, 0);
    EXPECT_LT(shown.size(), long_name.size());
    EXPECT_EQ(shown.substr(shown.size() - 3), "…");
    EXPECT_EQ(drawn(1, 0), "box");
    EXPECT_TRUE(lftest::shows_name(&list, list.model()->index(0, 0), QString::fromStdString(long_name)));
  }
  // Short again: as wide as the column was given.
  items[0].name = "crate";
  list.refresh_item(0);
  EXPECT_EQ(list.columnWidth(0), 80);
  EXPECT_EQ(drawn(0, 0), "crate");
}

TEST_F(ReportListTest, SelectsByPointersAndScrollsTheFirstIntoView) {
  make_items(200);
  for (Item& it : items) list.append_item(&it);
  list.resize(240, 120);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, lftest::kStateWaitMs));
  const QModelIndex row150 = list.model()->index(150, 0);
  ASSERT_FALSE(list.viewport()->rect().contains(list.visualRect(row150)));

  list.selecte_items_by_ptr_binded(std::vector<Item*>{&items[170], &items[150]}, 1);
  EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(row150)));
  std::vector<Item*> got;
  list.get_ptr_binded_from_selected_items(got);
  EXPECT_EQ(got, (std::vector<Item*>{&items[150], &items[170]}));

  // A new selection replaces the old one; pointers not listed are ignored.
  Item stranger;
  list.selecte_items_by_ptr_binded(std::vector<Item*>{&items[1], &stranger}, 0);
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{1}));
  list.selecte_items_by_ptr_binded(std::vector<Item*>{}, 0);
  EXPECT_TRUE(list.get_ptr_binded_from_selected_items().empty());
}

// A selection of many rows reaches the view as one range for each run of
// neighbouring rows, every range across all columns, and reads back as the
// rows chosen; rows selected cell by cell count once all their cells are.
TEST_F(ReportListTest, SelectionIsGivenAsOneRangeARunOfRows) {
  make_items(300);
  std::vector<Item*> ptrs;
  for (Item& it : items) ptrs.push_back(&it);
  list.refill_list(ptrs);
  struct Case {
    const char* what;
    std::function<bool(int)> chosen;
    int runs;
  };
  const Case cases[] = {
      {"all", [](int) { return true; }, 1},
      {"none", [](int) { return false; }, 0},
      {"every other", [](int r) { return r % 2 == 0; }, 150},
      {"three blocks", [](int r) { return r < 10 || (r >= 20 && r < 30) || r == 299; }, 3},
      {"all but one", [](int r) { return r != 150; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Item*> wanted;
    std::vector<int> rows;
    // Given out of order and with repeats, as a selection list may be.
    for (int r = 299; r >= 0; --r)
      if (c.chosen(r)) {
        wanted.push_back(&items[std::size_t(r)]);
        wanted.push_back(&items[std::size_t(r)]);
        rows.insert(rows.begin(), r);
      }
    list.selecte_items_by_ptr_binded(wanted, 0);
    const QItemSelection sel = list.selectionModel()->selection();
    EXPECT_EQ(sel.size(), c.runs);
    std::vector<int> covered;
    for (const QItemSelectionRange& range : sel) {
      EXPECT_EQ(range.left(), 0);
      EXPECT_EQ(range.right(), list.get_column_count() - 1);
      for (int r = range.top(); r <= range.bottom(); ++r) covered.push_back(r);
    }
    std::sort(covered.begin(), covered.end());
    EXPECT_EQ(covered, rows);
    EXPECT_EQ(list.get_selected_indices(), rows);
    for (int r : {0, 1, 9, 10, 150, 299})
      EXPECT_EQ(list.selectionModel()->isRowSelected(r, QModelIndex()), c.chosen(r)) << r;
  }

  // Cells chosen one by one: a row counts once each of its cells is.
  QItemSelectionModel* m = list.selectionModel();
  m->clearSelection();
  m->select(list.model()->index(5, 0), QItemSelectionModel::Select);
  m->select(list.model()->index(7, 1), QItemSelectionModel::Select);
  EXPECT_TRUE(list.get_selected_indices().empty());
  m->select(list.model()->index(5, 1), QItemSelectionModel::Select);
  m->select(QItemSelection(list.model()->index(2, 0), list.model()->index(3, 1)), QItemSelectionModel::Select);
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(list.get_ptr_binded_from_selected_items(), (std::vector<void*>{&items[2], &items[3], &items[5]}));
}

// Refilled with the same objects in the same order, the rows stay: the
// selection and the place scrolled to stay with them, and the captions are
// asked for again. Other objects make new rows.
TEST_F(ReportListTest, RefillWithTheSameObjectsKeepsRowsSelectionAndScrolling) {
  make_items(200);
  std::vector<Item*> ptrs;
  for (Item& it : items) ptrs.push_back(&it);
  list.refill_list(ptrs);
  list.resize(240, 120);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, lftest::kStateWaitMs));
  list.selecte_items_by_ptr_binded(std::vector<Item*>{&items[120], &items[121]}, 1);
  const int scrolled = list.verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  const ReportListItemData* row = list.get_binded_data(120);

  items[120].name = "renamed";
  list.refill_list(ptrs);
  EXPECT_EQ(list.get_binded_data(120), row);
  EXPECT_EQ(shown(list, 120, 0), "renamed");
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{120, 121}));
  EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);

  std::swap(ptrs[0], ptrs[1]);
  list.refill_list(ptrs);
  EXPECT_EQ(shown(list, 0, 0), "item1");
  EXPECT_TRUE(list.get_selected_indices().empty());
}

TEST_F(ReportListTest, NumberColumnSortsByValueAndSelectionFollows) {
  items = {{"b", "10"}, {"A", "9"}, {"c", "100"}, {"d", "x"}, {"e", "-2.5"}};
  for (Item& it : items) list.append_item(&it);
  list.selecte_items_by_ptr_binded(std::vector<Item*>{&items[2]}, 0);

  list.sort_items(1, true);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"x", "-2.5", "9", "10", "100"}));
  EXPECT_EQ(list.get_selected_indices(), (std::vector<int>{4}));
  EXPECT_EQ(list.find_index_from_ptr_binded(&items[2], 1), 4);  // indices are display rows
  list.sort_items(1, false);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"100", "10", "9", "-2.5", "x"}));
  list.sort_items(0, true);  // text: without regard to case
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"A", "b", "c", "d", "e"}));
  EXPECT_EQ(list.get_ptr_binded_from_selected_items(), (std::vector<void*>{&items[2]}));
}

TEST_F(ReportListTest, HeaderClickSortsAndClicksReachTheHooks) {
  items = {{"b", "10"}, {"a", "9"}};
  for (Item& it : items) list.append_item(&it);
  list.resize(240, 160);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, lftest::kStateWaitMs));

  QHeaderView* h = list.header();
  const QPoint faces(h->sectionViewportPosition(1) + 5, h->height() / 2);
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, faces);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"9", "10"}));
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, faces);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"10", "9"}));

  QSignalSpy clicked(&list, &CReportList::item_clicked);
  const QRect second = list.visualRect(list.model()->index(1, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(1).toInt(), 1);
  EXPECT_EQ(list.get_ptr_binded_from_selected_items(), (std::vector<void*>{&items[1]}));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
  ASSERT_EQ(clicked.count(), 2);
  EXPECT_EQ(clicked.at(1).at(1).toInt(), -1);  // beside the rows
}
