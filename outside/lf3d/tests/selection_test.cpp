// The selection: order, the selected flags and references of its items, and
// how the mouse key flags combine a picked list with it; the member order of
// groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outside/lf3d/world.h"
#include "render/rwnd/mousetool.h"

namespace {

std::string names(const std::vector<IVisItem*>& items) {
  std::string s;
  for (IVisItem* i : items) s += i ? i->get_name() : "-";
  return s;
}

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"a", "b", "c", "d"}) w.model_scene.models.push_back(IModel::create_empty(&w, n));
    auto cam = make_com_ptr(new ICamObj(&w));
    cam->set_name("k");
    w.cam_scene.cams.push_back(cam);
  }
  IVisItem* item(int i) { return i < 4 ? static_cast<IVisItem*>(w.model_scene.models[i]) : w.cam_scene.cams[0]; }
  CBaseWorld w;
};

TEST_F(Selection, KeyFlagsCombineThePickedListWithTheSelection) {
  struct Case {
    const char* start;
    const char* picked;
    unsigned flags;
    const char* result;
    int changed;
  } cases[] = {
      {"ab", "cd", 0, "cd", 1},   // plain: replaces
      {"ab", "ab", 0, "ab", 0},   // same list: no change
      {"ab", "bc", 8, "abc", 1},  // Ctrl: adds the missing ones
      {"ab", "ab", 8, "ab", 0},
      {"abc", "bd", 4, "ac", 1},  // Shift: removes
      {"ab", "cd", 4, "ab", 0},
      {"ab", "bc", 12, "ac", 1},  // Ctrl+Shift: toggles
      {"ab", "aa", 12, "ba", 1},  // toggled out and in again: last
      {"abc", "cac", 12, "bc", 1},
      {"", "ba", 12, "ba", 1},
      {"abcd", "db", 4, "ac", 1},
      {"ab", "cc", 8, "abc", 1},  // a repeat comes once
      {"", "", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + c.picked + " flags " + std::to_string(c.flags));
    std::vector<IVisItem*> start, picked;
    for (const char* p = c.start; *p; ++p) start.push_back(item(*p - 'a'));
    for (const char* p = c.picked; *p; ++p) picked.push_back(item(*p - 'a'));
    w.selection.set_by_list(start);
    EXPECT_EQ(w.selection.add_with_flag(picked, c.flags, 1), c.changed);
    EXPECT_EQ(names(w.selection.get_list()), c.result);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(item(i)->is_selected(), w.selection.is_selected(item(i))) << item(i)->get_name();
  }
}

TEST_F(Selection, LastAndClassQueriesAndOrder) {
  EXPECT_EQ(w.selection.set_item(item(1), 1), 1);
  EXPECT_EQ(w.selection.set_item(item(4), 0), 1);
  EXPECT_EQ(w.selection.set_item(item(0), 0), 1);
  EXPECT_EQ(names(w.selection.get_list()), "bka");
  EXPECT_EQ(w.selection.get_last(0), item(0));
  EXPECT_EQ(w.selection.get_last(LF_CLASS_CAMOBJ), item(4));
  EXPECT_EQ(w.selection.get_last(LF_CLASS_PANEL), nullptr);
  std::vector<IVisItem*> models;
  w.selection.get_type_objs(LF_CLASS_MODEL, models);
  EXPECT_EQ(names(models), "ba");
  // Selecting an item again moves it to the end.
  EXPECT_EQ(w.selection.set_item(item(1), 0), 1);
  EXPECT_EQ(names(w.selection.get_list()), "kab");
  EXPECT_EQ(w.selection.set_active_sel_item(item(4)), 1);
  EXPECT_EQ(names(w.selection.get_list()), "abk");
  EXPECT_EQ(w.selection.set_active_sel_item(item(4)), 0);
  EXPECT_EQ(w.selection.set_active_sel_item(item(3)), 0);
  // Null and repeated entries are left out.
  EXPECT_EQ(w.selection.set_by_list({item(2), nullptr, item(2), item(3)}), 1);
  EXPECT_EQ(names(w.selection.get_list()), "cd");
  EXPECT_EQ(w.selection.free(1), 1);
  EXPECT_EQ(w.selection.free(1), 0);
  EXPECT_FALSE(item(2)->is_selected());
}

TEST_F(Selection, KeepsItsItemsAliveAndDropsThoseLeavingTheScene) {
  IVisItem* c = item(2);
  w.selection.set_item(c, 1);
  const long held = c->get_ref_count();
  w.model_scene.models.erase(w.model_scene.models.begin() + 2);
  EXPECT_EQ(c->get_ref_count(), held - 1);  // the selection's reference remains
  EXPECT_EQ(w.selection.remove_dead_items(), 1);
  EXPECT_EQ(w.selection.size(), 0);
}

TEST_F(Selection, SelectVisibleAllNoneAndInvert) {
  item(3)->set_visible(0);
  w.selection.set_item(item(0), 1);
  EXPECT_EQ(w.api_sel_objs(2), 1);
  EXPECT_EQ(names(w.selection.get_list()), "bck");
  EXPECT_EQ(w.api_sel_objs(0), 1);
  EXPECT_EQ(names(w.selection.get_list()), "abck");
  EXPECT_EQ(w.api_sel_objs(1), 1);
  EXPECT_EQ(w.selection.size(), 0);
  // Hide everything but the selection, then show all.
  w.selection.set_item(item(1), 1);
  w.api_show_objs(1, 0);
  EXPECT_EQ(item(0)->is_visible(), 0);
  EXPECT_EQ(item(1)->is_visible(), 1);
  w.api_show_objs(2, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(item(i)->is_visible(), 1);
}

TEST_F(Selection, GroupMembersMoveAsAsked) {
  std::vector<CGuid> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(item(i)->get_id());
  auto g = IGroupItem::create_group(&w, "g", {ids[0], ids[1], ids[1], CGuid(), ids[2]});
  EXPECT_EQ(names(g->get_obj_list(-1, 1)), "abc");
  struct Case {
    int member, swap, ok;
    const char* result;
  } cases[] = {
      {0, IGroupItem::MOVE_UP, 0, "abc"},     {0, IGroupItem::MOVE_DOWN, 1, "bac"},
      {2, IGroupItem::MOVE_TOP, 1, "cba"},    {2, IGroupItem::MOVE_TOP, 0, "cba"},
      {2, IGroupItem::MOVE_BOTTOM, 1, "bac"}, {2, IGroupItem::MOVE_DOWN, 0, "bac"},
      {3, IGroupItem::MOVE_UP, 0, "bac"},     {1, 7, 0, "bac"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g->adjust_item_pos(ids[c.member], c.swap), c.ok) << c.member << " " << c.swap;
    EXPECT_EQ(names(g->get_obj_list(-1, 1)), c.result);
  }
  EXPECT_EQ(g->add_vis_item(ids[0]), 0);
  EXPECT_EQ(g->add_vis_item(w.cam_scene.cams[0]->get_id()), 1);
  EXPECT_EQ(names(g->get_obj_list(LF_CLASS_CAMOBJ, 1)), "k");
  EXPECT_EQ(g->remove_vis_item(ids[3]), 0);
  // A member whose object left the scene: left out, or a null entry.
  const CGuid gone = CGuid::s_gen_new();
  g->add_vis_item(gone);
  EXPECT_EQ(g->get_obj_list(-1, 0).size(), 5u);
  EXPECT_EQ(g->get_obj_list(-1, 1).size(), 4u);
  g->remove_missing_members();
  EXPECT_FALSE(g->is_member(gone));
}

// The current mouse tool hears of every change, and of nothing else.
TEST_F(Selection, EveryChangeReachesTheCurrentTool) {
  struct CountingTool : CMouseTool {
    explicit CountingTool(int* n) : CMouseTool("count", nullptr), heard(n) {}
    void v_on_world_sel_changed() override { ++*heard; }
    int* heard;
  };
  int heard = 0;
  w.set_mt(new CountingTool(&heard));
  w.selection.set_item(item(0), 1);
  w.selection.set_item(item(0), 1);  // unchanged
  w.selection.set_by_list({item(1), item(2)});
  w.selection.free();
  EXPECT_EQ(heard, 3);
  w.clear_mt();
  w.selection.set_item(item(3), 1);  // no tool: nobody to tell
  EXPECT_EQ(heard, 3);
}

// Lookups by identifier stay right however the model list changed since the
// last lookup: deleted and restored through undo, emptied, swapped with
// another scene's, or edited directly.
TEST_F(Selection, IdentifierLookupsFollowEveryChangeOfTheModelList) {
  auto id_of = [&](int i) { return w.model_scene.models[i]->get_id(); };
  const CGuid a = id_of(0), b = id_of(1), d = id_of(3);
  IVisItem* ib = item(1);
  EXPECT_EQ(w.find_obj_from_id(b, -1), ib);
  EXPECT_EQ(w.find_obj_from_id(b, LF_CLASS_MODEL), ib);
  EXPECT_EQ(w.find_obj_from_id(b, LF_CLASS_CAMOBJ), nullptr);
  EXPECT_EQ(w.find_obj_from_id(item(4)->get_id(), LF_CLASS_CAMOBJ), item(4));

  // Deleting b moves c and d down a place; undo puts b back where it was.
  w.selection.set_item(ib, 1);
  ASSERT_EQ(w.api_del_sels(1), 1);
  EXPECT_EQ(w.find_obj_from_id(b, -1), nullptr);
  EXPECT_EQ(w.model_scene.find_model(d), w.model_scene.models[2].get());
  w.undo_man.undo();
  ASSERT_EQ(w.model_scene.models.size(), 4u);
  EXPECT_EQ(w.model_scene.find_model(b), ib);
  EXPECT_EQ(w.model_scene.find_model(d), w.model_scene.models[3].get());

  // A model put in another's place directly is found, the old one is not.
  CMyComPtr<IModel> old = w.model_scene.models[0];
  w.model_scene.models[0] = IModel::create_empty(&w, "z");
  EXPECT_EQ(w.model_scene.find_model(a), nullptr);
  EXPECT_EQ(w.model_scene.find_model(id_of(0)), w.model_scene.models[0].get());

  CModelScene other(&w);
  other.models.push_back(old);
  w.model_scene.swap_content(other);
  EXPECT_EQ(w.model_scene.find_model(a), old.get());
  EXPECT_EQ(w.model_scene.find_model(d), nullptr);
  w.model_scene.clear_scene();
  EXPECT_EQ(w.model_scene.find_model(a), nullptr);
}

// A caller that keeps each item's position between lookups (a drag step per
// moved item) gets the answer of the plain lookup whatever changed in
// between, and the kept position follows the item.
TEST_F(Selection, LookupsWithAKeptPositionFollowEveryChange) {
  struct Tracked {
    IVisItem* item;
    CGuid id;
    int class_type;
    std::size_t slot;
  };
  std::vector<Tracked> tracked;
  for (int i = 0; i < 5; ++i)
    tracked.push_back({item(i), item(i)->get_id(), static_cast<int>(item(i)->get_class_id()), 0});
  tracked[2].slot = 1000;  // a position the lists never had
  auto position = [&](IVisItem* i) -> std::size_t {
    for (std::size_t k = 0; k < w.model_scene.models.size(); ++k)
      if (w.model_scene.models[k].get() == i) return k;
    for (std::size_t k = 0; k < w.cam_scene.cams.size(); ++k)
      if (w.cam_scene.cams[k].get() == i) return k;
    return SIZE_MAX;
  };
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    for (Tracked& t : tracked) {
      IVisItem* want = w.find_obj_from_id(t.id, t.class_type);
      EXPECT_EQ(w.find_obj_from_id(t.id, t.class_type, t.slot), want) << t.item->get_name();
      if (want) {
        EXPECT_EQ(t.slot, position(want)) << t.item->get_name();
      }
    }
  };
  check("nothing");
  CMyComPtr<IModel> b = w.model_scene.models[1], c = w.model_scene.models[2];
  w.selection.set_item(b, 1);
  ASSERT_EQ(w.api_del_sels(1), 1);
  check("a delete that moved the later models down");
  w.undo_man.undo();
  check("its undo");
  w.model_scene.models.insert(w.model_scene.models.begin(), IModel::create_empty(&w, "new"));
  check("a model put in front directly");
  w.model_scene.models[2] = IModel::create_empty(&w, "stranger");  // where b stood
  check("a model put in another's place directly");
  c->set_id(CGuid::s_gen_new());  // c stays where it was under another name
  check("an identifier changed in place");
  w.cam_scene.cams.insert(w.cam_scene.cams.begin(), make_com_ptr(new ICamObj(&w)));
  check("a camera put in front");
  CModelScene other(&w);
  w.model_scene.swap_content(other);
  check("the models swapped out");
  w.model_scene.swap_content(other);
  check("and back");
  w.model_scene.clear_scene();
  w.cam_scene.clear_scene();
  check("emptied");
}

TEST(WorldHelpers, UnusedNamesAndFireFunctionNames) {
  CBaseWorld w;
  std::vector<CMyComPtr<ICamObj>> cams;
  for (const char* n : {"Camera1", "Camera3", "camera2"}) {
    cams.push_back(make_com_ptr(new ICamObj(&w)));
    cams.back()->set_name(n);
  }
  EXPECT_EQ(lf3common::get_unused_obj_name("Camera", cams), "Camera2");
  EXPECT_EQ(IFunc::get_fire_func_name("门", FIRE_ENTER), "门_OnEnter");
  EXPECT_EQ(IFunc::get_fire_func_name("x", 9), "x_OnFire");
  // The index-th camera of a kind.
  EXPECT_EQ(CCamScene::find_cam_from_index(cams, 1, 0), cams[1].get());
  EXPECT_EQ(CCamScene::find_cam_from_index(cams, 2, 2), cams[2].get());
  EXPECT_EQ(CCamScene::find_cam_from_index(cams, 0, 1), nullptr);
  EXPECT_EQ(CCamScene::find_cam_from_index(cams, 3, 0), nullptr);
}

}  // namespace
