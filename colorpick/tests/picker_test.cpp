// The picker's state without its dialogs: the start state, the palette,
// appending custom colours, and what setinfo accepts.
#include <gtest/gtest.h>

#include <vector>

#include "colorpick/colorpick.h"

namespace {

class PickerState : public ::testing::Test {
 protected:
  c_colorpick p;  // the start state, as gColorPicker is built
};

TEST_F(PickerState, StartsOnTheFirstBasicCellWithGreyCustomColours) {
  EXPECT_EQ(p.chosen, 0x007F7FFFu);
  EXPECT_EQ(p.chosen, p.basic[0]);
  EXPECT_EQ(p.selected, 1007u);
  EXPECT_EQ(p.satchoice, 2);
  EXPECT_EQ(p.last_custom, -1);
  EXPECT_EQ(p.add_state, 0);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(p.custom[k], 0x808080u) << k;
  EXPECT_EQ(p.custom[14], 0x000000u);
  EXPECT_EQ(p.custom[15], 0xFFFFFFu);
}

TEST_F(PickerState, CellIdsSkip1012) {
  EXPECT_EQ(p.cell_ids[0], 1007u);
  EXPECT_EQ(p.cell_ids[4], 1011u);
  EXPECT_EQ(p.cell_ids[5], 1013u);
  EXPECT_EQ(p.cell_ids[64], 1072u);
  EXPECT_EQ(p.cell_ids[79], 1087u);
  EXPECT_EQ(p.cell_of(1012), -1);
  EXPECT_EQ(p.cell_of(1088), -1);
  EXPECT_EQ(p.cell_of(1013), 5);
}

TEST_F(PickerState, PaletteRowsDarkenAndSaturationFollowsTheSet) {
  struct Case {
    int set, choice;
    COLORREF cell0;
  };
  const Case cases[] = {
      {0, 1, 0x00BFBFFF},  // 25 %
      {0, 2, 0x007F7FFF},  // 50 %
      {0, 3, 0x003F3FFF},  // 75 %
      {0, 7, 0x007F7FFF},  // any other choice: 50 %
      {1, 1, 0x009999FF},  // 40 %
      {1, 3, 0x006565FF},  // 60 %: 1 - 0.6f is just below 0.4, truncated to 101
  };
  for (const Case& c : cases) {
    p.paletteset = c.set;
    p.satchoice = c.choice;
    p.setpalette();
    EXPECT_EQ(p.basic[0], c.cell0) << c.set << " " << c.choice;
  }
  p.paletteset = 0;
  p.satchoice = 2;
  p.setpalette();
  // Column 8 is hue 180; rows are V 1.0, 0.8, 0.6, 0.4.
  EXPECT_EQ(p.basic[8], c_colorpick::hsv_to_rgb(180.0f, 0.5f, 1.0f));
  EXPECT_EQ(p.basic[16], c_colorpick::hsv_to_rgb(0.0f, 0.5f, 0.8f));
  EXPECT_EQ(p.basic[63], c_colorpick::hsv_to_rgb(337.5f, 0.5f, 1.0f - 0.2f - 0.2f - 0.2f));
}

TEST_F(PickerState, AppendingFromABasicCellCyclesThroughTheSixteenSlots) {
  for (int i = 0; i < 17; ++i) {
    p.current = 0x100 + static_cast<COLORREF>(i);
    p.addnewcolor();
  }
  EXPECT_EQ(p.custom[0], 0x110u);  // the 17th went round to slot 0
  for (int k = 1; k < 16; ++k) EXPECT_EQ(p.custom[k], 0x100u + static_cast<COLORREF>(k)) << k;
  EXPECT_EQ(p.last_custom, 0);
  // The chosen colour and the selection stay.
  EXPECT_EQ(p.chosen, 0x007F7FFFu);
  EXPECT_EQ(p.selected, 1007u);
}

TEST_F(PickerState, PickOnACustomCellReplacesItAndAppendingGoesOnAfterIt) {
  p.selected = p.cell_ids[64 + 15];
  p.current = 0x00123456;
  p.addnewcolor();
  EXPECT_EQ(p.custom[15], 0x00123456u);
  EXPECT_EQ(p.chosen, 0x00123456u);
  EXPECT_EQ(p.initial, 0x00123456u);
  EXPECT_EQ(p.last_custom, 15);

  // The next append from a basic cell writes slot 0, never past the end.
  const std::vector<unsigned> ids_before(std::begin(p.cell_ids), std::end(p.cell_ids));
  p.selected = p.cell_ids[3];
  p.current = 0x00ABCDEF;
  p.addnewcolor();
  EXPECT_EQ(p.custom[0], 0x00ABCDEFu);
  EXPECT_EQ(p.last_custom, 0);
  EXPECT_EQ(std::vector<unsigned>(std::begin(p.cell_ids), std::end(p.cell_ids)), ids_before);
}

TEST_F(PickerState, SetinfoTakesOnlyKnownSpacesAndSetsAndGetinfoGivesThemBack) {
  struct Case {
    int in, out;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}, {12345, 0}};
  for (const Case& c : cases) {
    _colornfo info;
    info.colorspace = c.in;
    info.paletteset = c.in;
    for (int k = 0; k < 16; ++k) info.custom[k] = static_cast<COLORREF>(k * 3);
    p.setinfo(info);
    _colornfo back;
    p.getinfo(back);
    EXPECT_EQ(back.colorspace, c.out) << c.in;
    EXPECT_EQ(back.paletteset, c.out) << c.in;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(back.custom[k], static_cast<COLORREF>(k * 3));
  }
}

TEST_F(PickerState, UpdateselectRebuildsThePaletteAndTakesTheSelectedCellsColour) {
  _colornfo info;
  info.paletteset = 1;
  p.setinfo(info);
  EXPECT_EQ(p.basic[0], 0x007F7FFFu);  // setinfo alone does not rebuild
  p.satchoice = 1;
  p.updateselect();
  EXPECT_EQ(p.chosen, 0x009999FFu);
  p.selected = p.cell_ids[64 + 2];
  p.updateselect();
  EXPECT_EQ(p.chosen, 0u);  // setinfo's custom colours
  p.selected = 1012;  // no cell: the chosen colour stays
  p.updateselect();
  EXPECT_EQ(p.chosen, 0u);
}

}  // namespace
