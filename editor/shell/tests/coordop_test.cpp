// The undoable coordinate operation: matrices set exactly as stored, objects
// that are gone skipped, and its life in the world's edit history.
#include "editor/shell/tools/coordop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "outside/lf3d/world.h"
#include "testsupport/testsupport.h"

namespace {

// A world that counts the editor-wide refreshes it is asked for.
class CountingWorld : public CBaseWorld {
 public:
  // Keeps the flags and does no refresh, so comparing the list with {1} checks both that there was
  // one call and that its flags were 1.
  void update_ui(int flags) override { refreshes.push_back(flags); }
  std::vector<int> refreshes;
};

// Compares bytes, not float values: 0.0f and -0.0f count as different, and a value off by one
// rounding step fails.
bool same_bits(const MAT& a, const MAT& b) { return std::memcmp(&a, &b, sizeof(MAT)) == 0; }

// The same seed gives the same bits, so a test can call this again for its expected value instead
// of keeping a copy.
MAT odd_matrix(float seed) {
  MAT m = MAT::get_rotation_axis(VEC(0.3f, 1.0f, 0.7f), seed) * MAT::get_scaling_matrix(1.1f, 0.3f, 7.0f);
  m._41 = 0.1f * seed;
  m._42 = -1e-7f;
  m._43 = 123456.7f;
  return m;
}

class CoordOp : public ::testing::Test {
 protected:
  // Entry i of both lists belongs to the model at index i. old_list holds the matrix the model
  // already has, new_list one from seed 1, 2 or 3.
  void SetUp() override {
    const MAT before[3] = {MAT::get_pan_matrix(10.0f, -2.5f, 3.0f), MAT::get_identity(),
                           MAT::get_scaling_matrix(2.0f, 0.5f, 4.0f)};
    for (int i = 0; i < 3; ++i) {
      auto m = IModel::create_empty(&w, "m" + std::to_string(i));
      m->set_wts(before[i]);
      w.model_scene.models.push_back(m);
      old_list.push_back({m->get_id(), before[i]});
      new_list.push_back({m->get_id(), odd_matrix(1.0f + i)});
    }
  }
  // Looks up by position in the scene, not by identifier, so the numbers shift once a model is
  // erased.
  MAT wts(int i) const { return w.model_scene.models[std::size_t(i)]->get_wts(); }

  lftest::MessageBoxRecorder boxes;
  CountingWorld w;
  CCoordOp::coord_list old_list, new_list;
};

TEST_F(CoordOp, DoAndUndoSetTheStoredMatricesExactly) {
  CCoordOp op(&w, old_list, new_list);
  EXPECT_EQ(op.do_cmd(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(wts(i), new_list[std::size_t(i)].second)) << i;
  // The edit refreshes the editor at once; an undo or a redo leaves the
  // refresh (and the drawing) to whoever undoes, which does both once.
  EXPECT_EQ(w.refreshes, (std::vector<int>{1}));
  op.undo_cmd();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(wts(i), old_list[std::size_t(i)].second)) << i;
  // Run again after an undo, do_cmd acts as a redo: it sets the matrices but adds no second entry
  // to the refreshes.
  op.do_cmd();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(wts(i), new_list[std::size_t(i)].second)) << i;
  EXPECT_EQ(w.refreshes, (std::vector<int>{1}));
  EXPECT_EQ(w.model_scene.get_modify_flag(), 0);
  EXPECT_FALSE(w.is_project_need_save());
}

TEST_F(CoordOp, PairsWithoutAnObjectAreSkippedQuietly) {
  CGuid unknown;
  unknown.regen();
  // The unknown identifier comes first, so an operation that stopped at the first missing object
  // would leave model 1 unmoved and fail.
  CCoordOp::coord_list with_unknown = {{unknown, odd_matrix(9.0f)}, new_list[1]};
  CCoordOp op(&w, with_unknown, with_unknown);
  EXPECT_EQ(op.do_cmd(), 1);
  EXPECT_TRUE(same_bits(wts(1), new_list[1].second));
  EXPECT_TRUE(same_bits(wts(0), old_list[0].second));
  EXPECT_EQ(boxes.count(), 0u);

  // A model removed from the scene after the edit: the others still move.
  CCoordOp edit(&w, old_list, new_list);
  ASSERT_EQ(edit.do_cmd(), 1);
  // This reference keeps the model alive after the erase, so its matrix can still be read. It must
  // keep the new matrix, since the undo reaches only models still in the scene.
  CMyComPtr<IModel> removed = w.model_scene.models[0];
  w.model_scene.models.erase(w.model_scene.models.begin());
  edit.undo_cmd();
  EXPECT_TRUE(same_bits(removed->get_wts(), new_list[0].second));
  EXPECT_TRUE(same_bits(w.model_scene.models[0]->get_wts(), old_list[1].second));
  EXPECT_TRUE(same_bits(w.model_scene.models[1]->get_wts(), old_list[2].second));
  EXPECT_EQ(boxes.count(), 0u);
}

// Undo walks its list forwards, as do does: old values 5 then 6 end at 6, where a backward walk
// would end at 5.
TEST_F(CoordOp, RepeatedIdentifierEndsAtItsLastPair) {
  const CGuid id = old_list[0].first;
  CCoordOp op(&w, {{id, odd_matrix(5.0f)}, {id, odd_matrix(6.0f)}}, {{id, odd_matrix(7.0f)}, {id, odd_matrix(8.0f)}});
  op.do_cmd();
  EXPECT_TRUE(same_bits(wts(0), odd_matrix(8.0f)));
  op.undo_cmd();
  EXPECT_TRUE(same_bits(wts(0), odd_matrix(6.0f)));
}

TEST_F(CoordOp, EmptyListsOnlyRefresh) {
  CCoordOp op(&w, {}, {});
  EXPECT_EQ(op.do_cmd(), 1);
  op.undo_cmd();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(wts(i), old_list[std::size_t(i)].second)) << i;
  EXPECT_EQ(w.refreshes, (std::vector<int>{1}));
}

TEST_F(CoordOp, RecordedAsOneOperationThatCyclesBitExact) {
  ASSERT_FALSE(w.is_project_need_save());
  ASSERT_EQ(RecordCoordOp(&w, old_list, new_list), 1);
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  // The reference is read before the cycles below start moving the operation through the history.
  const COperation& op = *w.undo_man.get_undo_list().back();
  EXPECT_EQ(op.get_name(), "坐标调整");
  EXPECT_EQ(op.get_cmd_count(), 1u);
  EXPECT_TRUE(w.is_project_need_save());
  // Repeating shows up drift: matrices recomputed on each pass, not copied from the lists, could
  // gather rounding errors.
  for (int cycle = 0; cycle < 50; ++cycle) {
    w.api_sys_undo_redo(1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(same_bits(wts(i), old_list[std::size_t(i)].second)) << cycle;
    // Back where the scene was: nothing to save.
    ASSERT_FALSE(w.is_project_need_save()) << cycle;
    w.api_sys_undo_redo(0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(same_bits(wts(i), new_list[std::size_t(i)].second)) << cycle;
    ASSERT_TRUE(w.is_project_need_save()) << cycle;
  }
  EXPECT_EQ(w.model_scene.get_modify_flag(), 0);
  EXPECT_EQ(RecordCoordOp(nullptr, old_list, new_list), 0);
}

}  // namespace
