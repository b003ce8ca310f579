// Dialogs placed by their templates' rectangles, fitted to their texts:
// each control as wide as its text needs, what stands beyond it moved on,
// the boxes around it and the dialog grown with it.
#include "platform/ui/fittexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "testsupport/deadlines.h"
#include "testsupport/drawntext.h"

#include <map>
#include <vector>

using platform::ui::fit_texts;

namespace {

template <class W>
W* at(W* w, int x, int y, int width, int height) {
  w->setGeometry(x, y, width, height);
  return w;
}

// The dialog's controls do not overlap one another unless they did before
// (a box and what it frames).
void expect_apart(const std::vector<QWidget*>& controls) {
  for (QWidget* a : controls)
    for (QWidget* b : controls) {
      if (a == b || qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b)) continue;
      EXPECT_FALSE(a->geometry().intersects(b->geometry()))
          << a->objectName().toStdString() << " " << b->objectName().toStdString();
    }
}

class FitTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.setFixedSize(300, 200);
    box = named(at(new QGroupBox(QStringLiteral("Box"), &dlg), 5, 5, 200, 60), "box");
    caption = named(at(new QLabel(QStringLiteral("一个很长的标题文字:"), &dlg), 10, 25, 30, 16), "caption");
    field = named(at(new QLineEdit(&dlg), 45, 22, 60, 20), "field");
    browse = named(at(new QPushButton(QStringLiteral("..."), &dlg), 110, 22, 30, 20), "browse");
    ok = named(at(new QPushButton(QStringLiteral("OK"), &dlg), 210, 10, 60, 20), "ok");
    check = named(at(new QCheckBox(QStringLiteral("显示碰撞场景以及更多的文字"), &dlg), 10, 80, 60, 20), "check");
    note = named(at(new QLabel(QStringLiteral("缺点：资源文件将散落于磁盘的任意位置，不便管理；将lfd文件复制到其它电脑，"
                                              "会发生资源文件找不到的现象"),
                               &dlg),
                     10, 110, 200, 16),
                 "note");
    note->setWordWrap(true);
    cancel = named(at(new QPushButton(QStringLiteral("取消"), &dlg), 10, 140, 60, 20), "cancel");
    for (QWidget* w : controls()) before[w] = w->geometry();
  }
  template <class W>
  W* named(W* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
  }
  std::vector<QWidget*> controls() const { return {box, caption, field, browse, ok, check, note, cancel}; }

  QDialog dlg;
  QGroupBox* box;
  QLabel* caption;
  QLineEdit* field;
  QPushButton* browse;
  QPushButton* ok;
  QCheckBox* check;
  QLabel* note;
  QPushButton* cancel;
  std::map<QWidget*, QRect> before;
};

}  // namespace

TEST_F(FitTexts, ControlsGrowToTheirTextsAndPushWhatStandsBeyondThem) {
  fit_texts(&dlg);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, lftest::kStateWaitMs));

  // The caption takes its text's width; its row moves on by as much, the
  // box around it widens by as much.
  const int grew = caption->width() - before[caption].width();
  EXPECT_EQ(caption->width(), caption->sizeHint().width());
  EXPECT_GT(grew, 0);
  for (QWidget* w : std::vector<QWidget*>{field, browse, ok})
    EXPECT_EQ(w->pos(), before[w].topLeft() + QPoint(grew, 0)) << w->objectName().toStdString();
  EXPECT_EQ(box->width(), before[box].width() + grew);
  EXPECT_EQ(field->width(), before[field].width());  // a field of free text keeps its width

  // The check box takes its caption's width where it stands.
  EXPECT_EQ(check->geometry(), QRect(before[check].topLeft(), QSize(check->sizeHint().width(), 20)));
  // The wrapped text takes the lines it needs; what stands below it moves
  // down by as much, and stays at its place across.
  EXPECT_EQ(note->height(), note->heightForWidth(note->width()));
  EXPECT_GT(note->height(), before[note].height());
  EXPECT_EQ(cancel->pos(), before[cancel].topLeft() + QPoint(0, note->height() - before[note].height()));

  // The dialog holds it all, with the margins it had at its right and
  // bottom, and its size stays fixed.
  EXPECT_EQ(dlg.width(), std::max(300, ok->geometry().right() + 1 + (300 - before[ok].right() - 1)));
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
  for (QWidget* w : controls()) EXPECT_TRUE(dlg.rect().contains(w->geometry())) << w->objectName().toStdString();
  expect_apart(controls());

  // Shown again, it stays as it is.
  std::map<QWidget*, QRect> fitted;
  for (QWidget* w : controls()) fitted[w] = w->geometry();
  dlg.hide();
  dlg.show();
  for (QWidget* w : controls()) EXPECT_EQ(w->geometry(), fitted[w]) << w->objectName().toStdString();
}

TEST_F(FitTexts, ATemplateWithRoomForItsTextsStaysAsItIs) {
  caption->setText(QStringLiteral("名:"));
  check->setText(QStringLiteral("开"));
  note->setText(QStringLiteral("短"));
  fit_texts(&dlg);
  for (QWidget* w : controls()) EXPECT_EQ(w->geometry(), before[w]) << w->objectName().toStdString();
  EXPECT_EQ(dlg.size(), QSize(300, 200));
}

TEST_F(FitTexts, TextsSetAfterTheControlsWerePlacedAreFittedWhenTheDialogShows) {
  caption->setText(QStringLiteral("名:"));
  fit_texts(&dlg);
  const QPoint field_was = field->pos();
  // As a dialog fills its controls before it shows.
  caption->setText(QStringLiteral("一个很长的标题文字:"));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, lftest::kStateWaitMs));
  EXPECT_EQ(caption->width(), caption->sizeHint().width());
  EXPECT_EQ(field->pos(), field_was + QPoint(caption->width() - before[caption].width(), 0));
}

TEST(FitTextsIn, ABoxHoldingItsOwnControlsGrowsAndMovesItsNeighbours) {
  QDialog dlg;
  dlg.setFixedSize(240, 100);
  auto* group = at(new QGroupBox(QStringLiteral("Palette Saturation:"), &dlg), 5, 5, 150, 50);
  auto* low = at(new QRadioButton(QStringLiteral("25%  50%  75%  和更多"), group), 8, 20, 40, 20);
  auto* high = at(new QRadioButton(QStringLiteral("40%"), group), 60, 20, 60, 20);
  auto* beside = at(new QPushButton(QStringLiteral("OK"), &dlg), 170, 20, 60, 20);
  const QRect group_was = group->geometry(), high_was = high->geometry(), beside_was = beside->geometry();

  fit_texts(&dlg);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, lftest::kStateWaitMs));
  const int grew = low->width() - 40;
  EXPECT_EQ(low->width(), low->sizeHint().width());
  EXPECT_EQ(high->pos(), high_was.topLeft() + QPoint(grew, 0));
  EXPECT_EQ(group->width(), group_was.width() + grew);
  EXPECT_EQ(beside->pos(), beside_was.topLeft() + QPoint(grew, 0));
  EXPECT_TRUE(group->rect().contains(high->geometry()));
  EXPECT_TRUE(dlg.rect().contains(beside->geometry()));
}

namespace {

// True when every run of text the drop list draws for its current choice
// lies inside the room it was drawn in (half a pixel is anti-aliasing's).
bool choice_whole(QComboBox* combo) {
  const std::vector<lftest::DrawnRun> runs = lftest::drawn_runs(combo);
  if (runs.empty()) return false;
  for (const lftest::DrawnRun& r : runs) {
    const QRectF room = r.clip.isNull() ? QRectF(combo->rect()) : r.clip;
    if (lftest::has_elision_mark(r.text) || r.box.right() > room.right() + 0.5 || r.box.left() < room.left() - 0.5)
      return false;
  }
  return true;
}

}  // namespace

// The width a drop list needs shows each of its choices, icon and text,
// whole when chosen, and hardly more: 3 pixels less cuts the widest. In a
// template dialog the list grows to it and pushes what stands beside it.
TEST(FitTextsIn, ADropListGrowsToShowEachChoiceWhole) {
  for (int pixels : {0, 20}) {
    SCOPED_TRACE(pixels);
    QDialog dlg;
    dlg.setFixedSize(400, 100);
    if (pixels) {
      QFont f = dlg.font();
      f.setPixelSize(pixels);
      dlg.setFont(f);
    }
    auto* combo = at(new QComboBox(&dlg), 10, 10, 40, 24);
    QPixmap swatch(16, 16);
    swatch.fill(Qt::blue);
    combo->setIconSize(QSize(16, 16));
    combo->addItem(QIcon(swatch), QStringLiteral("Normal"));
    combo->addItem(QStringLiteral("使用贴图alpha"));
    combo->addItem(QIcon(swatch), QStringLiteral("使用贴图alpha"));
    auto* after = at(new QPushButton(QStringLiteral("OK"), &dlg), 60, 10, 60, 24);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, lftest::kStateWaitMs));

    const int need = platform::ui::combo_width_for(combo);
    combo->resize(need, 24);
    for (int i = 0; i < combo->count(); ++i) {
      combo->setCurrentIndex(i);
      EXPECT_TRUE(choice_whole(combo)) << i;
    }
    combo->resize(need - 3, 24);
    combo->setCurrentIndex(2);  // the widest, with its icon
    EXPECT_FALSE(choice_whole(combo));

    combo->resize(40, 24);
    fit_texts(&dlg);
    EXPECT_GE(combo->width(), need);
    EXPECT_EQ(after->x(), combo->geometry().right() + 1 + 10);  // the gap it had
  }
}

namespace {

// True when the control draws its text and every line of it stands inside
// the control and the room it was drawn in, down and up (a line reaching a
// pixel past loses nothing of its glyphs).
bool line_whole(QWidget* w) {
  const std::vector<lftest::DrawnRun> runs = lftest::drawn_runs(w);
  if (runs.empty()) return false;
  for (const lftest::DrawnRun& r : runs) {
    QRectF room(w->rect());
    if (!r.clip.isNull()) room &= r.clip;
    if (r.box.top() < room.top() - 1.0 || r.box.bottom() > room.bottom() + 1.0) return false;
  }
  return true;
}

}  // namespace

// The height the font's line needs: a control placed at it shows its text
// whole, at the usual font and at a large one; at half of it the text is
// cut through.
TEST(FitTextsIn, AControlAsHighAsItsLineNeedsShowsItWhole) {
  for (int pixels : {0, 28}) {
    SCOPED_TRACE(pixels);
    QDialog dlg;
    dlg.setFixedSize(300, 300);
    if (pixels) {
      QFont f = dlg.font();
      f.setPixelSize(pixels);
      dlg.setFont(f);
    }
    QPixmap swatch(16, 16);
    swatch.fill(Qt::blue);
    auto* combo = new QComboBox(&dlg);
    combo->setIconSize(QSize(16, 16));
    combo->addItem(QIcon(swatch), QStringLiteral("Normal"));
    auto* field = new QLineEdit(QStringLiteral("100.00 (cm)"), &dlg);
    auto* label = new QLabel(QStringLiteral("相机类型:"), &dlg);
    const std::vector<QWidget*> controls{combo, new QPushButton(QStringLiteral("确 定"), &dlg), field, label};
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, lftest::kStateWaitMs));
    for (QWidget* w : controls) {
      SCOPED_TRACE(w->metaObject()->className());
      w->resize(200, 20);
      const int need = platform::ui::height_for_text(w);
      EXPECT_GE(need, QFontMetrics(w->font()).height());
      w->resize(200, need);
      EXPECT_TRUE(line_whole(w));
      w->resize(200, need / 2);
      EXPECT_FALSE(line_whole(w));
    }
  }
}
