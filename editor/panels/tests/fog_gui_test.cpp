// The fog page: typed distances keep the start at or before the end, the
// colour packing, the automatic distances, which controls the fog switch
// enables, and that edits make closing ask to save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/panels/environment/fog.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "testsupport/testsupport.h"

namespace {

// Opens the frame with a new world and looks up the fog page's controls by object name. The base
// class closes the world and deletes the frame afterwards.
class FogTest : public FrameTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    frame->SetWorld(world);
    page = frame->findChild<CDlgFog*>();
    ASSERT_TRUE(page);
    // The page is given the world here only if SetWorld has not already done so; the next
    // assertion then holds for both ways.
    if (!page->get_world()) page->init_3d_envment_once(world);
    ASSERT_EQ(page->get_world(), world);
    enable = page->findChild<QCheckBox*>("ctl_3413");
    color = page->findChild<CColorBtn*>("ctl_3262");
    start = page->findChild<CSuperEdit*>("ctl_1183");
    end = page->findChild<CSuperEdit*>("ctl_1184");
    auto_start = page->findChild<QCheckBox*>("ctl_3414");
    auto_end = page->findChild<QCheckBox*>("ctl_3415");
    // findChild gives null for a missing name, so one check here guards each later use of the six
    // controls.
    ASSERT_TRUE(enable && color && start && end && auto_start && auto_end);
    page->show();
  }
  // Writes the scene fields directly and then has the page read them. Both automatic flags go to 0
  // so that the two edits can be typed in. The modify flag is cleared before update_ui, so a
  // refresh that marked the scene would show up in the tests expecting 0.
  void set_fog(int on, float s, float e) {
    CEnvScene& env = world->env_scene;
    env.fog_on = on;
    env.fog_start = s;
    env.fog_end = e;
    env.auto_fog_start = env.auto_fog_end = 0;
    env.clear_modify_flag();
    page->update_ui(1);
  }
  // Return follows the text because the tests check the scene straight after this call.
  void type(CSuperEdit* edit, const char* text) {
    edit->setFocus();
    edit->setText(QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // The page and its controls belong to the frame's widgets, so these pointers are good only until
  // the frame is deleted.
  CDlgFog* page = nullptr;
  QCheckBox *enable = nullptr, *auto_start = nullptr, *auto_end = nullptr;
  CColorBtn* color = nullptr;
  CSuperEdit *start = nullptr, *end = nullptr;
};

// The value just typed gives way to the other one. With 100 to 500 set, typing 800 as the start
// stores 500, and typing 50 as the end stores 100.
TEST_F(FogTest, TypedDistancesKeepTheStartAtOrBeforeTheEnd) {
  struct Case {
    bool is_start;
    const char* typed;
    float start_after, end_after;
    bool marks;
  };
  // Start 500 is allowed to equal the end. Typing 500 as the end repeats the stored value, so that
  // case alone expects no mark.
  const Case cases[] = {
      {true, "800", 500, 500, true},   {false, "50", 100, 100, true},  {true, "500", 500, 500, true},
      {false, "500", 100, 500, false}, {true, "200", 200, 500, true},  {false, "900", 100, 900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.is_start ? "start " : "end ") + c.typed);
    // Each case starts again from 100 to 500 with a cleared flag, so the order of the cases does
    // not matter.
    set_fog(1, 100, 500);
    type(c.is_start ? start : end, c.typed);
    EXPECT_EQ(world->env_scene.fog_start, c.start_after);
    EXPECT_EQ(world->env_scene.fog_end, c.end_after);
    EXPECT_EQ(start->get_pos(), c.start_after);
    EXPECT_EQ(end->get_pos(), c.end_after);
    EXPECT_EQ(world->env_scene.get_modify_flag() != 0, c.marks);
  }
}

TEST_F(FogTest, ColoursPackAlphaRedGreenBlueFromTheTop) {
  struct Case {
    gfx::ColorValue c;
    std::uint32_t packed;
  };
  // The second case checks rounding near the ends: 0.002 gives 0.51 and so 1, while 0.998 gives
  // 254.49 and so 0xFE. In the third, -0.5 ends at 0.
  const Case cases[] = {
      {{0.5f, 0.25f, 1.2f, 1.0f}, 0xFF8040FFu},
      {{0.0f, 1.0f, 0.002f, 0.998f}, 0xFE00FF01u},
      {{-0.5f, 0.0f, 1.0f, 0.0f}, 0x000000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    EXPECT_EQ(CDlgFog::PackColor(c.c), c.packed);
  }
}

// The colour button and both automatic boxes follow the fog switch. A distance edit also needs its
// own automatic box to be off, so fog on with an automatic start leaves only the end edit usable.
TEST_F(FogTest, TheFogSwitchEnablesTheOtherControls) {
  struct Case {
    int on, auto_start, auto_end;
    bool colour, autos, start_edit, end_edit;
  };
  const Case cases[] = {
      {0, 0, 0, false, false, false, false},
      {0, 1, 1, false, false, false, false},
      {1, 0, 0, true, true, true, true},
      {1, 1, 0, true, true, false, true},
      {1, 0, 1, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << c.auto_start << c.auto_end);
    world->env_scene.fog_on = c.on;
    world->env_scene.auto_fog_start = c.auto_start;
    world->env_scene.auto_fog_end = c.auto_end;
    page->update_ui(1);
    EXPECT_EQ(enable->isChecked(), c.on != 0);
    EXPECT_EQ(color->isEnabled(), c.colour);
    EXPECT_EQ(auto_start->isEnabled(), c.autos);
    EXPECT_EQ(auto_end->isEnabled(), c.autos);
    EXPECT_EQ(auto_start->isChecked(), c.auto_start != 0);
    EXPECT_EQ(start->isEnabled(), c.start_edit);
    EXPECT_EQ(end->isEnabled(), c.end_edit);
  }
}

// No update_ui call follows the click, so the page itself has to enable the controls.
TEST_F(FogTest, SwitchingTheFogOnEnablesTheControlsAndMarksTheScene) {
  set_fog(0, 100, 500);
  enable->click();
  EXPECT_EQ(world->env_scene.fog_on, 1);
  EXPECT_NE(world->env_scene.get_modify_flag(), 0);
  EXPECT_TRUE(color->isEnabled());
  EXPECT_TRUE(start->isEnabled());
}

TEST_F(FogTest, AutomaticDistancesAreComputedWhenTickedAndWhenCleared) {
  float near_dist = 0, far_dist = 0;
  // The expected distances come from the scene's own calculation, which keeps fixed numbers out of
  // the test.
  world->env_scene.calc_auto_fog_near_far(near_dist, far_dist);
  set_fog(1, 3, 4);
  auto_start->click();
  EXPECT_EQ(world->env_scene.auto_fog_start, 1);
  EXPECT_EQ(world->env_scene.fog_start, near_dist);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_NE(world->env_scene.get_modify_flag(), 0);
  // A value put in behind the page's back. Clearing the tick must calculate the distance again, or
  // 7 would still be there.
  world->env_scene.fog_start = 7;
  auto_start->click();
  EXPECT_EQ(world->env_scene.auto_fog_start, 0);
  EXPECT_EQ(world->env_scene.fog_start, near_dist);
  EXPECT_TRUE(start->isEnabled());

  set_fog(1, 3, 4);
  auto_end->click();
  EXPECT_EQ(world->env_scene.auto_fog_end, 1);
  EXPECT_EQ(world->env_scene.fog_end, far_dist);
  EXPECT_FALSE(end->isEnabled());
  // The automatic end leaves the typed start of 3 alone.
  EXPECT_EQ(world->env_scene.fog_start, 3);
}

TEST_F(FogTest, ACancelledColourPickMarksNothing) {
  set_fog(1, 100, 500);
  world->env_scene.fog_color = 0xFF336699u;
  page->update_ui(1);
  // Queued before the click because the colour dialog is modal and click() does not return until
  // it closes. The timer fires inside the dialog's own event loop and rejects it.
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) QMetaObject::invokeMethod(w, "reject");
  });
  color->click();
  EXPECT_EQ(world->env_scene.fog_color, 0xFF336699u);
  EXPECT_EQ(world->env_scene.get_modify_flag(), 0);
}

TEST_F(FogTest, ATypedDistanceMakesClosingAskToSave) {
  set_fog(1, 100, 500);
  ASSERT_EQ(world->is_project_need_save(), 0);
  type(start, "250");
  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::No);
  frame->close();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  // Closing has already ended the world, so the fixture's close_frame skips CloseDown and just
  // deletes the frame.
  EXPECT_EQ(g_world, nullptr);
}

}  // namespace
