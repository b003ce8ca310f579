#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QImage>
#include <QSignalSpy>
#include <QMetaProperty>
#include <QTest>

#include <gtest/gtest.h>

#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/texlencombo.h"
#include "outside/lfui/uvaddresscombo.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/plaintext.h"
#include "testsupport/drawntext.h"
#include "testsupport/namefit.h"
#include "testsupport/testsupport.h"

#include <functional>
#include <string>

TEST(ButtonST, CheckStateOfPushLikeAndPlainButtons) {
  CButtonST check("Show Error");
  check.setCheckable(true);
  QSignalSpy clicks(&check, &QAbstractButton::clicked);
  check.SetCheck(1, 1);
  EXPECT_EQ(check.GetCheck(), 1);
  EXPECT_EQ(clicks.count(), 0);  // setting is not clicking
  check.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&check, lftest::kStateWaitMs));
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_EQ(check.GetCheck(), 0);
  EXPECT_EQ(clicks.count(), 1);

  CButtonST push("Clear all");
  push.SetCheck(1, 1);
  EXPECT_EQ(push.GetCheck(), 0);
}

namespace {

// The installation's icon `id` as a red 16 x 16 square, found where the
// program looks for its icons while the object lives.
struct RedIcon {
  lftest::TempDir dir;
  bool saved = false;
  explicit RedIcon(int id) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::red);
    saved = img.save(QString::fromStdString((dir.path() / (std::to_string(id) + ".png")).string()));
    QDir::setSearchPaths("lficons", {QString::fromStdString(dir.path().string())});
  }
  ~RedIcon() { QDir::setSearchPaths("lficons", {}); }
};

}  // namespace

TEST(ButtonST, IconOnlyButtonKeepsItsCaptionAsTooltip) {
  const RedIcon icon262(262);
  ASSERT_TRUE(icon262.saved);

  EXPECT_TRUE(iconfun::load_icon(nullptr, 263).isNull());
  const QIcon icon = iconfun::load_icon(nullptr, 262);
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

  CButtonST b("Show Infomation");
  b.init_with_icon(262, 1);
  EXPECT_EQ(b.toolTip(), "Show Infomation");
  b.init_with_icon_and_tooltip(262, "显示信息", 1);
  EXPECT_EQ(b.toolTip(), QString::fromUtf8("显示信息"));
}

// At the width it asks for, a button draws its whole caption: what it
// draws is what a much wider button draws in the same place (captions from
// the left, so they stand alike), not a shortened caption with "...".
TEST(ButtonST, ItsWidthHoldsTheWholeCaption) {
  for (const char* caption : {"Octree", "1:1", "查看Alpha通道", "编辑ATX动画贴图", "Apply"}) {
    SCOPED_TRACE(caption);
    for (bool checked : {false, true}) {
      auto draw = [&](int extra) {
        CButtonST b(QString::fromUtf8(caption));
        b.setFlat(true);
        b.set_align_left(true);
        b.setCheckable(true);
        b.SetCheck(checked ? 1 : 0, 0);
        b.resize(b.sizeHint().width() + extra, 24);
        return b.grab().toImage();
      };
      const QImage fitted = draw(0);
      // The caption's part: the fitted button less its right margin and
      // edge, which the wider one does not have there.
      const QRect caption_part(0, 0, fitted.width() - 3, fitted.height());
      EXPECT_EQ(fitted.copy(caption_part), draw(60).copy(caption_part)) << checked;
    }
  }
}

// At the width it asks for, a button of the family draws its caption whole
// in every look it takes: centred or from the left, narrow or not, with an
// icon or without, pressed, checked or disabled. A caption placed a pixel
// off, or left a fraction of a pixel short, comes out shortened ("Octr…").
TEST(ButtonST, AtItsOwnWidthEveryLookDrawsTheWholeCaption) {
  const RedIcon icon262(262);
  ASSERT_TRUE(icon262.saved);
  struct Look {
    const char* name;
    std::function<void(CButtonST&, bool)> set;
  };
  const Look looks[] = {
      {"as made", [](CButtonST&, bool) {}},
      {"pressed", [](CButtonST& b, bool on) { b.setDown(on); }},
      {"checked", [](CButtonST& b, bool on) { b.SetCheck(on ? 1 : 0, 0); }},
      {"disabled", [](CButtonST& b, bool on) { b.setEnabled(!on); }},
  };
  for (const char* caption : {"Octree", "None", "1:1", "Apply", "查看Alpha通道", "与可见性一致"}) {
    for (int icon : {0, 262}) {
      for (bool left : {false, true}) {
        for (int narrow : {0, 1}) {
          CButtonST b(QString::fromUtf8(caption));
          b.setCheckable(true);
          if (icon) b.init_with_icon(icon, 0);
          b.set_align_left(left);
          b.narrow = narrow;
          b.resize(b.sizeHint());
          for (const Look& look : looks) {
            SCOPED_TRACE(std::string(caption) + (icon ? ", icon" : "") + (left ? ", from the left" : ", centred") +
                         (narrow ? ", narrow, " : ", ") + look.name);
            look.set(b, true);
            QString drawn;
            for (const lftest::DrawnRun& r : lftest::drawn_runs(&b)) {
              drawn += r.text;
              EXPECT_GE(r.box.left(), 0.0);
              EXPECT_LE(r.box.right(), b.width() + 0.5);
            }
            EXPECT_EQ(drawn.toStdString(), caption);
            look.set(b, false);
          }
        }
      }
    }
  }
}

// A button that shows a name of any length beside a caption and an "X",
// as a page's row holds one: the row asks for no more room whatever the
// name's length; in a narrow row the name is shortened with "…" (at its
// end, or in its middle for a path) and its tip holds it whole; where the
// row is wide enough it stands whole with no tip. '&' marks no key.
TEST(ButtonST, ANameOfAnyLengthFitsTheRoomItIsGiven) {
  auto repeated = [](const QString& part, int n) {
    QString s;
    while (s.size() < n) s += part;
    return s.left(n).trimmed();
  };
  const QString names[] = {
      repeated(QStringLiteral("Camera over the northern gate "), 150),
      repeated(QStringLiteral("NorthernGateOfTheOldHarbour"), 200),
      repeated(QStringLiteral("老港口北门上方的定点相机与灯塔"), 120),
      QStringLiteral("R&D ") + repeated(QStringLiteral("hall/"), 130),
  };
  for (const platform::ui::Elide where : {platform::ui::Elide::End, platform::ui::Elide::Middle}) {
    int least_row = -1;
    for (const QString& name : names) {
      SCOPED_TRACE(name.left(12).toStdString() + (where == platform::ui::Elide::Middle ? ", middle" : ", end"));
      QWidget row;
      auto* layout = new QHBoxLayout(&row);
      layout->addWidget(new QLabel(QStringLiteral("触发物体"), &row));
      auto* b = new CButtonST(&row);
      b->show_names(where);
      b->setText(platform::ui::plain_caption(name));
      layout->addWidget(b, 1);
      layout->addWidget(new CButtonST(QStringLiteral("X"), &row));
      const int least = row.minimumSizeHint().width();
      if (least_row < 0) least_row = least;
      EXPECT_EQ(least, least_row) << "the row's least width follows the name";
      EXPECT_LT(row.sizeHint().width(), b->fontMetrics().horizontalAdvance(name) / 2);

      row.resize(320, row.sizeHint().height());
      row.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&row, lftest::kStateWaitMs));
      EXPECT_TRUE(lftest::shows_name(b, name));
      QString drawn;
      for (const lftest::DrawnRun& r : lftest::drawn_runs(b)) drawn += r.text;
      EXPECT_EQ(drawn.endsWith(name.right(3)), where == platform::ui::Elide::Middle) << drawn.toStdString();
      EXPECT_EQ(lftest::tip_text(b->toolTip()), name);

      row.resize(row.width() - b->width() + b->fontMetrics().horizontalAdvance(name) + 40, row.height());
      ASSERT_TRUE(lftest::wait_until([&]() { return b->toolTip().isEmpty(); })) << "a whole name keeps a tip";
      drawn.clear();
      for (const lftest::DrawnRun& r : lftest::drawn_runs(b)) drawn += r.text;
      EXPECT_EQ(drawn, name);
    }
  }
}

TEST(IconFun, ImageListCutsTheBitmapAndKeysOutMagenta) {
  lftest::TempDir dir;
  // Three 18 x 16 images on magenta: a red, a green and a blue square.
  QImage strip(54, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i)
    for (int y = 4; y < 12; ++y)
      for (int x = 5; x < 13; ++x) strip.setPixelColor(18 * i + x, y, colours[i]);
  ASSERT_TRUE(strip.save(QString::fromStdString((dir.path() / "136.png").string())));
  QDir::setSearchPaths("lfbitmaps", {QString::fromStdString(dir.path().string())});

  EXPECT_EQ(iconfun::load_bitmap(136).size(), QSize(54, 16));
  EXPECT_TRUE(iconfun::load_bitmap(137).isNull());
  EXPECT_TRUE(iconfun::load_image_list(137, 16).isEmpty());
  const QList<QIcon> images = iconfun::load_image_list(136, 18);
  ASSERT_EQ(images.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QImage img = images[i].pixmap(18, 16).toImage();
    EXPECT_EQ(img.size(), QSize(18, 16)) << i;
    EXPECT_EQ(img.pixelColor(8, 8), colours[i]) << i;
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << i;  // the magenta is gone
  }
  // A width that does not divide the bitmap leaves the rest out.
  EXPECT_EQ(iconfun::load_image_list(136, 16).size(), 3);
  EXPECT_EQ(iconfun::load_image_list(136, 20).size(), 2);
  QDir::setSearchPaths("lfbitmaps", {});
}

TEST(ButtonST, PictureFromAFileFitsTheSizeOnTheBackground) {
  lftest::TempDir dir;
  QImage wide(200, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  const std::string file = (dir.path() / "wide.png").string();
  ASSERT_TRUE(wide.save(QString::fromStdString(file)));

  CButtonST b("face");
  ASSERT_EQ(b.set_bitmap_from_file(file, nullptr, 60, 60, 0, 0, lfui::rgb(255, 255, 255)), 1);
  const QImage& shown = b.get_bitmap();
  ASSERT_EQ(shown.size(), QSize(60, 60));
  EXPECT_EQ(shown.pixelColor(30, 5), QColor(Qt::white));   // margin above the 60 x 30 band
  EXPECT_EQ(shown.pixelColor(30, 30), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(30, 55), QColor(Qt::white));  // margin below
  EXPECT_EQ(b.iconSize(), QSize(60, 60));

  // An unreadable file clears the picture.
  const std::string junk = dir.write("junk.png", "no picture").string();
  EXPECT_EQ(b.set_bitmap_from_file(junk, nullptr, 60, 60, 0, 0, lfui::rgb(255, 255, 255)), 0);
  EXPECT_TRUE(b.get_bitmap().isNull());
  EXPECT_EQ(b.set_bitmap_from_file("", nullptr, 60, 60, 0, 0, lfui::rgb(255, 255, 255)), 0);
}

TEST(IntCombo, ValuesFollowTheirEntries) {
  CIntCombo combo;
  combo.add_value("Wrap", 1);
  combo.add_value("Mirror", 2);
  combo.add_value("Clamp", 3);
  EXPECT_TRUE(combo.set_cur_value(3));
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.get_cur_value(), 3);
  EXPECT_FALSE(combo.set_cur_value(7));  // unknown value: nothing selected
  EXPECT_EQ(combo.get_cur_value(), -1);

  // Filled the other way: the values written first, then the entries
  // cleared (the values stay) and the texts inserted.
  combo.values = {10, 20};
  combo.clear_content();
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.values, (std::vector<int>{10, 20}));
  combo.insertItem(0, "ten");
  combo.insertItem(1, "twenty");
  EXPECT_TRUE(combo.set_cur_value(20));
  EXPECT_EQ(combo.currentText(), "twenty");
}

TEST(TexLenCombo, PowersOfTwoAndTypedText) {
  CTexLenCombo combo;
  combo.init_combo();
  std::vector<int> offered;
  for (int i = 0; i < combo.count(); ++i) offered.push_back(combo.itemText(i).toInt());
  EXPECT_EQ(offered, (std::vector<int>{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}));
  EXPECT_EQ(combo.values, offered);
  EXPECT_EQ(combo.get_cur_value(), -1);
  EXPECT_TRUE(combo.set_cur_value(1024));
  EXPECT_EQ(combo.get_cur_value(), 1024);
  EXPECT_EQ(combo.get_text_value(), 1024);
  EXPECT_FALSE(combo.set_cur_value(100));
  EXPECT_EQ(combo.currentText(), "");

  // Typed text: a length on offer is its entry; any text reads as a number or 0.
  combo.setEditText("256");
  EXPECT_EQ(combo.get_cur_value(), 256);
  combo.setEditText("300");
  EXPECT_EQ(combo.get_cur_value(), -1);
  EXPECT_EQ(combo.get_text_value(), 300);
  EXPECT_EQ(combo.count(), 10);  // typing adds nothing
  const std::pair<const char*, int> texts[] = {{" 64 ", 64}, {"-8", -8}, {"abc", 0}, {"12ab", 0}, {"", 0},
                                               {"99999999999", 0}, {"+16", 16}};
  for (const auto& [t, want] : texts) EXPECT_EQ(CTexLenCombo::parse_length(t), want) << t;
}

TEST(UvAddressCombo, OffersTheAddressModesInPlaceOfWhatItHeld) {
  CUvAddressCombo combo;
  for (const char* t : {"无", "线性", "Mipmap"}) combo.add_value(t, 0);
  combo.setCurrentIndex(1);
  combo.init_combo();
  std::vector<std::string> texts;
  for (int i = 0; i < combo.count(); ++i) texts.push_back(combo.itemText(i).toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Wrap", "Mirror", "Clamp", "Border", "MirrorOnce"}));
  EXPECT_EQ(combo.values, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(combo.get_cur_value(), -1);
  EXPECT_TRUE(combo.set_cur_value(3));
  EXPECT_EQ(combo.currentText(), "Clamp");
  EXPECT_FALSE(combo.set_cur_value(0));
}

TEST(IconComboBox, DataOfTheSelectionAndUserChoices) {
  CIconComboBox combo;
  combo.add_item("三维模型", 158, 0);
  combo.add_item("相机", 277, 0);
  QSignalSpy chosen(&combo, &CIconComboBox::sel_changed);
  EXPECT_TRUE(combo.set_sel_by_data(277));
  EXPECT_EQ(combo.get_sel_data(), 277);
  EXPECT_EQ(chosen.count(), 0);  // the program's choice is not the user's
  EXPECT_FALSE(combo.set_sel_by_data(5));
  EXPECT_EQ(combo.get_sel_data(), -1);
  combo.set_sel_by_data(277);
  QTest::keyClick(&combo, Qt::Key_Up);  // the user picks the entry above
  EXPECT_EQ(combo.get_sel_data(), 158);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(1).toInt(), 0);
}

TEST(ColorBtn, KeepsTheColourAndClampsWhatItDraws) {
  struct Colour {
    float r, g, b, a;
  };
  CColorBtn btn;
  btn.set_color(Colour{0.5f, 1.5f, -1.0f, 0.25f});
  EXPECT_EQ(btn.get_color(), (std::array<float, 4>{0.5f, 1.5f, -1.0f, 0.25f}));
  const QColor c = btn.get_qcolor();
  EXPECT_EQ(c.green(), 255);
  EXPECT_EQ(c.blue(), 0);
  EXPECT_NEAR(c.redF(), 0.5, 0.01);
}

// A greyed swatch still shows its colour, faded towards the face: two
// colours stay told apart, and neither draws as the bare face.
TEST(ColorBtn, AGreyedSwatchShowsItsColourFaded) {
  auto middle = [](CColorBtn& b) {
    b.resize(40, 20);
    return b.grab().toImage().pixelColor(20, 10);
  };
  CColorBtn red, blue;
  red.set_color(1.0f, 0.0f, 0.0f);
  blue.set_color(0.0f, 0.0f, 1.0f);
  const QColor face = red.palette().color(QPalette::Disabled, QPalette::Button);
  EXPECT_EQ(middle(red), QColor(255, 0, 0));
  red.setEnabled(false);
  blue.setEnabled(false);
  const QColor faded_red = middle(red), faded_blue = middle(blue);
  EXPECT_NE(faded_red, face);
  EXPECT_NE(faded_blue, face);
  EXPECT_GT(faded_red.red(), faded_blue.red());
  EXPECT_LT(faded_red.blue(), faded_blue.blue());
  // The value it shows is its own, greyed or not.
  EXPECT_EQ(red.metaObject()->userProperty().read(&red).value<QColor>(), QColor(255, 0, 0));
}
