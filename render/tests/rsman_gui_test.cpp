// The render-state cache in front of a real device: redundant changes never
// reach the device, snapshots push and pop in pairs, restores write back only
// their ranges and only what differs.
#include "render/rsman/rsman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

using namespace gfx;

namespace {

// Drives a render-state cache over a real 32 x 32 device and checks both sides: what the cache
// reports and what the device holds. The device's own call counters show whether a change was
// passed on or swallowed. Render states and texture stage states are kept apart, each with its own
// table, snapshot form and stack of captures, and a capture on a stack returns the handle its
// restore must be given. Misuse of the stacks shows up as message boxes, which the fixture records
// and compares with these texts.
const char* const kTooDeep = "capture 和 restore 的嵌套层数太多!";
const char* const kUnpaired = "capture 和 restore必须成对使用!";

class RsManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, FMT_D24S8, 32, 32), 1);
    rs = device->get_rs_man();
    dev = device->get_dev();
    // Creating the device may already have set states; zeroing the counters here lets each test
    // count from its own first change.
    dev->reset_stats();
  }

  std::uint64_t rs_calls() const { return dev->stats().render_state_calls; }
  std::uint64_t tss_calls() const { return dev->stats().stage_state_calls; }
  // Asks the device and not the cache, so a value that was only cached would be noticed.
  std::uint32_t device_rs(std::uint32_t s) const {
    std::uint32_t v = 0;
    dev->get_render_state(s, v);
    return v;
  }
  std::uint32_t device_tss(std::uint32_t stage, std::uint32_t t) const {
    std::uint32_t v = 0;
    dev->get_texture_stage_state(stage, t, v);
    return v;
  }

  lftest::MessageBoxRecorder boxes;
  // Members are destroyed in reverse order, so the device goes before the core whose address it
  // was given. rs and dev are plain pointers obtained from the device and must not be used after
  // it.
  gCore core;
  std::unique_ptr<CDevice> device;
  CRsMan* rs = nullptr;
  Device* dev = nullptr;
};

}  // namespace

TEST_F(RsManTest, ChangesReachTheDeviceOnlyWhenTheyDiffer) {
  EXPECT_EQ(rs->set_rs(RS_ZFUNC, CMP_ALWAYS), std::uint32_t(CMP_LESSEQUAL));  // the previous value
  EXPECT_EQ(rs_calls(), 1u);
  EXPECT_EQ(rs->set_rs(RS_ZFUNC, CMP_ALWAYS), std::uint32_t(CMP_ALWAYS));  // same value: returned as is
  EXPECT_EQ(rs_calls(), 1u);
  EXPECT_EQ(device_rs(RS_ZFUNC), std::uint32_t(CMP_ALWAYS));
  EXPECT_EQ(rs->get_rs(RS_ZFUNC), std::uint32_t(CMP_ALWAYS));

  EXPECT_EQ(rs->set_tss(1, TSS_COLOROP, TOP_ADD), std::uint32_t(TOP_DISABLE));
  EXPECT_EQ(rs->set_tss(1, TSS_COLOROP, TOP_ADD), std::uint32_t(TOP_ADD));
  EXPECT_EQ(tss_calls(), 1u);
  EXPECT_EQ(device_tss(1, TSS_COLOROP), std::uint32_t(TOP_ADD));

  // The usual pattern puts the old value back with one more call.
  const std::uint32_t old = rs->set_rs(RS_LIGHTING, 0);
  rs->set_rs(RS_LIGHTING, old);
  // Lighting starts at 1, so writing 0 and then 1 are both real changes: one earlier call plus two
  // makes 3.
  EXPECT_EQ(rs_calls(), 3u);
  EXPECT_EQ(device_rs(RS_LIGHTING), 1u);
}

TEST_F(RsManTest, NumbersOutsideTheTablesAreRefused) {
  // Whole-table snapshots taken before and after show that a refused number changes no entry at
  // all, not just that it returns 0.
  const RSTATE before_rs = [&] { RSTATE s; rs->capture_rs(&s); return s; }();
  const TSSTATE before_tss = [&] { TSSTATE s; rs->capture_tss(&s); return s; }();
  // 174 is the first number past the last render state, 173. 0xFFFFFFFF would be -1 if read as
  // signed, so a check against the upper bound alone, done in signed numbers, would let it
  // through.
  EXPECT_EQ(rs->set_rs(174, 5), 0u);
  EXPECT_EQ(rs->set_rs(0xFFFFFFFFu, 5), 0u);
  EXPECT_EQ(rs->get_rs(174), 0u);
  // Stages run from 0 to 3 and stage state numbers from 1 to 28, so stage 4 and the numbers 0 and
  // 29 lie just outside.
  EXPECT_EQ(rs->set_tss(4, TSS_COLOROP, TOP_ADD), 0u);
  EXPECT_EQ(rs->get_tss(4, TSS_COLOROP), 0u);
  EXPECT_EQ(rs->set_tss(0, 29, 5), 0u);
  EXPECT_EQ(rs->set_tss(0, 0, 5), 0u);
  EXPECT_EQ(rs->get_tss(0, 29), 0u);
  // The stage helpers' results are not looked at here; the call counts and the snapshots below
  // show that stage 4 was ignored.
  rs->tss_color(4, TOP_ADD, TA_TFACTOR, TA_DIFFUSE);
  rs->mipmap(4, TEX_FILTER_MIPMAP);
  EXPECT_EQ(rs_calls(), 0u);
  EXPECT_EQ(tss_calls(), 0u);
  RSTATE after_rs;
  TSSTATE after_tss;
  rs->capture_rs(&after_rs);
  rs->capture_tss(&after_tss);
  EXPECT_EQ(std::memcmp(&before_rs, &after_rs, sizeof after_rs), 0);
  EXPECT_EQ(std::memcmp(&before_tss, &after_tss, sizeof after_tss), 0);
}

TEST_F(RsManTest, StageHelpers) {
  rs->tss_color(2, TOP_MODULATE2X, TA_TEXTURE, TA_CURRENT);
  rs->tss_alpha(2, TOP_SELECTARG2, TA_TFACTOR, TA_DIFFUSE);
  EXPECT_EQ(device_tss(2, TSS_COLOROP), std::uint32_t(TOP_MODULATE2X));
  EXPECT_EQ(device_tss(2, TSS_COLORARG1), std::uint32_t(TA_TEXTURE));
  EXPECT_EQ(device_tss(2, TSS_COLORARG2), std::uint32_t(TA_CURRENT));
  EXPECT_EQ(device_tss(2, TSS_ALPHAOP), std::uint32_t(TOP_SELECTARG2));
  EXPECT_EQ(device_tss(2, TSS_ALPHAARG1), std::uint32_t(TA_TFACTOR));
  EXPECT_EQ(device_tss(2, TSS_ALPHAARG2), std::uint32_t(TA_DIFFUSE));

  struct Case {
    int type;
    std::uint32_t mip, min, mag;
  };
  const Case cases[] = {
      {TEX_FILTER_LINEAR, TEXF_NONE, TEXF_LINEAR, TEXF_LINEAR},
      {TEX_FILTER_MIPMAP, TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR},
      {TEX_FILTER_POINT, TEXF_NONE, TEXF_POINT, TEXF_POINT},
      {7, TEXF_NONE, TEXF_POINT, TEXF_POINT},  // unknown type: unchanged from the line before
  };
  // The rows share stage 1 and nothing is reset between them, so their order matters: the last row
  // expects the point filters left by the row before it.
  for (const Case& c : cases) {
    rs->mipmap(1, TEX_FILTER_TYPE(c.type));
    EXPECT_EQ(device_tss(1, TSS_MIPFILTER), c.mip) << c.type;
    EXPECT_EQ(device_tss(1, TSS_MINFILTER), c.min) << c.type;
    EXPECT_EQ(device_tss(1, TSS_MAGFILTER), c.mag) << c.type;
  }
}

TEST_F(RsManTest, CaptureAndRestorePairsOnTheStack) {
  // A capture returns the new depth, 1 to 8, as its handle. The ninth finds the stack full and
  // returns 0, which no successful capture does.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(rs->capture_rs(), i);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(rs->capture_rs(), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kTooDeep});
  EXPECT_EQ(rs->get_rs_depth(), 8);
  rs->restore_rs(0);  // what a failed capture hands back: nothing happens
  EXPECT_EQ(rs->get_rs_depth(), 8);
  // Handles go back newest first, since a restore is accepted only when its handle equals the
  // current depth.
  for (int i = 8; i >= 1; --i) rs->restore_rs(i);
  EXPECT_EQ(rs->get_rs_depth(), 0);

  boxes.clear();
  rs->capture_rs();
  rs->capture_rs();
  rs->capture_rs();
  // Handle 2 does not match depth 3. The refused restore pops nothing, so the proper sequence 3,
  // 2, 1 still works afterwards.
  rs->restore_rs(2);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kUnpaired});
  EXPECT_EQ(rs->get_rs_depth(), 3);
  rs->restore_rs(3);
  rs->restore_rs(2);
  rs->restore_rs(1);
  EXPECT_EQ(rs->get_rs_depth(), 0);

  // Nested pairs put back what was in force at each capture.
  dev->reset_stats();
  const int outer = rs->capture_rs();
  const int outer_tss = rs->capture_tss();
  rs->set_rs(RS_ZENABLE, 0);
  rs->set_rs(RS_ALPHABLENDENABLE, 1);
  rs->set_tss(0, TSS_COLOROP, TOP_SELECTARG2);
  // In force at this point are depth test 0, blending 1 and the untouched source blend of one; the
  // inner restore must bring back these and not the outer values.
  const int inner = rs->capture_rs();
  rs->set_rs(RS_ZENABLE, 1);
  rs->set_rs(RS_SRCBLEND, BLEND_SRCALPHA);
  rs->restore_rs(inner);
  EXPECT_EQ(device_rs(RS_ZENABLE), 0u);
  EXPECT_EQ(device_rs(RS_SRCBLEND), std::uint32_t(BLEND_ONE));
  // Source blend was already put back by the inner restore, so only the depth test (0 to 1) and
  // blending (1 to 0) are left to write.
  const std::uint64_t before = rs_calls();
  rs->restore_rs(outer);
  EXPECT_EQ(rs_calls() - before, 2u);  // only the two that differ
  rs->restore_tss(outer_tss);
  EXPECT_EQ(device_rs(RS_ZENABLE), 1u);
  EXPECT_EQ(device_rs(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(device_tss(0, TSS_COLOROP), std::uint32_t(TOP_MODULATE));
  EXPECT_EQ(rs->get_tss_depth(), 0);

  // The stage-state stack has its own depth and the same messages.
  boxes.clear();
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(rs->capture_tss(), i);
  EXPECT_EQ(rs->capture_tss(), 0);
  rs->restore_tss(3);
  // The ninth capture gives the first message; handle 3 at depth 8 gives the second.
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{kTooDeep, kUnpaired}));
  EXPECT_EQ(rs->get_rs_depth(), 0);
}

TEST_F(RsManTest, SnapshotRestoreWritesOnlyItsRanges) {
  RSTATE snap;
  rs->capture_rs(&snap);
  // Numbers 0 to 6 and 61 to 127 are never written back.
  for (std::uint32_t s : {0u, 3u, 6u, 61u, 100u, 127u}) snap.v[s] ^= 0x55u;
  dev->reset_stats();
  rs->restore_rs(&snap);
  EXPECT_EQ(rs_calls(), 0u);
  EXPECT_EQ(rs->get_rs(3), 0u);

  // The ranges' ends are: 7, 60, 128 and 173.
  for (std::uint32_t s : {7u, 60u, 128u, 173u}) snap.v[s] = rs->get_rs(s) + 1;
  rs->restore_rs(&snap);
  // The six entries altered earlier are still in the snapshot, so exactly four calls also means
  // they are still skipped.
  EXPECT_EQ(rs_calls(), 4u);
  for (std::uint32_t s : {7u, 60u, 128u, 173u}) {
    EXPECT_EQ(rs->get_rs(s), snap.v[s]) << s;
    EXPECT_EQ(device_rs(s), snap.v[s]) << s;
  }

  TSSTATE tsnap;
  rs->capture_tss(&tsnap);
  // Last stage with last state number, then first stage with first: the two opposite corners of
  // the table.
  tsnap.v[3][28] = TA_TEMP;
  tsnap.v[0][1] = TOP_ADD;
  dev->reset_stats();
  rs->restore_tss(&tsnap);
  EXPECT_EQ(tss_calls(), 2u);
  EXPECT_EQ(device_tss(3, TSS_RESULTARG), std::uint32_t(TA_TEMP));
}

TEST_F(RsManTest, StandardSnapshot) {
  // Fog is switched on before the standard is taken, so the 1 found at the end must come from that
  // snapshot.
  rs->set_rs(RS_FOGENABLE, 1);
  rs->set_cur_state_as_standard();
  EXPECT_TRUE(rs->is_cur_state_same_with_standard());
  rs->set_rs(RS_FOGENABLE, 0);
  rs->set_tss(3, TSS_ADDRESSU, TADDRESS_CLAMP);
  EXPECT_FALSE(rs->is_cur_state_same_with_standard());
  rs->apply_standard_rs();
  // The comparison covers both tables: render states match again, but stage 3 still clamps until
  // the stage states are applied too.
  EXPECT_FALSE(rs->is_cur_state_same_with_standard());
  rs->apply_standard_tss();
  EXPECT_TRUE(rs->is_cur_state_same_with_standard());
  EXPECT_EQ(device_rs(RS_FOGENABLE), 1u);
  EXPECT_EQ(device_tss(3, TSS_ADDRESSU), std::uint32_t(TADDRESS_WRAP));
}

TEST_F(RsManTest, InitReadsTheDeviceAndCopiesStayOutOfTheRegistry) {
  dev->set_render_state(RS_STENCILREF, 9);        // behind the cache's back
  dev->set_texture_stage_state(1, TSS_MAXANISOTROPY, 4);
  // The two writes above went straight to the device and left the cache stale; init has to read
  // the values back from it.
  rs->init(dev);
  EXPECT_EQ(rs->get_rs(RS_STENCILREF), 9u);
  EXPECT_EQ(rs->get_tss(1, TSS_MAXANISOTROPY), 4u);

  // One open capture gives the copy a stack depth other than 0 to carry over.
  rs->capture_rs();
  CRsMan copy(*rs);
  EXPECT_EQ(copy.get_rs(RS_STENCILREF), 9u);
  EXPECT_EQ(copy.get_rs_depth(), 1);
  EXPECT_EQ(copy.get_device(), dev);
  EXPECT_FALSE(copy.is_registered());
  // The count of 1 shows that making the copy added no entry to the core's list.
  EXPECT_EQ(core.local_objs->size(), 1u);
}
