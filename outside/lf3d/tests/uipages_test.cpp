// The pages of the scene's interface: system panels kept apart from the
// panel list (the file keeps them as panel nodes), styles taken in with
// fresh identifiers, picking in state 2, selected panels surviving undo,
// deleting and copying panels, and the scene marked by page changes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "testsupport/testsupport.h"

namespace {

// Appends to the end of the page's list, so a panel added later lies above the earlier ones when
// picking. The returned pointer shares ownership with the page.
CMyComPtr<IPanel> add_panel(CBaseWorld& w, CUiStage* page, const FRect& r, const char* name, int type = PANEL_PICTURE) {
  auto p = IPanel::create_panel(&w, r, 0xFFFFFFFFu, nullptr);
  p->set_name(name);
  p->panel_type = type;
  page->panels.push_back(p);
  return p;
}

std::vector<std::string> names_of(const std::vector<CMyComPtr<IPanel>>& panels) {
  std::vector<std::string> out;
  for (const auto& p : panels) out.push_back(p->get_name());
  return out;
}

// Gives each test its own temporary directory and a save-and-reopen helper. The node the helper
// returns belongs to the caller's pak file, so that file object has to outlive every use of the
// node.
class UiPages : public ::testing::Test {
 protected:
  // Writes the stage alone into a pak file's root and opens it again.
  CPakNode* round_trip(CUiStage* page, CPakFile& in) {
    const std::string path = (dir.path() / "style.ui").string();
    {
      // The inner scope ends the writer's life before the same path is opened for reading.
      CPakFile out;
      EXPECT_TRUE(out.create(path));
      page->save_stage_to_node(out.get_root(), nullptr);
      EXPECT_TRUE(out.close_file());
    }
    EXPECT_TRUE(in.open(path, 1));
    // Only one stage was saved under the root, so its first child is that stage's node.
    return *in.get_root()->get_children().begin();
  }
  lftest::TempDir dir;
};

TEST_F(UiPages, SystemPanelsStandApartAndAreWrittenFirst) {
  CBaseWorld w;
  CUiStage* page = w.ui_scene.get_active_stage();
  EXPECT_TRUE(page->panels.empty());
  ASSERT_TRUE(page->get_work_panel() && page->get_3d_aera_panel());
  add_panel(w, page, FRect(0.1f, 0.1f, 0.2f, 0.2f), "a");
  add_panel(w, page, FRect(0.3f, 0.3f, 0.4f, 0.4f), "b", PANEL_BUTTON);
  CPakFile in;
  CPakNode* node = round_trip(page, in);
  std::vector<int> types;
  for (CPakNode* c : node->get_children())
    if (c->get_name() == "panel") {
      int t = -1;
      ASSERT_TRUE(lf3dio::get_int(c, "panel_type", t));
      types.push_back(t);
    }
  // The two system panels come first, then the list in its own order: a as a picture, b as a
  // button. Four nodes are stored although the page's list holds two panels.
  EXPECT_EQ(types, (std::vector<int>{PANEL_WORK, PANEL_3DAREA, PANEL_PICTURE, PANEL_BUTTON}));

  CUiStage back(&w, "x");
  // With 1 as the last argument the stored identifiers are kept. Loading sorts the four nodes
  // again: the system panels go to their own slots, leaving only a and b in the list.
  ASSERT_EQ(back.load_stage_from_node(node, nullptr, 1), 1);
  EXPECT_EQ(names_of(back.panels), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(back.get_work_panel()->get_id(), page->get_work_panel()->get_id());
  EXPECT_EQ(back.get_3d_aera_panel()->get_id(), page->get_3d_aera_panel()->get_id());
  EXPECT_EQ(back.panels[0]->get_id(), page->panels[0]->get_id());
}

TEST_F(UiPages, AStyleTakenInGetsFreshIdentifiersAndItsEventsFollow) {
  CBaseWorld w;
  CUiStage* page = w.ui_scene.get_active_stage();
  page->set_name("首页");
  page->page_kind = 2;
  auto target = add_panel(w, page, FRect(0.1f, 0.1f, 0.2f, 0.2f), "target");
  auto button = add_panel(w, page, FRect(0.3f, 0.3f, 0.4f, 0.4f), "button", PANEL_BUTTON);
  // This identifier belongs to no panel of the page, so loading has nothing to map it to and must
  // leave the event aimed at it.
  const CGuid outside_id = CGuid::s_gen_new();
  button->event1 = IBaseEvent::create_event(EVT_HIDE_OBJ, target->get_id(), "");
  button->event2 = IBaseEvent::create_event(EVT_SWITCH_CAM, outside_id, "");
  CPakFile in;
  CPakNode* node = round_trip(page, in);

  CUiStage style(&w, "mine");
  style.page_kind = 1;
  ASSERT_EQ(style.load_stage_from_node(node, nullptr, 0), 1);
  CUiStage again(&w, "mine");
  // The same node is loaded a second time to show that fresh identifiers are drawn on each load,
  // not derived from the stored ones; otherwise both pages would share them.
  ASSERT_EQ(again.load_stage_from_node(node, nullptr, 0), 1);
  // The page keeps its own name and kind.
  EXPECT_EQ(style.get_name(), "mine");
  EXPECT_EQ(style.page_kind, 1);
  std::set<CGuid> ids;
  for (CUiStage* s : {page, &style, &again})
    for (IPanel* p : s->get_all_panels()) ids.insert(p->get_id());
  EXPECT_EQ(ids.size(), 12u);  // four panels on each of three pages, none shared
  ASSERT_EQ(style.panels.size(), 2u);
  // The target panel received a new identifier, so the button's event has to be redirected to it.
  // Keeping the stored one would make the button hide a panel on the original page.
  EXPECT_EQ(style.panels[1]->event1->target, style.panels[0]->get_id());
  EXPECT_EQ(style.panels[1]->event2->target, outside_id);

  // The scene reader keeps what is stored.
  CUiStage stored(&w, "other");
  ASSERT_EQ(stored.load_stage_from_node(node, nullptr, 1), 1);
  EXPECT_EQ(stored.get_name(), "首页");
  EXPECT_EQ(stored.page_kind, 2);
  EXPECT_EQ(stored.panels[0]->get_id(), target->get_id());
}

TEST_F(UiPages, AClickInStateTwoPicksTheTopmostVisibleUserPanel) {
  CBaseWorld w;
  CVport* vp = w.layout.get(0);
  vp->update_aera_for_client_size(800, 600);
  w.set_world_state(WS_UI_EDIT);
  CUiStage* page = w.ui_scene.get_active_stage();
  auto below = add_panel(w, page, FRect(0.0f, 0.0f, 0.5f, 0.5f), "below");
  auto above = add_panel(w, page, FRect(0.25f, 0.25f, 0.75f, 0.75f), "above");
  struct Case {
    IPoint pt;
    IPanel* picked;
  };
  // In an area of 800 x 600 pixels, below covers (0, 0)-(400, 300) and above covers (200,
  // 150)-(600, 450). The point (300, 200) lies in both and goes to the later panel, (100, 100)
  // lies only in below, and (700, 550) lies in neither.
  const Case cases[] = {{IPoint(300, 200), above}, {IPoint(100, 100), below}, {IPoint(700, 550), nullptr}};
  for (const Case& c : cases) {
    // Emptied before each click so that the expected null cannot be confused with a pick left from
    // the previous case.
    w.selection.free(1);
    w.update_sels_by_pick_at(vp, c.pt, 0);
    EXPECT_EQ(w.selection.get_last(0), c.picked) << c.pt.x << ", " << c.pt.y;
  }
  above->set_visible(0);
  // Same point as the first case: a hidden panel no longer blocks the one under it.
  w.update_sels_by_pick_at(vp, IPoint(300, 200), 0);
  EXPECT_EQ(w.selection.get_last(0), below.get());
}

TEST_F(UiPages, SelectedPanelsSurviveUndoAndDeleteWithTheirPlaceKept) {
  CBaseWorld w;
  CUiStage* page = w.ui_scene.get_active_stage();
  auto a = add_panel(w, page, FRect(0.1f, 0.1f, 0.2f, 0.2f), "a");
  auto b = add_panel(w, page, FRect(0.3f, 0.3f, 0.4f, 0.4f), "b");
  auto c = add_panel(w, page, FRect(0.5f, 0.5f, 0.6f, 0.6f), "c");
  auto model = make_com_ptr(new IModel(&w));
  w.model_scene.models.push_back(model);
  // Deleting the model and undoing it leaves the selected panel selected.
  w.selection.set_item(model, 1);
  ASSERT_EQ(w.api_del_sels(1), 1);
  // Selected after the deletion, so the undo step knows nothing of this panel; undoing must not
  // drop it from the selection.
  w.selection.set_item(a, 1);
  w.api_sys_undo_redo(1);
  EXPECT_TRUE(w.selection.is_selected(a));

  // A selected system panel is part of its page and stays.
  w.selection.set_by_list({b.get(), page->get_work_panel()}, 1);
  w.ui_scene.clear_modify_flag();
  ASSERT_EQ(w.api_del_sels(1), 1);
  EXPECT_EQ(names_of(page->panels), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(page->get_work_panel());
  EXPECT_NE(w.is_project_need_save(), 0);
  w.api_sys_undo_redo(1);
  // Panel b returns to index 1 between its neighbours rather than to the end, since list order is
  // also stacking order and appending would put it above c.
  EXPECT_EQ(names_of(page->panels), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(UiPages, CopiesOfPanelsGoOnTopOfTheirPageWithNewIdentifiers) {
  CBaseWorld w;
  CUiStage* page = w.ui_scene.get_active_stage();
  auto a = add_panel(w, page, FRect(0.1f, 0.1f, 0.2f, 0.2f), "a");
  add_panel(w, page, FRect(0.3f, 0.3f, 0.4f, 0.4f), "b");
  w.ui_scene.clear_modify_flag();
  // The 3D area panel is passed along on purpose: the list grows only from two to three, so system
  // panels are skipped and just a is copied.
  ASSERT_EQ(w.clone_objects({a.get(), page->get_3d_aera_panel()}), 1);
  ASSERT_EQ(page->panels.size(), 3u);
  // Held as a plain pointer so that the redo below can be checked for identity: the very same
  // object must come back, not another copy with equal fields.
  IPanel* copy = page->panels.back();
  EXPECT_EQ(copy->get_name(), "a");
  EXPECT_NE(copy->get_id(), a->get_id());
  EXPECT_TRUE(copy->get_frt().is_equal(a->get_frt()));
  EXPECT_EQ(w.selection.get_last(0), copy);
  EXPECT_NE(w.ui_scene.get_modify_flag(), 0);

  // One undo step takes the copy off its page; redo puts the same one back.
  w.api_sys_undo_redo(1);
  EXPECT_EQ(names_of(page->panels), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(w.selection.empty());
  w.api_sys_undo_redo(0);
  ASSERT_EQ(page->panels.size(), 3u);
  EXPECT_EQ(page->panels.back().get(), copy);
}

TEST_F(UiPages, PageChangesMarkTheScene) {
  struct Case {
    const char* what;
    void (*change)(CBaseWorld&);
  };
  const Case cases[] = {
      {"another active page", [](CBaseWorld& w) { w.ui_scene.set_active_stage(w.ui_scene.get_all_stages()[1]); }},
      {"panels reset", [](CBaseWorld& w) { w.ui_scene.get_active_stage()->reset_default_panels(); }},
  };
  for (const Case& c : cases) {
    CBaseWorld w;
    // The second page gives the first case something to switch to at index 1. It is added before
    // the flag is cleared, so that the check after the change measures the change alone.
    w.ui_scene.add_stage("second");
    w.ui_scene.clear_modify_flag();
    ASSERT_EQ(w.is_project_need_save(), 0);
    c.change(w);
    EXPECT_NE(w.is_project_need_save(), 0) << c.what;
  }
  CBaseWorld w;
  w.ui_scene.clear_modify_flag();
  // Setting the page that is already active alters nothing, so the project must not ask to be
  // saved.
  w.ui_scene.set_active_stage(w.ui_scene.get_active_stage());
  EXPECT_EQ(w.is_project_need_save(), 0) << "the page already active";
}

}  // namespace
