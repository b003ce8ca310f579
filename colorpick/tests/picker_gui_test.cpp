// The colour picker's dialogs driven as a user would: OK and Cancel of the
// choose dialog, cells and saturation radios, the setup dialog, the
// add-colour dialog's edits, Pick and drags; and the drawing helpers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "colorpick/colorpick.h"
#include "testsupport/colorpickscript.h"
#include "testsupport/testsupport.h"

namespace {

// Runs act on the modal dialog as soon as it is up (the event loop of its
// exec runs the check).
void on_modal(std::function<void(QDialog*)> act) {
  // The zero timer fires once an event loop runs, so a test arms it before the blocking
  // pop_color_picker call. act is captured by value because on_modal has returned by then; when no
  // QDialog is the active modal widget yet, the same act is queued again.
  QTimer::singleShot(0, [act]() {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      act(d);
    else
      on_modal(act);
  });
}

// Null when the id is not there or belongs to something other than a button. click checks for
// that; the expectations that dereference the result directly rely on the control being there.
QAbstractButton* btn(QWidget* dlg, unsigned id) { return qobject_cast<QAbstractButton*>(dlg_item(dlg, id)); }

// A failed ASSERT leaves this helper, not the calling test, which goes on after it.
// QAbstractButton::click does nothing on a disabled button, so the target has to be enabled at
// this point.
void click(QWidget* dlg, unsigned id) {
  QAbstractButton* b = btn(dlg, id);
  ASSERT_NE(b, nullptr) << id;
  b->click();
}

// Samples one pixel inside the canvas, which must therefore be at least 3 x 3. The alpha byte is
// masked off to compare with qrgb_of, and 0xDEAD stands in when the id is no canvas, so the
// comparison fails instead of crashing.
QRgb pixel_of(QWidget* dlg, unsigned id) {
  auto* c = qobject_cast<c_canvas*>(dlg_item(dlg, id));
  return c ? c->surface().pixel(2, 2) & 0xFFFFFFu : 0xDEADu;
}

// The two formats hold red and blue at opposite ends: COLORREF 0x007F7FFF (red 255) becomes
// 0xFF7F7F here. qRgb sets the alpha byte, so it is masked away as in pixel_of.
QRgb qrgb_of(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu; }

// The picker's state lives in the global gColorPicker, so it is replaced before and after each
// test; within one test, successive pops share it. Message boxes raised meanwhile go to the
// recorder.
class PickerDialogs : public ::testing::Test {
 protected:
  void SetUp() override { gColorPicker = c_colorpick(); }
  void TearDown() override { gColorPicker = c_colorpick(); }

  // Opens the add-colour dialog from the choose dialog.
  static QWidget* open_add(QDialog* choose) {
    // The add-colour dialog does not block: the click returns with it open, and the caller can go
    // on using both dialogs from the same modal check.
    click(choose, IDC_ADD_CUSTOM);
    return gColorPicker.add_dlg;
  }
  // Types text into an edit of the add-colour dialog and leaves it.
  static std::string type_into(QWidget* add, unsigned id, const char* text) {
    auto* e = qobject_cast<QLineEdit*>(dlg_item(add, id));
    if (!e) return "<no edit>";
    e->setText(QString::fromUtf8(text));
    cp_msgdata d;
    d.id = static_cast<int>(id);
    // setText moves no focus, so the focus loss that makes the picker read the edit is delivered
    // by hand. The text returned afterwards is what the picker wrote back, for example "255" after
    // "300".
    gColorPicker.proc2(add, CPM_KILLFOCUS, d);
    return e->text().toStdString();
  }
  static std::string edit_text(QWidget* add, unsigned id) {
    auto* e = qobject_cast<QLineEdit*>(dlg_item(add, id));
    return e ? e->text().toStdString() : "<no edit>";
  }

  lftest::MessageBoxRecorder boxes;
};

// Three pops share one picker state. The first shows that the caller's incoming colour is not what
// OK returns: 0x00123456 goes in and the selected cell's 0x007F7FFF comes out.
TEST_F(PickerDialogs, OkGivesTheRememberedColourAndCancelLeavesTheCallersAlone) {
  COLORREF color = 0x00123456;
  on_modal([](QDialog* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "选择颜色");
    click(d, 1);
  });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 1);
  EXPECT_EQ(color, 0x007F7FFFu);

  // A click on a basic cell, then Cancel: nothing comes back...
  color = 0x00123456;
  // The cell ids are filled in before any dialog exists, and cell_ids and basic share their index,
  // so entry 20 names both the control and its colour.
  const unsigned cell = gColorPicker.cell_ids[20];
  on_modal([cell](QDialog* d) {
    QWidget* w = dlg_item(d, cell);
    ASSERT_NE(w, nullptr);
    // Sends a mouse press through the canvas itself, so its on_press path is covered as well as
    // the picker's reaction. The position is local to the cell.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(gColorPicker.selected, cell);
    EXPECT_EQ(gColorPicker.previous, 1007u);
    EXPECT_EQ(pixel_of(d, IDC_CHOSEN), qrgb_of(gColorPicker.basic[20]));
    click(d, 2);
  });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 0);
  EXPECT_EQ(color, 0x00123456u);

  // ...but the next pop opens on that cell.
  on_modal([cell](QDialog* d) {
    EXPECT_EQ(gColorPicker.selected, cell);
    click(d, 1);
  });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 1);
  EXPECT_EQ(color, gColorPicker.basic[20]);
}

TEST_F(PickerDialogs, EscapeClosesLikeCancel) {
  COLORREF color = 0x00ABCDEF;
  // QDialog turns the Escape key into reject(), so calling it takes the same way out without
  // needing keyboard focus.
  on_modal([](QDialog* d) { d->reject(); });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 0);
  EXPECT_EQ(color, 0x00ABCDEFu);
}

TEST_F(PickerDialogs, PaletteSetOneShowsItsSaturationsAndTheLowOneRebuildsTheCells) {
  _colornfo info;
  // Reads the current settings first so that setinfo changes the palette set and hands the other
  // fields back as they were. This comes before the pop because the dialog takes its radio texts
  // from the set as it opens.
  gColorPicker.getinfo(info);
  info.paletteset = 1;
  gColorPicker.setinfo(info);
  COLORREF color = 0;
  on_modal([](QDialog* d) {
    EXPECT_EQ(btn(d, IDC_SAT_LOW)->text().toStdString(), "40%");
    EXPECT_EQ(btn(d, IDC_SAT_MID)->text().toStdString(), "50%");
    EXPECT_EQ(btn(d, IDC_SAT_HIGH)->text().toStdString(), "60%");
    EXPECT_TRUE(btn(d, IDC_SAT_MID)->isChecked());
    click(d, IDC_SAT_LOW);
    // At 40% saturation and full value, the first cell keeps red at 255 and has green and blue at
    // 255 x 0.6 = 153 (0x99), which gives 0x009999FF.
    EXPECT_EQ(gColorPicker.basic[0], 0x009999FFu);
    EXPECT_EQ(pixel_of(d, IDC_FIRST_CELL), qrgb_of(0x009999FF));
    click(d, 1);
  });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 1);
  EXPECT_EQ(color, 0x009999FFu);  // the selected cell's new colour
}

TEST_F(PickerDialogs, SetupChangesTheSetAndTheColourSpace) {
  COLORREF color = 0;
  on_modal([](QDialog* choose) {
    // The inner check is armed before IDC_SETUP is clicked, because that click does not return
    // until the setup dialog closes. The assertion on its first line makes sure the timer met the
    // setup dialog and not the choose dialog again.
    on_modal([choose](QDialog* setup) {
      ASSERT_NE(setup, choose);
      EXPECT_EQ(setup->windowTitle().toStdString(), "Setup");
      EXPECT_TRUE(btn(setup, IDC_SETUP_HSV)->isChecked());
      EXPECT_TRUE(btn(setup, IDC_SETUP_SET0)->isChecked());
      click(setup, IDC_SETUP_HLS);
      click(setup, IDC_SETUP_SET1);
      click(setup, 1);
    });
    click(choose, IDC_SAT_HIGH);
    click(choose, IDC_SETUP);
    EXPECT_EQ(gColorPicker.colorspace, 1);
    EXPECT_EQ(gColorPicker.paletteset, 1);
    // satchoice keeps the 2 from the earlier IDC_SAT_HIGH click, while the radios go back to the
    // middle one, now labelled from the new set.
    EXPECT_EQ(gColorPicker.satchoice, 2);
    EXPECT_EQ(btn(choose, IDC_SAT_HIGH)->text().toStdString(), "60%");
    EXPECT_TRUE(btn(choose, IDC_SAT_MID)->isChecked());
    EXPECT_FALSE(btn(choose, IDC_SAT_HIGH)->isChecked());
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

TEST_F(PickerDialogs, AddDialogEditsPickAndCloseGiveTheButtonsBack) {
  COLORREF color = 0;
  on_modal([this](QDialog* choose) {
    QWidget* add = open_add(choose);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->windowTitle().toStdString(), "Add Color");
    EXPECT_EQ(gColorPicker.add_state, 1);
    EXPECT_FALSE(btn(choose, IDC_ADD_CUSTOM)->isEnabled());
    EXPECT_FALSE(btn(choose, IDC_SETUP)->isEnabled());
    // The selection moved to the first custom cell.
    EXPECT_EQ(gColorPicker.selected, IDC_FIRST_CUSTOM_CELL);
    // The edits start from the choose dialog's colour, 0x007F7FFF: red 255, green 127.
    EXPECT_EQ(edit_text(add, IDC_EDIT_R), "255");
    EXPECT_EQ(edit_text(add, IDC_EDIT_G), "127");

    // 300 is clamped to 255, which turns 0x007F7FFF into 0x007FFFFF. IDC_CURRENT follows the edit
    // while IDC_INITIAL keeps the starting colour for comparison.
    EXPECT_EQ(type_into(add, IDC_EDIT_G, "300"), "255");
    EXPECT_EQ(gColorPicker.current, 0x007FFFFFu);
    EXPECT_EQ(pixel_of(add, IDC_CURRENT), qrgb_of(0x007FFFFF));
    EXPECT_EQ(pixel_of(add, IDC_INITIAL), qrgb_of(0x007F7FFF));

    // Pick stores the current colour in the selected custom cell, here the first, and makes it the
    // chosen one. That is why OK on the choose dialog returns 0x007FFFFF at the end, after the
    // add-colour dialog has gone.
    click(add, IDC_PICK);
    EXPECT_EQ(gColorPicker.custom[0], 0x007FFFFFu);
    EXPECT_EQ(gColorPicker.chosen, 0x007FFFFFu);
    EXPECT_EQ(pixel_of(choose, IDC_FIRST_CUSTOM_CELL), qrgb_of(0x007FFFFF));

    // Esc on the add-colour dialog: its buttons come back at once.
    static_cast<QDialog*>(add)->reject();
    EXPECT_EQ(gColorPicker.add_state, 0);
    EXPECT_EQ(gColorPicker.add_dlg, nullptr);
    EXPECT_TRUE(btn(choose, IDC_ADD_CUSTOM)->isEnabled());
    EXPECT_TRUE(btn(choose, IDC_SETUP)->isEnabled());
    click(choose, 1);
  });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 1);
  EXPECT_EQ(color, 0x007FFFFFu);
}

// The cases run in turn through one edit of one open dialog. 99999999999 does not fit in 32 bits
// and still has to clamp to 255 rather than wrap; text without a number and empty text read as 0.
// Both the edit and the blue byte are checked.
TEST_F(PickerDialogs, EditTextsReadAsClampedNumbers) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {{"300", "255"}, {"99999999999", "255"}, {"-5", "0"}, {"abc", "0"}, {"", "0"}, {"42", "42"}};
  COLORREF color = 0;
  on_modal([&](QDialog* choose) {
    QWidget* add = open_add(choose);
    for (const Case& c : cases) {
      EXPECT_EQ(type_into(add, IDC_EDIT_B, c.text), c.shown) << c.text;
      EXPECT_EQ(GetBValue(gColorPicker.current), std::stoi(c.shown)) << c.text;
    }
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

// The hue edit maps 0..360 degrees to 0..255. Pure red is 360 in HSV, shown as 255, but 0 in HLS,
// shown as 0.
TEST_F(PickerDialogs, RedsHueEditDependsOnTheColourSpace) {
  struct Case {
    int space;
    const char* hue;
    const char* third_label;
  };
  const Case cases[] = {{0, "255", "V:"}, {1, "0", "L:"}};
  for (const Case& c : cases) {
    // SetUp runs once per test, not per case, so the loop resets the picker itself to start again
    // from 0x007F7FFF.
    gColorPicker = c_colorpick();
    _colornfo info;
    gColorPicker.getinfo(info);
    info.colorspace = c.space;
    gColorPicker.setinfo(info);
    COLORREF color = 0;
    on_modal([&](QDialog* choose) {
      QWidget* add = open_add(choose);
      // Clearing green and then blue takes 0x007F7FFF down to pure red, 0x000000FF, in both colour
      // spaces.
      type_into(add, IDC_EDIT_G, "0");
      type_into(add, IDC_EDIT_B, "0");
      EXPECT_EQ(gColorPicker.current, 0x000000FFu);
      EXPECT_EQ(edit_text(add, IDC_EDIT_H), c.hue) << c.space;
      auto* label = qobject_cast<QLabel*>(dlg_item(add, IDC_VALUE_LABEL));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text().toStdString(), c.third_label);
      click(choose, 2);
    });
    gColorPicker.pop_color_picker(nullptr, color);
  }
}

TEST_F(PickerDialogs, HueAndSaturationEditsOnGrey) {
  COLORREF color = 0;
  on_modal([this](QDialog* choose) {
    QWidget* add = open_add(choose);
    // Typing 0 into H makes the colour grey at its V.
    type_into(add, IDC_EDIT_H, "0");
    // The undefined hue is compared exactly because it is a marker value, not a computed angle.
    // The edit still shows it as 0.
    EXPECT_EQ(gColorPicker.hue, kUndefinedHue);
    EXPECT_EQ(gColorPicker.current, 0x00FFFFFFu);  // 0x7F7FFF has V 1
    EXPECT_EQ(edit_text(add, IDC_EDIT_H), "0");
    // A hue typed on grey first sets S to 1/180: the colour takes the hue.
    type_into(add, IDC_EDIT_H, "85");
    // H 85 is 85 / 255 x 360 = 120 degrees, pure green. With S 1/180 and V 1, red and blue are 255
    // x (1 - 1/180) = 253.6, truncated to 253 (0xFD), and green stays 255.
    EXPECT_EQ(gColorPicker.current, 0x00FDFFFDu);
    EXPECT_NEAR(gColorPicker.hue, 120.0f, 1e-3);
    EXPECT_EQ(edit_text(add, IDC_EDIT_H), "85");
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

// Ends the choose dialog while the add-colour dialog is still open. The picker must then drop its
// pointer, state and marker image, and the second pop checks that nothing left over keeps the add
// button disabled.
TEST_F(PickerDialogs, ClosingTheChooseDialogTakesTheAddDialogWithIt) {
  COLORREF color = 0;
  on_modal([this](QDialog* choose) {
    open_add(choose);
    click(choose, 1);
  });
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 1);
  EXPECT_EQ(gColorPicker.add_state, 0);
  EXPECT_EQ(gColorPicker.add_dlg, nullptr);
  EXPECT_TRUE(gColorPicker.light_marker.isNull());
  on_modal([](QDialog* choose) {
    EXPECT_TRUE(btn(choose, IDC_ADD_CUSTOM)->isEnabled());
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

TEST_F(PickerDialogs, DragsStopAtTheEdgesOfSpectrumAndBar) {
  COLORREF color = 0;
  on_modal([](QDialog* choose) {
    QWidget* add = open_add(choose);
    QWidget* bar = dlg_item(add, IDC_ADJUST);
    QWidget* spectrum = dlg_item(add, IDC_SPECTRUM);
    ASSERT_TRUE(bar && spectrum);
    // Channel 0 puts hue on the bar and saturation and value on the spectrum. A drag here is a
    // clickpick_DB press, clickpick_DD moves and a clickpick_DE release, all in global
    // coordinates.
    gColorPicker.channel = 0;

    // A press in the margin left of the bar, at its top, starts a bar drag.
    const QPoint top_left_of_bar = bar->mapToGlobal(QPoint(-3, 0));
    gColorPicker.clickpick_DB(add, top_left_of_bar);
    EXPECT_TRUE(gColorPicker.drag_bar);
    EXPECT_EQ(gColorPicker.bar_pos, 0);
    // The bar runs downwards from 360 to 0 degrees, so position 0 is hue 360 and position 180 is
    // hue 0.
    EXPECT_EQ(gColorPicker.hue, 360.0f);
    gColorPicker.clickpick_DD(add, top_left_of_bar + QPoint(0, -50));
    EXPECT_EQ(gColorPicker.bar_pos, 0);
    // The move back turns at once: no travel is stored past the edge.
    gColorPicker.clickpick_DD(add, top_left_of_bar + QPoint(0, -40));
    // Moves count from the previous cursor position: from -50 to -40 is 10 pixels down, so the bar
    // goes from 0 to 10 although the cursor is still above it.
    EXPECT_EQ(gColorPicker.bar_pos, 10);
    gColorPicker.clickpick_DD(add, top_left_of_bar + QPoint(0, 400));
    EXPECT_EQ(gColorPicker.bar_pos, 180);
    EXPECT_EQ(gColorPicker.hue, 0.0f);
    gColorPicker.clickpick_DE();
    EXPECT_FALSE(gColorPicker.drag_bar);
    // The release must also give up the mouse grab, or later mouse input would keep going to the
    // grabbing widget.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // Spectrum in channel 0: x is saturation, y one minus value.
    const QPoint corner = spectrum->mapToGlobal(QPoint(179, 0));
    gColorPicker.clickpick_DB(add, corner);
    EXPECT_TRUE(gColorPicker.drag_spectrum);
    // The press at (179, 0) moves 30 right and 30 up, past both edges, so the marker stops at 180
    // and 0: S 1 and V 1. The hue is still the 0 left by the bar drag, which makes the colour pure
    // red.
    gColorPicker.clickpick_DD(add, corner + QPoint(30, -30));
    EXPECT_EQ(gColorPicker.marker_x, 180);
    EXPECT_EQ(gColorPicker.marker_y, 0);
    EXPECT_EQ(gColorPicker.current, 0x000000FFu);  // hue 0, S 1, V 1
    gColorPicker.clickpick_DE();
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

// In the red, green and blue channels a component c lies at c / 255 x 180, fraction dropped: 51
// gives 36 and 127 gives 89 (from 89.6). Neither y nor the bar is turned upside down here, unlike
// value and hue in channel 0.
TEST_F(PickerDialogs, ChannelRadiosPlaceMarkerAndBarFromTheColour) {
  COLORREF color = 0;
  on_modal([](QDialog* choose) {
    QWidget* add = open_add(choose);
    type_into(add, IDC_EDIT_R, "51");  // 0x7F7FFF becomes R 51, G 127, B 127
    struct Case {
      unsigned radio;
      int x, y, bar;
    };
    const Case cases[] = {
        {IDC_CHANNEL_FIRST + 3, 89, 89, 36},  // R: x G, y B, bar R
        {IDC_CHANNEL_FIRST + 4, 36, 89, 89},  // G: x R, y B, bar G
        {IDC_CHANNEL_FIRST + 5, 36, 89, 89},  // B: x R, y G, bar B
    };
    for (const Case& c : cases) {
      click(add, c.radio);
      EXPECT_EQ(gColorPicker.channel, static_cast<int>(c.radio - IDC_CHANNEL_FIRST));
      EXPECT_EQ(gColorPicker.marker_x, c.x) << c.radio;
      EXPECT_EQ(gColorPicker.marker_y, c.y) << c.radio;
      EXPECT_EQ(gColorPicker.bar_pos, c.bar) << c.radio;
    }
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

TEST_F(PickerDialogs, MarkerShowsDarkOnLightAndWhiteOnDarkEvenAtTheCorners) {
  COLORREF color = 0;
  on_modal([](QDialog* choose) {
    QWidget* add = open_add(choose);
    click(add, IDC_CHANNEL_FIRST);  // H: S across, V down
    auto* spectrum = qobject_cast<c_canvas*>(dlg_item(add, IDC_SPECTRUM));
    ASSERT_NE(spectrum, nullptr);
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);

    // Top-left: white under the marker, whose own top-left lies outside
    // the spectrum; its cross is inverted to black, its open centre kept.
    gColorPicker.marker_x = 0;
    gColorPicker.marker_y = 0;
    // Setting the marker fields does not redraw anything, so the spectrum is drawn again
    // explicitly before its pixels are read.
    gColorPicker.draw_spectrum(add);
    const QImage& img = spectrum->surface();
    EXPECT_EQ(img.pixel(0, 2), black);  // the cross's lower arm
    EXPECT_EQ(img.pixel(3, 0), black);  // its right arm
    EXPECT_EQ(img.pixel(1, 1), white);  // the open centre

    // Bottom-right: dark under the marker, the cross turns white.
    gColorPicker.marker_x = 180;
    gColorPicker.marker_y = 180;
    gColorPicker.draw_spectrum(add);
    const QImage& dark = spectrum->surface();
    const QRgb under = dark.pixel(176, 176);
    // Confirms that the ground beside the marker is nearly black, so the white arms checked next
    // can come only from the marker.
    EXPECT_LT(qGreen(under) + qRed(under) + qBlue(under), 100);
    // Position 180 still has to show within the surface: the arms run along column 179 and row
    // 179, sampled here 3 pixels from the corner.
    EXPECT_EQ(dark.pixel(179, 176), white);  // upper arm
    EXPECT_EQ(dark.pixel(176, 179), white);  // left arm
    EXPECT_EQ(dark.pixel(177, 177), under);  // not on the cross
    click(choose, 2);
  });
  gColorPicker.pop_color_picker(nullptr, color);
}

// The script answers the pops in the order queued, so no dialog appears and no on_modal check is
// needed. Its second call sees 0x00010203 as incoming because the first answer was written to
// color, and the cancel leaves that value there.
TEST_F(PickerDialogs, TheHandlerAnswersInPlaceOfTheDialog) {
  lftest::ColorPickScript script;
  script.choose(0x00010203);
  script.cancel();
  COLORREF color = 0x00AAAAAA;
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 1);
  EXPECT_EQ(color, 0x00010203u);
  EXPECT_EQ(gColorPicker.pop_color_picker(nullptr, color), 0);
  EXPECT_EQ(color, 0x00010203u);
  ASSERT_EQ(script.calls().size(), 2u);
  EXPECT_EQ(script.calls()[0].incoming, 0x00AAAAAAu);
  EXPECT_EQ(script.calls()[1].incoming, 0x00010203u);
}

// ---------------------------------------------------------------- helpers

TEST(PickerHelpers, BlitImageCentresAndShrinksToFit) {
  lftest::TempDir dir;
  const std::string path = (dir.path() / "wide.png").string();
  QImage wide(400, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(wide.save(QString::fromStdString(path)));

  c_canvas canvas;
  canvas.resize(200, 200);
  // Blue appears in neither the picture nor the expected background, so any of it left after
  // blit_image shows that the surface was not cleared.
  canvas.surface().fill(Qt::blue);
  ASSERT_TRUE(c_windraw::blit_image(&canvas, path));
  const QImage& img = canvas.surface();
  const QRgb red = qRgb(255, 0, 0);
  // The 400 x 100 picture is halved to 200 x 50 to fit the width. Centred in 200 rows it starts at
  // (200 - 50) / 2 = 75 and ends at row 124, so rows 74 and 125 must not be red.
  EXPECT_EQ(img.pixel(0, 75), red);
  EXPECT_EQ(img.pixel(199, 124), red);
  EXPECT_NE(img.pixel(0, 74), red);
  EXPECT_NE(img.pixel(0, 125), red);
  EXPECT_NE(img.pixel(100, 50), qRgb(0, 0, 255));  // cleared first

  // A small picture keeps its size.
  QImage small(20, 10, QImage::Format_RGB32);
  small.fill(Qt::green);
  const std::string small_path = (dir.path() / "small.png").string();
  ASSERT_TRUE(small.save(QString::fromStdString(small_path)));
  ASSERT_TRUE(c_windraw::blit_image(&canvas, small_path));
  // 20 x 10 fits already and is not enlarged: it covers columns 90 to 109 and rows 95 to 104, and
  // the pixels tested are two opposite corners and the column just left of them.
  EXPECT_EQ(canvas.surface().pixel(90, 95), qRgb(0, 255, 0));
  EXPECT_NE(canvas.surface().pixel(89, 95), qRgb(0, 255, 0));
  EXPECT_EQ(canvas.surface().pixel(109, 104), qRgb(0, 255, 0));

  // Unreadable files and windows without a surface fail.
  const std::string junk = dir.write("junk.bmp", "not a picture").string();
  EXPECT_FALSE(c_windraw::blit_image(&canvas, junk));
  EXPECT_FALSE(c_windraw::blit_image(&canvas, (dir.path() / "missing.png").string()));
  QWidget plain;
  // The file is the readable one from above, so the failure comes from the plain QWidget having no
  // canvas surface.
  EXPECT_FALSE(c_windraw::blit_image(&plain, path));
}

TEST(PickerHelpers, OwnerDrawnButtonKeepsItsOwnCaptionAndDrawsOnlyItself) {
  QWidget dlg;
  auto* b = new c_ownerbutton(&dlg);
  // attach looks the control up by this object name, so it must be set first.
  b->setObjectName(QStringLiteral("ctl_7"));
  b->setText(QStringLiteral("window text"));
  c_button button;
  button.attach(&dlg, 7);
  EXPECT_EQ(button.handle(), b);
  EXPECT_EQ(button.background(), 0xBFBFBFu);
  {
    std::string text = "Pick";
    button.settext(text.c_str());
    text = "changed";  // the caller's text may go away
  }
  EXPECT_EQ(button.caption(), "Pick");
  EXPECT_EQ(b->text().toStdString(), "window text");

  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::blue);
  {
    // The painter lives in its own block: it must finish before the image is read, and one image
    // takes only one active QPainter at a time.
    QPainter p(&img);
    c_drawitem other;
    other.id = 8;
    other.rect = img.rect();
    other.painter = &p;
    button.wmdrawitem(&other);
  }
  // The item carried id 8 while the button is 7, so nothing was drawn and the blue fill remains.
  EXPECT_EQ(img.pixel(20, 1), qRgb(0, 0, 255));
  {
    QPainter p(&img);
    c_drawitem own;
    own.id = 7;
    own.state = ODS_SELECTED;
    own.rect = img.rect();
    own.painter = &p;
    button.wmdrawitem(&own);
  }
  // Pressed: the background colour inside the outline.
  EXPECT_EQ(img.pixel(5, 15) & 0xFFFFFFu, 0xBFBFBFu);

  // Copies are independent and free nothing twice.
  c_button copy = button;
  // Both copies refer to the same widget, which belongs to dlg; the caption is a std::string held
  // by each, so changing one leaves the other's text.
  copy.settext("Other");
  EXPECT_EQ(button.caption(), "Pick");
}

TEST(PickerHelpers, FillingAControlWithoutASurfaceSaysSo) {
  // This test does not use the PickerDialogs fixture, so it brings its own recorder, made before
  // the call that raises the box. dlg has no control 1234, which is the case without a surface.
  lftest::MessageBoxRecorder boxes;
  QWidget dlg;
  c_control::set_color(&dlg, 1234, 0x00FF0000);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Error in: set_color()");
  EXPECT_EQ(boxes.boxes()[0].caption, "Info");
}

TEST(PickerHelpers, DrawRectPutsTheRightAndBottomEdgesOnTheLastPixels) {
  QImage img(10, 8, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    // With x 1, y 1, w 5 and h 4 the outline covers columns 1 to 5 and rows 1 to 4. The colours
    // are COLORREF values, so 0x000000FF is red and 0x0000FF00 green.
    c_windraw::draw_rect(p, 1, 1, 5, 4, 0x000000FF, 0x0000FF00);
  }
  EXPECT_EQ(img.pixel(1, 1), qRgb(255, 0, 0));  // top-left: colour 1
  EXPECT_EQ(img.pixel(3, 1), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(5, 2), qRgb(0, 255, 0));  // right edge at x + w - 1
  EXPECT_EQ(img.pixel(3, 4), qRgb(0, 255, 0));  // bottom edge at y + h - 1
  // One pixel past the right edge and one in the interior stay black: the rectangle neither spills
  // over nor gets filled.
  EXPECT_EQ(img.pixel(6, 2), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(3, 3), qRgb(0, 0, 0));
}

}  // namespace
