// The property tab's page: name, type and the lower dialog of the last
// selected object.
#include <gtest/gtest.h>

#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/mainframe.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "testsupport/testsupport.h"

namespace {

class ObjPropTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 700);
    frame->show();
    prop = frame->GetMainBar()->GetProp();
  }
  void TearDown() override { delete frame; }

  CMainFrame* frame = nullptr;
  CDlgProp* prop = nullptr;
};

TEST_F(ObjPropTest, PropertyPageFollowsTheLastSelectedObject) {
  CBaseWorld world;
  auto model = IModel::create_empty(&world, "box01");
  world.model_scene.models.push_back(model);
  prop->init_3d_envment_once(&world);
  prop->update_ui(2);
  EXPECT_EQ(prop->GetShownPage(), nullptr);

  world.selection.set_item(model.get(), 1);
  prop->update_ui(1);  // without flag 2 the page stays
  EXPECT_EQ(prop->GetShownPage(), nullptr);
  prop->update_ui(2);
  ASSERT_NE(prop->GetShownPage(), nullptr);
  EXPECT_EQ(prop->GetShownPage(), FindPanelPage(LF_CLASS_MODEL)->lower);
  EXPECT_TRUE(prop->GetShownPage()->isVisibleTo(prop));

  world.selection.free(1);
  prop->update_ui(2);
  EXPECT_EQ(prop->GetShownPage(), nullptr);
  prop->init_3d_envment_once(nullptr);
}

}  // namespace
