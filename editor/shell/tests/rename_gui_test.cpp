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

  // A typed start number updates every row at once.
  start->setFocus();
  start->selectAll();
  QTest::keyClicks(start, "100");
  QTest::keyClick(start, Qt::Key_Return);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"box_100", "lamp_101"}));

  tmpl->setText(QStringLiteral("lamp#*"));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"lamp100box", "lamp101lamp"}));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetNewNames(), (std::vector<std::string>{"lamp100box", "lamp101lamp"}));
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
