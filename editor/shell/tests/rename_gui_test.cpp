// The batch-rename dialog: the preview follows the template and the start
// number, and OK refuses a template that gives no names.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "editor/shell/dialogs/rename.h"
#include "outside/lfui/superedit.h"
#include "testsupport/testsupport.h"

namespace {

template <class W>
W* ctl(QWidget* dlg, int id) {
  W* w = dlg->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

std::vector<std::string> column(QTreeWidget* list, int col) {
  std::vector<std::string> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(col).toStdString());
  return out;
}

TEST(RenameDialog, PreviewFollowsTemplateAndStartNumber) {
  CDlgRename dlg;
  dlg.SetOldNames({"box", "lamp"});
  dlg.show();
  auto* list = ctl<QTreeWidget>(&dlg, CDlgRename::IDC_LIST);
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

TEST(RenameDialog, OkRefusesAnUnusableTemplateAndStaysOpen) {
  lftest::MessageBoxRecorder boxes;
  CDlgRename dlg;
  dlg.SetOldNames({"box"});
  dlg.show();
  ctl<QLineEdit>(&dlg, CDlgRename::IDC_TEMPLATE)->setText(QStringLiteral("*_*"));
  EXPECT_EQ(column(ctl<QTreeWidget>(&dlg, CDlgRename::IDC_LIST), 1), std::vector<std::string>{""});
  QTest::mouseClick(ctl<QPushButton>(&dlg, 1), Qt::LeftButton);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"请输入一个正确的更名模版！"});
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_NE(dlg.result(), QDialog::Accepted);
}

}  // namespace
