// The core object, the registry of device-dependent objects and the message
// for failed graphics calls.
#include "render/core/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/result.h"
#include "testsupport/testsupport.h"

namespace {

// The hook is overridden with an empty body, so these tests exercise nothing but what the base
// class does with the registry on construction, copy, assignment and destruction.
class Obj : public CLocalObj {
 public:
  explicit Obj(gCore* core) : CLocalObj(core) {}
  void v_on_delete_local_objects() override {}
};

// Copies the pointers out in registry order, so comparing the result with a vector checks
// membership and order at once. The core must be alive and its list non-null.
std::vector<CLocalObj*> registry(const gCore& core) {
  return std::vector<CLocalObj*>(core.local_objs->begin(), core.local_objs->end());
}

}  // namespace

TEST(Core, StartsWithItsOwnSinksAndAnEmptyRegistry) {
  gCore core;
  EXPECT_EQ(core.log, &core.def_log);
  EXPECT_EQ(core.status, &core.def_status);
  EXPECT_EQ(core.device, nullptr);
  ASSERT_NE(core.local_objs, nullptr);
  EXPECT_TRUE(core.local_objs->empty());
}

TEST(Core, RegistryKeepsConstructionOrderAndForgetsTheDestroyed) {
  gCore core;
  auto a = std::make_unique<Obj>(&core);
  auto b = std::make_unique<Obj>(&core);
  {
    Obj temp(&core);  // built and destroyed in between: leaves no trace
    EXPECT_EQ(core.local_objs->size(), 3u);
  }
  auto c = std::make_unique<Obj>(&core);
  EXPECT_EQ(registry(core), (std::vector<CLocalObj*>{a.get(), b.get(), c.get()}));
  // Removes the middle entry: the neighbours must close up as a, c without being reordered.
  b.reset();
  EXPECT_EQ(registry(core), (std::vector<CLocalObj*>{a.get(), c.get()}));
  EXPECT_TRUE(a->is_registered());
  EXPECT_EQ(a->core, &core);
}

TEST(Core, CopiesAreNotRegisteredAndAssignmentMovesTheEntry) {
  gCore one, two;
  Obj a(&one);
  Obj copy(a);
  EXPECT_EQ(copy.core, &one);
  // A copy takes over the core pointer but gets no entry of its own, so a set core does not imply
  // being registered.
  EXPECT_FALSE(copy.is_registered());
  EXPECT_EQ(registry(one), (std::vector<CLocalObj*>{&a}));

  // A registered object assigned from one of another core moves with it.
  Obj b(&two);
  // b was registered with the second core first, so a is appended behind it and the order becomes
  // b, a.
  a = b;
  EXPECT_EQ(a.core, &two);
  EXPECT_TRUE(one.local_objs->empty());
  EXPECT_EQ(registry(two), (std::vector<CLocalObj*>{&b, &a}));
  // An unregistered copy stays out of every registry.
  copy = b;
  EXPECT_EQ(copy.core, &two);
  EXPECT_FALSE(copy.is_registered());
  EXPECT_EQ(two.local_objs->size(), 2u);
}

TEST(Core, ObjectOutlivingItsCoreDoesNotReachIt) {
  auto core = std::make_unique<gCore>();
  auto obj = std::make_unique<Obj>(core.get());
  // The core goes first here, the reverse of the usual order; the object must then report itself
  // unregistered.
  core.reset();
  EXPECT_FALSE(obj->is_registered());
  obj.reset();  // must not touch the freed registry
}

TEST(Core, NullCoreRegistersNothing) {
  Obj o(nullptr);
  EXPECT_FALSE(o.is_registered());
}

TEST(Core, MsgErrShowsFailuresOnly) {
  lftest::MessageBoxRecorder rec;
  MsgErr(0, "not shown");
  // A positive code counts as success just as 0 does, while -7 below is a failure even though it
  // has no known name.
  MsgErr(1, "not shown");
  CheckResult(gfx::OK, "not shown");
  EXPECT_EQ(rec.count(), 0u);

  MsgErr(gfx::ERR_INVALIDCALL, "err set viewport");
  CheckResult(gfx::ERR_OUTOFVIDEOMEMORY, "err Creater RenderTo Texture");
  MsgErr(-7, "odd");
  ASSERT_EQ(rec.count(), 3u);
  EXPECT_EQ(rec.texts()[0], "err set viewport\n\nErrCode = D3DERR_INVALIDCALL");
  EXPECT_EQ(rec.texts()[1], "err Creater RenderTo Texture\n\nErrCode = D3DERR_OUTOFVIDEOMEMORY");
  EXPECT_EQ(rec.texts()[2], "odd\n\nErrCode = Unknown");
  EXPECT_EQ(rec.boxes()[0].buttons, platform::ui::Buttons::Ok);
  EXPECT_EQ(get_err_string(gfx::ERR_DEVICELOST), "D3DERR_DEVICELOST");
}

TEST(Core, LogSectionIndentsTheLogInUse) {
  gCore core;
  CBaseLog installed;
  core.log = &installed;
  {
    // The section's title is the two texts joined, logged at the outer level. Entries made while
    // tab lives are indented by four spaces, and the inner scope ends it before "outer" is logged.
    CLogTab tab(&core, "Saving ", "scene");
    core.log->add_log(log_info, "inner");
  }
  core.log->add_log(log_info, "outer");
  std::vector<std::string> texts;
  for (const CLogItem* item : installed.get_logs()) texts.push_back(item->get_text());
  EXPECT_EQ(texts, (std::vector<std::string>{"Saving scene", "    inner", "outer"}));
  EXPECT_TRUE(core.def_log.get_logs().empty());
  // With a null core there is no log to indent, so the section counts as ended from the start.
  CLogTab none(static_cast<gCore*>(nullptr), "nothing");
  EXPECT_TRUE(none.is_ended());
}
