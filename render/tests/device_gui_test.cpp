// The device: the creation fallback through depth formats and vertex
// processing, the refused desktops, and the reset protocol around the
// registered device-dependent objects.
#include "render/device/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/rsman/rsman.h"
#include "testsupport/testsupport.h"

using gfx::FMT_D16;
using gfx::FMT_D24S8;

namespace {

// The message texts here are compared whole, so a changed character in the device code's wording
// fails a test. The missing-system test appends a reason to this text; the others are expected
// exactly as they stand.
const char* const kNoSystem =
    "无法建立OpenGL三维绘图设备！Lumenfield需要OpenGL 2.1或更高版本（兼容模式）和可以使用的显卡驱动，"
    "请安装或升级您的显卡驱动！";
const char* const kColorMode = "请将您的显示模式设置为16或32位色模式，否则Lumenfield无法运行!";
const char* const kInitFailed =
    "初始化Lumenfield失败！可能是以下的原因之一：\n\n"
    "1. 显存不足，请关闭其他会占用显存的软件，如3dsmax，Lumenfield，三维游戏等，然后再试一次。\n\n"
    "2. 需要升级或重新安装显卡驱动。";
const char* const kResetColorMode = "Lumenfield CAN'T Run at 8 or 24bit color mode, Please set it to 16 or 32 bit!";
const char* const kResetFailed = "Reset Err !!! You can save your work and exit !";

constexpr std::uint32_t HW = gfx::CREATE_HARDWARE_VERTEXPROCESSING;
constexpr std::uint32_t MIX = gfx::CREATE_MIXED_VERTEXPROCESSING;
constexpr std::uint32_t SW = gfx::CREATE_SOFTWARE_VERTEXPROCESSING;

using Attempt = std::pair<gfx::Format, std::uint32_t>;

// The display mode the tests pretend the desktop has.
class DesktopMode {
 public:
  // The override goes through a free function, so it holds for code that never sees this object,
  // such as the CDevice created while it lives.
  explicit DesktopMode(gfx::DisplayMode m) { gfx::set_display_mode_override(m); }
  ~DesktopMode() { gfx::set_display_mode_override(std::nullopt); }
  // A copy would end the override in its own destructor while the first object is still in scope,
  // so copying is ruled out.
  DesktopMode(const DesktopMode&) = delete;
  DesktopMode& operator=(const DesktopMode&) = delete;
};

// Records progress and messages of the status sink, in order.
class RecordingStatus : public CBaseStatus {
 public:
  // The sink keeps a reference to the caller's list. ResetTest gives the same list to its probes,
  // which is what makes the order between status calls and object hooks checkable.
  explicit RecordingStatus(std::vector<std::string>& events) : events_(events) {}
  void show_progress(int steps) override { events_.push_back("progress " + std::to_string(steps)); }
  void tick() override { events_.push_back("tick"); }
  void msg(const char* text, const char* more) override {
    // Both parts may be null and are joined without a separator, so a title with no second part is
    // recorded as "msg Reloading...".
    events_.push_back(std::string("msg ") + (text ? text : "") + (more ? more : ""));
  }

 private:
  std::vector<std::string>& events_;
};

// A device-dependent object that records its hooks and what the device
// looked like when they ran.
class Probe : public CLocalObj {
 public:
  // The CLocalObj base gets the core and does the registering; the probe itself only stores its
  // name and the shared event list.
  Probe(gCore* core, std::string name, std::vector<std::string>& events)
      : CLocalObj(core), name_(std::move(name)), events_(events) {}
  void v_on_delete_local_objects() override { events_.push_back(name_ + " delete"); }
  void v_on_restore_local_objects() override {
    // Writes "-" when the core has no device. Otherwise the back buffer's width is recorded, as in
    // "A restore 96", which shows whether the hook ran before or after the device took its new
    // size.
    const gfx::Device* dev = core->device ? core->device->get_dev() : nullptr;
    events_.push_back(name_ + " restore " + (dev ? std::to_string(dev->back_buffer_width()) : "-"));
  }

 private:
  std::string name_;
  std::vector<std::string>& events_;
};

// Members are destroyed in reverse order: the core goes first, then the message recorder, and the
// desktop override last, so the pretended 800x600 desktop is in place for the fixture's whole
// life.
class DeviceTest : public ::testing::Test {
 protected:
  DesktopMode desktop{gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8}};
  lftest::MessageBoxRecorder boxes;
  gCore core;
};

}  // namespace

// ---------------------------------------------------------------- creation
TEST_F(DeviceTest, CreationFallsBackThroughDepthFormatsAndVertexProcessing) {
  // One row of the fallback table: the attempts made to fail, then what the device must report
  // afterwards. When created is false, the fields after it are not checked.
  struct Case {
    std::set<Attempt> failing;
    bool created;
    gfx::Format depth;
    std::uint32_t behaviour;
    const char* vp_mode;
    int stencil_bits;
  };
  // Every row fails one attempt more than the row before, in the order the device tries them. With
  // all three D24S8 attempts failing, the fourth attempt, D16 with hardware processing, must win,
  // and the stencil bits drop from 8 to 0.
  const Case cases[] = {
      {{}, true, FMT_D24S8, HW, "hw vp", 8},
      {{{FMT_D24S8, HW}}, true, FMT_D24S8, MIX, "mix vp", 8},
      {{{FMT_D24S8, HW}, {FMT_D24S8, MIX}}, true, FMT_D24S8, SW, "sw vp", 8},
      {{{FMT_D24S8, HW}, {FMT_D24S8, MIX}, {FMT_D24S8, SW}}, true, FMT_D16, HW, "hw vp", 0},
      {{{FMT_D24S8, HW}, {FMT_D24S8, MIX}, {FMT_D24S8, SW}, {FMT_D16, HW}}, true, FMT_D16, MIX, "mix vp", 0},
      {{{FMT_D24S8, HW}, {FMT_D24S8, MIX}, {FMT_D24S8, SW}, {FMT_D16, HW}, {FMT_D16, MIX}}, true, FMT_D16, SW, "sw vp", 0},
      {{{FMT_D24S8, HW}, {FMT_D24S8, MIX}, {FMT_D24S8, SW}, {FMT_D16, HW}, {FMT_D16, MIX}, {FMT_D16, SW}},
       false, gfx::FMT_UNKNOWN, 0, "", 0},
  };
  // The depth format is the outer loop and vertex processing the inner one: software processing
  // with D24S8 is tried before D16 with hardware processing.
  const std::vector<Attempt> order = {{FMT_D24S8, HW}, {FMT_D24S8, MIX}, {FMT_D24S8, SW},
                                      {FMT_D16, HW},   {FMT_D16, MIX},   {FMT_D16, SW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing.size());
    boxes.clear();
    std::vector<Attempt> tried;
    // The hook captures tried and c by reference. It is declared after tried and so is removed
    // before that list is destroyed.
    gfx::ScopedFaultHook hook([&](const gfx::FaultQuery& q) {
      if (q.site != gfx::FaultSite::CreateDevice) return gfx::OK;
      // The attempt is noted before its result is chosen, so failing attempts appear in the list
      // too.
      tried.emplace_back(q.depth_format, q.behaviour);
      return c.failing.count({q.depth_format, q.behaviour}) ? gfx::ERR_NOTAVAILABLE : gfx::OK;
    });
    CDevice dev(&core);
    const int ok = dev.create_windowed_device(nullptr, FMT_D24S8, 64, 48);
    EXPECT_EQ(ok, c.created ? 1 : 0);
    // The combinations are tried in the fixed order, up to the first that works.
    const std::size_t n = c.failing.size() + (c.created ? 1 : 0);
    // Two failing attempts and a success give n = 3, the first three entries of the order. In the
    // last row nothing is created, so n = 6 + 0 and all six must have been tried.
    EXPECT_EQ(tried, std::vector<Attempt>(order.begin(), order.begin() + long(n)));
    // Whether creation works or fails, the begin and end of the corrupt state must balance.
    EXPECT_EQ(dev.is_corrupt(), 0);
    EXPECT_NE(dev.get_d3d(), nullptr);  // the system stays even when creation fails
    if (c.created) {
      // An assertion that stops the test, because the lines below dereference the device.
      ASSERT_NE(dev.get_dev(), nullptr);
      EXPECT_EQ(boxes.count(), 0u);
      EXPECT_EQ(dev.get_cp().pp.auto_depth_stencil_format, c.depth);
      EXPECT_EQ(dev.get_cp().behaviour, c.behaviour);
      EXPECT_EQ(dev.get_dev()->behaviour(), c.behaviour);
      EXPECT_STREQ(dev.get_vp_mode(), c.vp_mode);
      EXPECT_EQ(dev.get_stencil_bitcount(), c.stencil_bits);
      EXPECT_STREQ(dev.get_device_type(), "HAL");
    } else {
      EXPECT_EQ(dev.get_dev(), nullptr);
      EXPECT_EQ(dev.get_rs_man(), nullptr);
      // Six failed attempts still give a single message box, shown after the last one.
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{kInitFailed});
    }
  }
}

TEST_F(DeviceTest, CreatedDeviceHasItsCacheCapsAndParameters) {
  CDevice dev(&core);
  ASSERT_EQ(dev.create_windowed_device(nullptr, FMT_D24S8, -1, -1), 1);
  // -1 takes the desktop's size, and the desktop's format for the back buffer.
  EXPECT_EQ(dev.get_bbuf_width(), 800);
  EXPECT_EQ(dev.get_bbuf_height(), 600);
  EXPECT_EQ(dev.get_cp().pp.back_buffer_format, gfx::FMT_X8R8G8B8);
  EXPECT_EQ(dev.get_cp().pp.windowed, 1);
  EXPECT_EQ(dev.get_cp().pp.back_buffer_count, 1u);
  EXPECT_EQ(dev.get_cp().pp.swap_effect, std::uint32_t(gfx::SWAPEFFECT_DISCARD));
  EXPECT_EQ(dev.get_cp().adapter, 0u);
  EXPECT_EQ(dev.get_origin_dismode().width, 800u);
  EXPECT_EQ(dev.get_fs_dismode().width, 800u);
  EXPECT_EQ(dev.get_fs_dismode().height, 600u);
  EXPECT_EQ(dev.have_zbuf(), 1);
  EXPECT_EQ(dev.get_cur_aa(), 0);
  EXPECT_EQ(dev.get_caps().max_texture_width, dev.get_dev()->caps().max_texture_width);
  EXPECT_GT(dev.get_caps().max_texture_width, 0u);
  EXPECT_EQ(static_cast<gfx::Device*>(dev), dev.get_dev());

  // The cache is the first registered object and mirrors the new device.
  CRsMan* rs = dev.get_rs_man();
  ASSERT_NE(rs, nullptr);
  ASSERT_FALSE(core.local_objs->empty());
  // The reset passes run in registration order, so the cache is handled ahead of objects made
  // later. ResetTest::pass counts on this with its extra tick.
  EXPECT_EQ(core.local_objs->front(), rs);
  EXPECT_EQ(rs->get_device(), dev.get_dev());
  // Depth testing starts enabled because a depth format was asked for; the device without one,
  // further down, starts with 0.
  EXPECT_EQ(rs->get_rs(gfx::RS_ZENABLE), 1u);
  EXPECT_EQ(rs->get_rs(gfx::RS_CULLMODE), std::uint32_t(gfx::CULL_CCW));
  EXPECT_EQ(rs->get_tss(0, gfx::TSS_COLOROP), std::uint32_t(gfx::TOP_MODULATE));

  // An explicit size is used as it is; no depth format means no depth buffer.
  CDevice small(&core);
  // This device is made on the same core while the first still exists, and its state is read
  // through its own cache.
  ASSERT_EQ(small.create_windowed_device(nullptr, gfx::FMT_UNKNOWN, 320, 200), 1);
  EXPECT_EQ(small.get_bbuf_width(), 320);
  EXPECT_EQ(small.get_bbuf_height(), 200);
  EXPECT_EQ(small.have_zbuf(), 0);
  EXPECT_EQ(small.get_stencil_bitcount(), 0);
  EXPECT_EQ(small.get_rs_man()->get_rs(gfx::RS_ZENABLE), 0u);
}

TEST_F(DeviceTest, RefusedDesktopsAndAMissingSystem) {
  // An 8-bit and a 24-bit desktop, the two depths outside the 16 or 32 bits that the message asks
  // for.
  for (gfx::Format f : {gfx::FMT_P8, gfx::FMT_R8G8B8}) {
    boxes.clear();
    DesktopMode mode(gfx::DisplayMode{800, 600, 60, f});
    CDevice dev(&core);
    EXPECT_EQ(dev.create_windowed_device(nullptr, FMT_D24S8, -1, -1), 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kColorMode});
    EXPECT_EQ(dev.get_dev(), nullptr);
    // The early refusal must also leave the corrupt count balanced.
    EXPECT_EQ(dev.is_corrupt(), 0);
  }
  {
    // A 16-bit desktop is fine: the back buffer takes its format.
    DesktopMode mode(gfx::DisplayMode{640, 480, 60, gfx::FMT_R5G6B5});
    CDevice dev(&core);
    EXPECT_EQ(dev.create_windowed_device(nullptr, FMT_D24S8, -1, -1), 1);
    EXPECT_EQ(dev.get_cp().pp.back_buffer_format, gfx::FMT_R5G6B5);
  }
  boxes.clear();
  // The hook is installed before the device is declared and fails the system itself, a step before
  // any device attempt.
  gfx::ScopedFaultHook hook([](const gfx::FaultQuery& q) {
    return q.site == gfx::FaultSite::CreateSystem ? gfx::ERR_NOTAVAILABLE : gfx::OK;
  });
  CDevice dev(&core);
  EXPECT_EQ(dev.create_windowed_device(nullptr, FMT_D24S8, -1, -1), 0);
  // The reason is what the failing step gave: here the injected result.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(kNoSystem) + "\n\n原因: " +
                                                    gfx::error_name(gfx::ERR_NOTAVAILABLE)});
  // Unlike a failed device creation, which keeps the system, a failed system leaves nothing to
  // return here.
  EXPECT_EQ(dev.get_d3d(), nullptr);
  EXPECT_EQ(dev.is_corrupt(), 0);
}

TEST_F(DeviceTest, UnmatchedEndCorruptIsReportedAndHarmless) {
  CDevice dev(&core);
  dev.begin_corrupt();
  dev.begin_corrupt();
  // The state is a nesting count, not a flag: two begins need two ends.
  EXPECT_EQ(dev.is_corrupt(), 2);
  dev.end_corrupt();
  dev.end_corrupt();
  EXPECT_EQ(boxes.count(), 0u);
  // The count is already 0 here. The extra call reports its message and leaves the count at 0
  // instead of taking it to -1, so a later begin still gives 1.
  dev.end_corrupt();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"err end corrupt"});
  EXPECT_EQ(dev.is_corrupt(), 0);
}

// ---------------------------------------------------------------- reset
class ResetTest : public DeviceTest {
 protected:
  // The order matters. Creating the device registers its cache first, then A and B follow, which
  // is the order pass expects. The status sink is attached after creation, so creation adds
  // nothing to the events.
  void SetUp() override {
    dev = std::make_unique<CDevice>(&core);
    ASSERT_EQ(dev->create_windowed_device(nullptr, FMT_D24S8, 64, 64), 1);
    core.device = dev.get();
    core.status = &status;
    a = std::make_unique<Probe>(&core, "A", events);
    b = std::make_unique<Probe>(&core, "B", events);
  }
  void TearDown() override {
    // The probes go before the device, while the core they were registered with is still alive in
    // the base fixture.
    a.reset();
    b.reset();
    dev.reset();
  }

  // The events of one full pass over the cache and the two probes.
  std::vector<std::string> pass(const char* title, const char* verb, const std::string& suffix = "") {
    // The 3 is the number of registered objects: the cache, A and B. A tick comes before each
    // object's hook, and the cache logs no event of its own, so its tick stands directly before
    // A's. The closing progress 0 makes eight events in a pass.
    std::vector<std::string> e = {"progress 3", std::string("msg ") + title, "tick", "tick"};
    e.push_back(std::string("A ") + verb + suffix);
    e.push_back("tick");
    e.push_back(std::string("B ") + verb + suffix);
    e.push_back("progress 0");
    return e;
  }

  std::vector<std::string> events;
  // Declared after events because it binds a reference to that list, and members are initialised
  // in declaration order.
  RecordingStatus status{events};
  std::unique_ptr<CDevice> dev;
  std::unique_ptr<Probe> a, b;
};

TEST_F(ResetTest, ResetDeletesResetsAndRestoresInRegistrationOrder) {
  DesktopMode bigger(gfx::DisplayMode{96, 72, 60, gfx::FMT_X8R8G8B8});
  CRsMan* rs = dev->get_rs_man();
  // Moves the state away from its default, so that finding CULL_CCW after the reset proves the
  // cache was read anew.
  rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);

  ASSERT_EQ(dev->reset_device(), 1);
  std::vector<std::string> want = pass("Deleting local objects...", "delete");
  // The device was created 64 wide; 96 in the restore events shows that reset_device took the
  // desktop's current size and that the hooks ran on the resized device.
  const std::vector<std::string> restore = pass("Reloading...", "restore", " 96");  // after the reset
  want.insert(want.end(), restore.begin(), restore.end());
  EXPECT_EQ(events, want);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(dev->get_bbuf_width(), 96);
  EXPECT_EQ(dev->get_bbuf_height(), 72);
  EXPECT_EQ(dev->is_corrupt(), 0);
  // The cache read the device's defaults back.
  EXPECT_EQ(rs->get_rs(gfx::RS_CULLMODE), std::uint32_t(gfx::CULL_CCW));

  // A copy of a registered object is left out.
  events.clear();
  // The copy carries the name "A" and the same event list, so if it were registered, "A delete"
  // would be counted twice and the event total would exceed 16.
  Probe copy(*a);
  ASSERT_EQ(dev->reset_device(), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "A delete"), 1);
  EXPECT_EQ(events.size(), want.size());
}

TEST_F(ResetTest, MultisampleReset) {
  const int max = int(dev->get_caps().max_multisample);
  ASSERT_GE(max, 2) << "the implementation offers no multisampling";
  // The current count: nothing happens.
  EXPECT_EQ(dev->reset_aa(0), 1);
  // An unsupported count: refused without touching the device.
  EXPECT_EQ(dev->is_aa_supperted(max + 1), 0);
  EXPECT_EQ(dev->reset_aa(max + 1), 0);
  // A count of 1 is not offered either; no multisampling is the 0 that the device starts with.
  EXPECT_EQ(dev->is_aa_supperted(1), 0);
  // Neither the accepted request for the current count nor the refused one may start a pass over
  // the objects.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(boxes.count(), 0u);

  EXPECT_EQ(dev->is_aa_supperted(max), 1);
  ASSERT_EQ(dev->reset_aa(max), 1);
  EXPECT_EQ(dev->get_cur_aa(), max);
  EXPECT_EQ(dev->get_dev()->present_parameters().multisample_type, std::uint32_t(max));
  std::vector<std::string> want = pass("Deleting local objects...", "delete");
  // The width stays 64 although the desktop is 800 wide: reset_aa keeps the back buffer's size,
  // where reset_device takes the desktop's.
  const std::vector<std::string> restore = pass("Reloading...", "restore", " 64");
  want.insert(want.end(), restore.begin(), restore.end());
  EXPECT_EQ(events, want);
}

TEST_F(ResetTest, FailedResetReportsOnceAndRestoresOnlyAfterASuccessfulOne) {
  const int max = int(dev->get_caps().max_multisample);
  ASSERT_GE(max, 2);
  {
    // The inner scope limits the fault to one reset, and the hook is gone before the results are
    // checked.
    gfx::ScopedFaultHook hook([](const gfx::FaultQuery& q) {
      return q.site == gfx::FaultSite::Reset ? gfx::ERR_OUTOFVIDEOMEMORY : gfx::OK;
    });
    EXPECT_EQ(dev->reset_aa(max), 0);
  }
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Err Reset Antialiase!\n\nErrCode = D3DERR_OUTOFVIDEOMEMORY"});
  EXPECT_EQ(dev->get_cur_aa(), 0);  // the old count stays recorded
  // This state carries over to the next reset, which must then leave out the delete pass.
  EXPECT_TRUE(dev->are_local_objects_released());
  EXPECT_TRUE(dev->get_dev()->is_lost());
  // The objects were released but not rebuilt on the lost device.
  EXPECT_EQ(events, pass("Deleting local objects...", "delete"));
  EXPECT_EQ(dev->is_corrupt(), 0);

  // A reset that fails again releases nothing twice and rebuilds nothing.
  events.clear();
  boxes.clear();
  {
    // This time the fault is in making the back buffer, and the call is reset_device, so the
    // general reset message is expected instead of the antialias one.
    gfx::ScopedFaultHook hook([](const gfx::FaultQuery& q) {
      return q.site == gfx::FaultSite::CreateBackBuffer ? gfx::ERR_OUTOFVIDEOMEMORY : gfx::OK;
    });
    EXPECT_EQ(dev->reset_device(), 0);
  }
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kResetFailed});
  // There is no delete pass because the objects are already released, and no restore pass because
  // the device is still lost.
  EXPECT_TRUE(events.empty());

  // The next successful reset rebuilds every object once; asking for the
  // count already recorded resets too while the device is lost.
  events.clear();
  boxes.clear();
  ASSERT_EQ(dev->reset_aa(0), 1);
  // Only the restore half runs. Its width of 64 also shows that the failed reset_device, made on
  // an 800-wide desktop, did not leave that size behind.
  EXPECT_EQ(events, pass("Reloading...", "restore", " 64"));
  EXPECT_FALSE(dev->are_local_objects_released());
  EXPECT_FALSE(dev->get_dev()->is_lost());
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(dev->get_rs_man()->get_rs(gfx::RS_ZENABLE), 1u);
}

TEST_F(ResetTest, ResetOnARefusedDesktopChangesNothing) {
  DesktopMode eight(gfx::DisplayMode{800, 600, 60, gfx::FMT_P8});
  EXPECT_EQ(dev->reset_device(), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kResetColorMode});
  // The desktop's format is checked before any object is released, so a refusal leaves the objects
  // as they were.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(dev->get_bbuf_width(), 64);
  EXPECT_EQ(dev->is_corrupt(), 0);
}

TEST_F(ResetTest, ObjectDestroyedByAnEarlierHookIsSkipped) {
  // A's delete hook destroys B: the pass must not call into B.
  class Killer : public CLocalObj {
   public:
    // Holds a reference to the caller's pointer, not to the object, so the victim can be created
    // after the killer.
    Killer(gCore* core, std::unique_ptr<Probe>& victim) : CLocalObj(core), victim_(victim) {}
    void v_on_delete_local_objects() override { victim_.reset(); }

   private:
    std::unique_ptr<Probe>& victim_;
  };
  // Clears away the fixture's probes, leaving the cache, the killer and the victim as the
  // registered objects.
  a.reset();
  b.reset();
  std::unique_ptr<Probe> victim;
  // The killer must be registered before the victim: in the other order V's hook would run before
  // V is destroyed, and the case would not be tested.
  Killer killer(&core, victim);
  victim = std::make_unique<Probe>(&core, "V", events);
  ASSERT_EQ(dev->reset_device(), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "V delete"), 0);
  EXPECT_EQ(victim, nullptr);
}
