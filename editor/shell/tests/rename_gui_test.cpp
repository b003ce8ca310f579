// The batch-rename dialog: the preview follows the template and the start
// number, shows the old and the new names side by side however wide, and
// OK refuses a template that gives no names.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <string>
#include <vector>

#include "editor/shell/dialogs/rename.h"
#include "outside/lfui/superedit.h"
#include "testsupport/drawntext.h"
#include "testsupport/namefit.h"
#include "testsupport/testsupport.h"

namespace {

template <class W>
W* ctl(QWidget* dlg, int id) {
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

// The names of a column, row by row: as the list gives them to be drawn,
// or whole in the tip of a cell that shows one shortened.
std::vector<std::string> column(QTreeView* list, int col) {
  std::vector<std::string> out;
  const QAbstractItemModel* m = list->model();
  for (int i = 0; i < m->rowCount(); ++i) {
    const QModelIndex cell = m->index(i, col);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    out.push_back((tip.isEmpty() ? cell.data().toString() : lftest::tip_text(tip)).toStdString());
  }
  return out;
}

// The text the list draws in the cell.
std::string drawn(QTreeView* list, const QModelIndex& index) {
  const QRectF cell = list->visualRect(index);
  QString text;
  for (const lftest::DrawnRun& run : lftest::drawn_runs(list->viewport()))
    if (cell.contains(run.box.center())) text += run.text;
  return text.trimmed().toStdString();
}

TEST(RenameDialog, PreviewFollowsTemplateAndStartNumber) {
  CDlgRename dlg;
  dlg.SetOldNames({"box", "lamp"});
  dlg.show();
  auto* list = ctl<QTreeView>(&dlg, CDlgRename::IDC_LIST);
  auto* tmpl = ctl<QLineEdit>(&dlg, CDlgRename::IDC_TEMPLATE);
  auto* start = ctl<CSuperEdit>(&dlg, CDlgRename::IDC_START);
  ASSERT_TRUE(list && tmpl && start);
  EXPECT_EQ(tmpl->text().toStdString(), "*_###");
  EXPECT_EQ(start->text().toStdString(), "0");
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"box", "lamp"}));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"box_000", "lamp_001"}));

  // A start number being typed updates every row at each key, before it is
  // entered; while the text holds no number the entered one counts.
  start->setFocus();
  start->selectAll();
  const struct {
    int erase;  // backspaces first
    const char* keys;
    std::vector<std::string> names;
  } typed[] = {
      {0, "1", {"box_001", "lamp_002"}},
      {0, "0", {"box_010", "lamp_011"}},
      {0, "0", {"box_100", "lamp_101"}},
      {3, "", {"box_000", "lamp_001"}},
      {0, "x", {"box_000", "lamp_001"}},
      {1, "100", {"box_100", "lamp_101"}},
  };
  for (const auto& t : typed) {
    for (int i = 0; i < t.erase; ++i) QTest::keyClick(start, Qt::Key_Backspace);
    QTest::keyClicks(start, QString::fromLatin1(t.keys));
    EXPECT_EQ(column(list, 1), t.names) << start->text().toStdString();
  }
  EXPECT_EQ(start->get_pos(), 0.0f);  // not entered yet

  tmpl->setText(QStringLiteral("lamp#*"));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"lamp100box", "lamp101lamp"}));
  // The arrow keys step the entered number and the preview follows.
  QTest::keyClick(start, Qt::Key_Return);
  QTest::keyClick(start, Qt::Key_Up);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"lamp101box", "lamp102lamp"}));
  QTest::keyClick(start, Qt::Key_Down);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"lamp100box", "lamp101lamp"}));
  // Typed over but never entered: OK takes the number the preview shows.
  start->selectAll();
  QTest::keyClicks(start, "7");
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"lamp7box", "lamp8lamp"}));
  QTest::mouseClick(ctl<QPushButton>(&dlg, 1), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetNewNames(), (std::vector<std::string>{"lamp7box", "lamp8lamp"}));
  EXPECT_EQ(column(list, 1), dlg.GetNewNames());
}

// Every cell shows its name whole, however wide the old names, the numbers
// or the template, where the list has room: each column is as wide as its
// widest name needs (the widest name need not be the first row's, nor the
// widest old name's). Where it has not, both columns stay in the list's
// width, their names shortened with "…" and whole in the cell's tip.
TEST(RenameDialog, EveryNameShowsInSightSideBySide) {
  using Names = std::vector<std::string>;
  const std::string wide = "WWWWWWWWWWWWWWWW";
  const std::string m12 = "mmmmmmmmmmmm";
  const struct {
    const char* what;
    Names names;
    const char* tmpl;   // typed over the default, when given
    const char* start;  // typed over 0, when given
    Names expected;
    bool wider = false;  // than the list: names are shortened
  } cases[] = {
      {"short names", {"box", "lamp"}, nullptr, nullptr, {"box_000", "lamp_001"}},
      {"an old name wider than the least column",
       {"Barrel_Metal_Large_With_Handles", "a"},
       nullptr,
       nullptr,
       {"Barrel_Metal_Large_With_Handles_000", "a_001"}},
      {"the number gains a digit in the last row", {m12, m12, m12}, "*#", "98", {m12 + "98", m12 + "99", m12 + "100"}},
      {"the widest old name first, the longest number last",
       {wide, "i", "i", "i"},
       "*_#",
       "97",
       {wide + "_97", "i_98", "i_99", "i_100"}},
      {"a long template", {"box"}, "*_and_a_template_of_many_more_letters_###", nullptr,
       {"box_and_a_template_of_many_more_letters_000"}},
      {"Chinese names", {"大厅吊灯主灯组", "灯"}, "light_*_###", nullptr, {"light_大厅吊灯主灯组_000", "light_灯_001"}},
      {"names wider than the list", {std::string(120, 'W'), "lamp"}, "new_*", nullptr,
       {"new_" + std::string(120, 'W'), "new_lamp"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgRename dlg;
    dlg.SetOldNames(c.names);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* list = ctl<QTreeView>(&dlg, CDlgRename::IDC_LIST);
    auto* tmpl = ctl<QLineEdit>(&dlg, CDlgRename::IDC_TEMPLATE);
    auto* start = ctl<CSuperEdit>(&dlg, CDlgRename::IDC_START);
    ASSERT_TRUE(list && tmpl && start);
    if (c.tmpl) {
      tmpl->setFocus();
      tmpl->selectAll();
      QTest::keyClicks(tmpl, QString::fromUtf8(c.tmpl));
    }
    if (c.start) {
      start->setFocus();
      start->selectAll();
      QTest::keyClicks(start, QString::fromUtf8(c.start));
    }
    ASSERT_EQ(column(list, 1), c.expected);
    EXPECT_LE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
    for (int row = 0; row < static_cast<int>(c.names.size()); ++row) {
      const std::size_t r = static_cast<std::size_t>(row);
      for (int col = 0; col < 2; ++col) {
        const QModelIndex cell = list->model()->index(row, col);
        const std::string& name = col == 0 ? c.names[r] : c.expected[r];
        EXPECT_TRUE(lftest::shows_name(list, cell, QString::fromStdString(name))) << name;
        const std::string shown = drawn(list, cell);
        if (shown == name)
          EXPECT_TRUE(cell.data(Qt::ToolTipRole).isNull()) << "a whole name needs no tip";
        else
          EXPECT_TRUE(c.wider) << "shortened where the list has room: " << shown;
      }
    }
  }
}

TEST(RenameDialog, OkRefusesAnUnusableTemplateAndStaysOpen) {
  lftest::MessageBoxRecorder boxes;
  CDlgRename dlg;
  dlg.SetOldNames({"box"});
  dlg.show();
  ctl<QLineEdit>(&dlg, CDlgRename::IDC_TEMPLATE)->setText(QStringLiteral("*_*"));
  EXPECT_EQ(column(ctl<QTreeView>(&dlg, CDlgRename::IDC_LIST), 1), std::vector<std::string>{""});
  QTest::mouseClick(ctl<QPushButton>(&dlg, 1), Qt::LeftButton);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"请输入一个正确的更名模版！"});
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_NE(dlg.result(), QDialog::Accepted);
}

}  // namespace
