// Rows of controls on pages of a fixed width: they wrap instead of
// squeezing their texts, and stand in one line where the page is wide.
#include "platform/ui/wraplayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/deadlines.h"

using platform::ui::WrapForm;
using platform::ui::WrapLayout;

namespace {

// A page of the width with the layout, shown and laid out at the height
// its width needs.
void show_at(QWidget& page, int width) {
  page.resize(width, page.layout()->totalHeightForWidth(width));
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, lftest::kStateWaitMs));
  page.resize(width, page.layout()->totalHeightForWidth(width));
  QApplication::processEvents();
}

// Every control at least as wide as it asks to be, inside the page, and
// none over another.
void expect_whole(const QWidget& page, const std::vector<QWidget*>& controls) {
  for (QWidget* w : controls) {
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
    EXPECT_TRUE(page.rect().contains(w->geometry())) << w->objectName().toStdString();
    for (QWidget* other : controls) {
      if (other == w) continue;
      EXPECT_FALSE(w->geometry().intersects(other->geometry())) << w->objectName().toStdString();
    }
  }
}

std::vector<QWidget*> buttons(QWidget& page, WrapLayout* row, const std::vector<const char*>& captions) {
  std::vector<QWidget*> out;
  for (const char* c : captions) {
    auto* b = new QPushButton(QString::fromUtf8(c), &page);
    b->setObjectName(QString::fromUtf8(c));
    row->addWidget(b);
    out.push_back(b);
  }
  return out;
}

}  // namespace

TEST(WrapLayout, ARowWrapsWhereThePageIsTooNarrowAndStaysOneLineWhereItIsWide) {
  struct Case {
    int width;
    int lines;
  };
  QWidget probe;
  auto* probe_row = new WrapLayout(&probe);
  const auto probe_buttons = buttons(probe, probe_row, {"无", "开启", "与可见性一致"});
  const int one_line = probe_row->sizeHint().width();
  const Case cases[] = {{one_line + 40, 1}, {one_line - 10, 2}, {probe_buttons[2]->sizeHint().width() + 20, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    QWidget page;
    auto* row = new WrapLayout(&page);
    const auto controls = buttons(page, row, {"无", "开启", "与可见性一致"});
    show_at(page, c.width);
    expect_whole(page, controls);
    std::vector<int> tops;
    for (QWidget* w : controls)
      if (tops.empty() || w->y() > tops.back()) tops.push_back(w->y());
    EXPECT_EQ(static_cast<int>(tops.size()), c.lines);
  }
}

TEST(WrapLayout, ColumnsShareTheWidthAndDropToOneWhereTwoDoNotFit) {
  for (int width : {400, 150}) {
    SCOPED_TRACE(width);
    QWidget page;
    auto* grid = new WrapLayout(&page);
    grid->set_columns(2);
    const auto controls = buttons(page, grid, {"行走相机", "飞行相机", "绕物旋转相机", "创建动画相机..."});
    show_at(page, width);
    expect_whole(page, controls);
    const bool two = width == 400;
    // Cells of one width: two to a line, or one below the other.
    for (QWidget* w : controls) EXPECT_EQ(w->width(), controls[0]->width());
    EXPECT_EQ(controls[1]->y() == controls[0]->y(), two);
    EXPECT_EQ(controls[2]->x(), controls[0]->x());
  }
}

TEST(WrapLayout, AnItemThatExpandsTakesWhatItsLineLeaves) {
  QWidget page;
  auto* row = new WrapLayout(&page);
  auto* caption = new QLabel(QStringLiteral("图片"), &page);
  auto* file = new QPushButton(QStringLiteral("None"), &page);
  file->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(caption);
  row->addWidget(file);
  show_at(page, 300);
  const QMargins m = row->contentsMargins();
  EXPECT_EQ(file->geometry().right(), 300 - m.right() - 1);
  EXPECT_EQ(caption->width(), caption->sizeHint().width());
}

TEST(WrapForm, FieldsStandBehindTheWidestCaptionAndWhatFollowsWrapsBelow) {
  for (int width : {420, 200}) {
    SCOPED_TRACE(width);
    QWidget page;
    auto* form = new WrapForm(&page);
    std::vector<QWidget*> fields, autos, all;
    for (const char* caption : {"水平视角", "近裁减面很长的名字"}) {
      auto* label = new QLabel(QString::fromUtf8(caption), &page);
      auto* field = new QLineEdit(QStringLiteral("10000000.00"), &page);
      field->setMinimumWidth(110);
      auto* check = new QCheckBox(QStringLiteral("自动"), &page);
      form->add_row(label, field, {check});
      fields.push_back(field);
      autos.push_back(check);
      all.insert(all.end(), {label, field, check});
    }
    show_at(page, width);
    for (QWidget* w : all) {
      EXPECT_GE(w->width(), w->minimumSizeHint().width());
      EXPECT_TRUE(page.rect().contains(w->geometry()));
    }
    EXPECT_EQ(fields[0]->x(), fields[1]->x());  // in line behind the captions
    // Wide: the check box beside its field; narrow: in the next line.
    for (std::size_t i = 0; i < autos.size(); ++i) {
      const bool beside = autos[i]->y() < fields[i]->geometry().bottom();
      EXPECT_EQ(beside, width == 420) << i;
    }
  }
}

// A check box whose caption is longer than its page is wide: the caption
// wraps beside the box, and a click on it is a click on the box.
TEST(WrappingCheck, TheCaptionWrapsBesideTheBoxAndClicksIt) {
  const QString text = QStringLiteral("是天空球(太阳光晕可穿过)");
  for (int width : {500, 120}) {
    SCOPED_TRACE(width);
    QWidget page;
    auto* rows = new QVBoxLayout(&page);
    auto* check = new QCheckBox(text, &page);
    check->setObjectName(QStringLiteral("ctl_3344"));
    rows->addLayout(platform::ui::wrapping_check(check));
    show_at(page, width);
    auto* caption = page.findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), text);
    EXPECT_TRUE(check->text().isEmpty());
    EXPECT_EQ(check->accessibleName(), text);
    // Beside the box, inside the page, with every line it needs.
    EXPECT_GE(caption->x(), check->geometry().right());
    EXPECT_TRUE(page.rect().contains(caption->geometry()));
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
    const int lines = caption->heightForWidth(caption->width()) / caption->fontMetrics().lineSpacing();
    EXPECT_EQ(lines > 1, width == 120) << lines;
  }

  QWidget page;
  auto* rows = new QVBoxLayout(&page);
  auto* check = new QCheckBox(text, &page);
  rows->addLayout(platform::ui::wrapping_check(check));
  show_at(page, 120);
  auto* caption = page.findChild<QLabel*>();
  int clicks = 0;
  QObject::connect(check, &QAbstractButton::clicked, [&clicks]() { ++clicks; });
  QTest::mouseClick(caption, Qt::LeftButton, Qt::NoModifier, caption->rect().center());
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(clicks, 1);
  QTest::mouseClick(caption, Qt::LeftButton, Qt::NoModifier, caption->rect().center());
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(clicks, 2);
  QTest::mouseClick(caption, Qt::RightButton, Qt::NoModifier, caption->rect().center());
  EXPECT_FALSE(check->isChecked());

  // Greyed and hidden with the box; a greyed caption takes no click.
  check->setEnabled(false);
  EXPECT_FALSE(caption->isEnabled());
  QTest::mouseClick(caption, Qt::LeftButton, Qt::NoModifier, caption->rect().center());
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(clicks, 2);
  check->setEnabled(true);
  EXPECT_TRUE(caption->isEnabled());
  check->hide();
  EXPECT_TRUE(caption->isHidden());
  check->show();
  EXPECT_FALSE(caption->isHidden());
}
