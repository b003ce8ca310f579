// The command panel's pages: the seven mode page records, the creation page
// that switches between them, the function strip, the two tabs, and the
// property page that follows the selection.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/iconfun.h"
#include "testsupport/testsupport.h"

namespace {

class PagesTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 700);
    frame->show();
    bar = frame->GetMainBar();
    creator = bar->GetCreator();
    strip = bar->GetFuncStrip();
  }
  void TearDown() override { delete frame; }

  // Keys of the upper pages visible in the creation page.
  std::vector<int> visible_modes() const {
    std::vector<int> keys;
    for (const CPanelPageRecord* r : g_panel_pages)
      if (r->upper && r->upper->isVisibleTo(creator)) keys.push_back(r->upper_id);
    return keys;
  }
  std::vector<int> checked_strip_buttons() const {
    std::vector<int> keys;
    for (const CPanelPageRecord* r : g_panel_pages)
      if (strip->GetButton(r->upper_id)->GetCheck()) keys.push_back(r->upper_id);
    return keys;
  }

  CMainFrame* frame = nullptr;
  CMainBar* bar = nullptr;
  CDlgCreator* creator = nullptr;
  CDlgToolbarFunc* strip = nullptr;
};

TEST_F(PagesTest, SevenRecordsWithTheirKeysIconsAndNames) {
  struct Expected {
    int key, icon;
    const char* name;
    bool has_lower;
  };
  const Expected expected[] = {
      {158, 163, "三维模型", true}, {277, 149, "相机", true},      {218, 374, "天空盒", true},
      {392, 302, "雾效", false},    {383, 398, "太阳光晕", true}, {363, 376, "碰撞检测", false},
      {188, 363, "界面编辑器", true},
  };
  ASSERT_EQ(g_panel_pages.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const CPanelPageRecord* r = g_panel_pages[i];
    EXPECT_EQ(r->upper_id, expected[i].key);
    EXPECT_EQ(r->icon_id, expected[i].icon);
    EXPECT_EQ(r->name, expected[i].name);
    ASSERT_TRUE(r->upper);
    EXPECT_EQ(r->upper->parentWidget(), creator);
    EXPECT_EQ(r->lower != nullptr, expected[i].has_lower) << r->name;
    if (r->lower) {
      EXPECT_EQ(r->lower->parentWidget(), bar->GetProp());
    }
    // The function strip shows the record's icon and name.
    CButtonST* b = strip->GetButton(r->upper_id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->toolTip().toStdString(), expected[i].name);
    EXPECT_FALSE(iconfun::load_icon(expected[i].icon).isNull()) << expected[i].icon;
  }
  // Building the pages again adds nothing.
  CreatePanelPages(frame);
  EXPECT_EQ(g_panel_pages.size(), 7u);
  EXPECT_EQ(creator->GetModeCount(), 7);
  EXPECT_EQ(creator->GetCombo()->count(), 7);
}

TEST_F(PagesTest, ModePagesSwitchByKey) {
  EXPECT_EQ(ShowPanelPage(PAGE_FOG), 3);
  EXPECT_EQ(creator->GetCurKey(), PAGE_FOG);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_FOG});
  EXPECT_EQ(creator->GetCombo()->get_sel_data(), PAGE_FOG);

  // A key no page has changes nothing.
  EXPECT_EQ(creator->ShowModePage(999), -1);
  EXPECT_EQ(ShowPanelPage(222), -1);
  EXPECT_EQ(creator->GetCurKey(), PAGE_FOG);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_FOG});

  ShowModelPage();
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_MODEL});
}

TEST_F(PagesTest, FunctionStripShowsItsPageAndChecksOnlyItsButton) {
  bar->GetTabCtrl()->ShowPage(TAB_PROP);
  QTest::mouseClick(strip->GetButton(PAGE_SUN), Qt::LeftButton);
  EXPECT_EQ(bar->GetTabCtrl()->GetPageList().GetCurKey(), TAB_CREATE);
  EXPECT_EQ(creator->GetCurKey(), PAGE_SUN);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_SUN});
  EXPECT_EQ(checked_strip_buttons(), std::vector<int>{PAGE_SUN});
  // A click on the checked button keeps it checked.
  QTest::mouseClick(strip->GetButton(PAGE_SUN), Qt::LeftButton);
  EXPECT_EQ(checked_strip_buttons(), std::vector<int>{PAGE_SUN});
  EXPECT_FALSE(strip->OnCommand(1234));
}

TEST_F(PagesTest, TabsSwitchPagesAndRefuseUnknownKeys) {
  CMyTabCtrl* tab = bar->GetTabCtrl();
  EXPECT_EQ(tab->GetTabBar()->count(), 2);
  EXPECT_EQ(tab->GetTabBar()->tabText(0).toStdString(), "创建  ");
  EXPECT_EQ(tab->GetTabBar()->tabText(1).toStdString(), "属性  ");
  EXPECT_EQ(tab->GetTabBar()->tabToolTip(1).toStdString(), "属性  ");
  ASSERT_EQ(tab->ShowPage(TAB_PROP), 1);
  EXPECT_EQ(tab->GetTabBar()->currentIndex(), 1);
  EXPECT_TRUE(bar->GetProp()->isVisibleTo(tab));
  EXPECT_FALSE(creator->isVisibleTo(tab));

  EXPECT_EQ(tab->ShowPage(777), -1);
  EXPECT_EQ(tab->GetTabBar()->currentIndex(), 1);
  EXPECT_EQ(tab->GetPageList().GetCurKey(), TAB_PROP);

  // The user's click on a tab shows its page.
  tab->GetTabBar()->setCurrentIndex(0);
  EXPECT_EQ(tab->GetPageList().GetCurKey(), TAB_CREATE);
  EXPECT_TRUE(creator->isVisibleTo(tab));

  CTabPageList& list = tab->GetPageList();
  EXPECT_EQ(list.ShowPage(777), 0);
  EXPECT_EQ(list.ShowPage(TAB_CREATE), 1);
  EXPECT_EQ(list.GetCurKey(), TAB_CREATE);
}

TEST_F(PagesTest, PropertyPageFollowsTheLastSelectedObject) {
  CBaseWorld world;
  auto model = IModel::create_empty(&world, "box01");
  world.model_scene.models.push_back(model);
  CDlgProp* prop = bar->GetProp();
  prop->init_3d_envment_once(&world);
  prop->update_ui(2);
  EXPECT_EQ(prop->GetShownRecord(), nullptr);

  world.selection.set_item(model.get(), 1);
  prop->update_ui(1);  // without flag 2 the page stays
  EXPECT_EQ(prop->GetShownRecord(), nullptr);
  prop->update_ui(2);
  ASSERT_NE(prop->GetShownRecord(), nullptr);
  EXPECT_EQ(prop->GetShownRecord()->upper_id, PAGE_MODEL);
  EXPECT_EQ(prop->GetNameLabel()->text().toStdString(), "box01");
  EXPECT_TRUE(prop->GetShownRecord()->lower->isVisibleTo(prop));

  world.selection.free(1);
  prop->update_ui(2);
  EXPECT_EQ(prop->GetShownRecord(), nullptr);
  prop->init_3d_envment_once(nullptr);
}

TEST_F(PagesTest, DestroyDeletesEveryDialogAndRecord) {
  std::vector<QPointer<CChildDlg>> dialogs;
  for (const CPanelPageRecord* r : g_panel_pages) {
    dialogs.push_back(r->upper);
    if (r->lower) dialogs.push_back(r->lower);
  }
  DestroyPanelPages();
  EXPECT_TRUE(g_panel_pages.empty());
  for (const auto& d : dialogs) EXPECT_TRUE(d.isNull());
  creator->ClearModes();
  EXPECT_EQ(creator->GetModeCount(), 0);
  EXPECT_EQ(creator->ShowModePage(PAGE_MODEL), -1);
}

}  // namespace
