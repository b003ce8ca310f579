/*
 * Checks animated-texture files (.atx) from timing arithmetic up to the texture layer. Frame
 * durations and a scale become start times that map an elapsed time to a frame; a per-handle
 * offset and speed shift that time; the loader and saver move frames, durations and scale between
 * disk and memory. The last fixture registers the animation object with the texture layer and
 * drives the same code through its interface. Process-wide state is shared between tests: the C
 * random generator, the preset tables, the overwrite handler and the registered animation, so
 * tests reseed or restore what they rely on.
 */
#include "render/atx/atxfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

#include "core/pak/pakfile.h"
#include "render/atx/atxanim.h"
#include "render/atx/atxpars.h"
#include "render/atx/frametime.h"
#include "render/texture/texanim.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// The start times and total are derived data, so update_mid_data() has to run after both the
// durations and the scale are in place; lookups on the result depend on it.
CFrameTimeMan timing(std::vector<int> times, float scale) {
  CFrameTimeMan t;
  t.get_frame_times() = std::move(times);
  t.set_time_scale(scale);
  t.update_mid_data();
  return t;
}

// The frame lookup as the format describes it, written out literally: the
// starts summed in single precision, then a walk from the last frame down.
struct LiteralTiming {
  // An independent reference for CFrameTimeMan. It expects durations and scales that are not
  // negative and sums within int, because it has none of the clamping that the tests check
  // separately.
  std::vector<int> starts;
  int total = 0;
  LiteralTiming(const std::vector<int>& times, float scale) {
    // The sum is cut to a whole number after each frame, so fractions are lost frame by frame:
    // durations 101 and 101 at scale 0.5 give 50, then int(50 + 50.5) = 100, not 101.
    float sum = 0;  // whole numbers only: each step is truncated
    for (int t : times) {
      starts.push_back(int(sum));
      float step = float(t) * scale;
      sum = float(int(sum + step));
    }
    total = int(sum);
  }
  // Returns -1 when there is nothing to play. Otherwise time wraps at the total, so the animation
  // repeats.
  int find(long long t) const {
    if (starts.empty() || total <= 0) return -1;
    // The remainder keeps the sign of t in C++: -5 % 600 is -5, which lies before each start, so
    // the walk finds nothing and the final return gives frame 0.
    t %= total;
    // Walking down from the end makes the last of several equal starts win, which is how a frame
    // of zero length is passed over.
    for (int i = int(starts.size()) - 1; i >= 0; --i)
      if (starts[std::size_t(i)] <= t) return i;
    return 0;
  }
};

}  // namespace

// ---------------------------------------------------------------- timing

TEST(FrameTime, StartsTotalAndLookupOfThreeFrames) {
  // Each start is the sum of the durations before it: 0, 100, 100 + 200 = 300, and the total 600
  // is where the loop begins again.
  const CFrameTimeMan t = timing({100, 200, 300}, 1.0f);
  EXPECT_EQ(t.get_frame_starts(), (std::vector<int>{0, 100, 300}));
  EXPECT_EQ(t.get_total_time(), 600);
  EXPECT_EQ(t.is_mid_data_valid(), 1);
  // The pairs sit on both sides of each boundary: a start belongs to its own frame, and 600 wraps
  // to 0. The last time does not fit in 32 bits; 6000000000 is a multiple of 600, so 150 remains
  // and frame 1 is due.
  const std::pair<long long, int> cases[] = {{0, 0},   {99, 0},  {100, 1}, {299, 1}, {300, 2},
                                             {599, 2}, {600, 0}, {700, 1}, {-5, 0},  {6000000000LL + 150, 1}};
  for (auto [time, frame] : cases) EXPECT_EQ(t.find_frame_index(time), frame) << time;

  const CFrameTimeMan half = timing({100, 200, 300}, 0.5f);
  EXPECT_EQ(half.get_frame_starts(), (std::vector<int>{0, 50, 150}));
  EXPECT_EQ(half.get_total_time(), 300);
}

TEST(FrameTime, ZeroDurationsHaveNoFrameAndTheFirstIsDrawn) {
  const CFrameTimeMan t = timing({0, 0, 0}, 1.0f);
  EXPECT_EQ(t.get_total_time(), 0);
  EXPECT_EQ(t.is_mid_data_valid(), 0);
  CAtxPars pars;
  // With a total of 0 there is no loop to wrap into, so the lookup answers -1, while the drawing
  // call turns that into frame 0 so that there is still a picture to show.
  for (long long time : {0LL, 1LL, 1000LL, -1LL}) {
    EXPECT_EQ(t.find_frame_index(time), -1);
    EXPECT_EQ(t.get_frame_to_draw(double(time), pars), 0);
  }
  // An object that never had update_mid_data() called must answer like an empty animation, with
  // the neutral scale 1.
  const CFrameTimeMan none;
  EXPECT_EQ(none.find_frame_index(0), -1);
  EXPECT_EQ(none.get_time_scale(), 1.0f);
}

TEST(FrameTime, ScaledDurationsAreSummedInSinglePrecision) {
  // 10 x 0.7f is 7 in single precision (6.99999988 in double).
  const CFrameTimeMan t = timing({10, 10, 10}, 0.7f);
  // Multiplying in double and truncating would give 6, 12 and 18 instead of 7, 14 and 21, so the
  // precision of the product is part of the expected result.
  EXPECT_EQ(t.get_frame_starts(), (std::vector<int>{0, 7, 14}));
  EXPECT_EQ(t.get_total_time(), 21);
}

// A negative duration counts as 0 rather than pulling later starts back. Starts therefore never
// decrease, which a binary search over them needs.
TEST(FrameTime, NegativeDurationsAndScalesNeverMoveAStartBack) {
  const CFrameTimeMan t = timing({100, -50, 100}, 1.0f);
  EXPECT_EQ(t.get_frame_starts(), (std::vector<int>{0, 100, 100}));
  EXPECT_EQ(t.get_total_time(), 200);
  // Frames 1 and 2 both start at 100; the later one wins, so the frame with the negative duration
  // is never shown.
  EXPECT_EQ(t.find_frame_index(150), 2);

  // A negative scale makes each step negative, each step counts as 0, and the total of 0 leaves no
  // frame to find.
  const CFrameTimeMan backwards = timing({100, 100}, -1.0f);
  EXPECT_EQ(backwards.get_total_time(), 0);
  EXPECT_EQ(backwards.find_frame_index(10), -1);

  // Sums beyond the int range stop at its end.
  const CFrameTimeMan huge = timing({INT_MAX, INT_MAX, 5}, 4.0f);
  // INT_MAX times 4 is held at INT_MAX, so frames 1 and 2 both start at the total. A wrapped time
  // is always below the total, so only frame 0 can be reached.
  EXPECT_EQ(huge.get_frame_starts()[1], INT_MAX);
  EXPECT_EQ(huge.get_total_time(), INT_MAX);
  EXPECT_EQ(huge.find_frame_index(INT_MAX - 1LL), 0);
}

// Random animations from a seeded generator: the binary search agrees with
// the literal walk of the format description at every probed time.
TEST(FrameTime, LookupMatchesTheLiteralWalkOnRandomAnimations) {
  // The fixed seed makes a failing round repeatable; the round number in the failure message then
  // identifies the animation.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> frames(1, 40), duration(0, 400), pick(0, 9);
  // At 0.001 the longest duration, 400, adds only 0.4 and is truncated away, so those rounds have
  // a total of 0 and exercise the -1 answer.
  const float scales[] = {1.0f, 0.5f, 0.7f, 1.3f, 0.001f, 3.0f};
  for (int round = 0; round < 300; ++round) {
    std::vector<int> times(std::size_t(frames(rng)));
    for (int& d : times) d = pick(rng) == 0 ? 0 : duration(rng);  // some empty frames
    const float scale = scales[round % 6];
    const CFrameTimeMan t = timing(times, scale);
    const LiteralTiming want(times, scale);
    ASSERT_EQ(t.get_frame_starts(), want.starts) << round;
    ASSERT_EQ(t.get_total_time(), want.total) << round;
    // The probes cover negative times and about three full loops. The 10 added at the end leaves a
    // valid range when the total is 0.
    std::uniform_int_distribution<long long> when(-1000, 3LL * want.total + 10);
    for (int k = 0; k < 50; ++k) {
      const long long at = when(rng);
      ASSERT_EQ(t.find_frame_index(at), want.find(at)) << "round " << round << " time " << at;
    }
    // Exact starts are where a binary search is most likely to be off by one, and random probes
    // could miss them.
    for (int s : want.starts) ASSERT_EQ(t.find_frame_index(s), want.find(s));
  }
}

// The time looked up is the handle's offset plus its speed times the elapsed time. The eight
// preset flags give eight different handles to try this with.
TEST(FrameTime, FrameToDrawUsesOffsetAndSpeedOfTheHandle) {
  const CFrameTimeMan t = timing({100, 200, 300}, 1.0f);
  CAtxPars pars;
  for (int flag = 0; flag < 8; ++flag) {
    pars.set_random_flag(flag);
    const long long off = pars.get_elapse_offset();
    const double speed = pars.get_elapse_scale();
    // The largest value, 3456000000, is beyond a 32-bit int, so the calculation has to stay in 64
    // bits.
    for (double elapsed : {0.0, 99.9, 1234.5, 86400000.0, 40.0 * 86400000.0}) {
      // Truncation happens twice: the elapsed time is cut first, so 99.9 counts as 99, and the
      // product with the speed is cut again before the offset is added.
      const long long at = off + (long long)(speed * double((long long)elapsed));
      EXPECT_EQ(t.get_frame_to_draw(elapsed, pars), LiteralTiming({100, 200, 300}, 1.0f).find(at))
          << flag << " " << elapsed;
    }
  }
  // An elapsed time that is not a number counts as 0, which leaves the offset alone to choose the
  // frame.
  EXPECT_EQ(t.get_frame_to_draw(std::nan(""), pars), t.find_frame_index(pars.get_elapse_offset()));
}

// ---------------------------------------------------------------- parameters

// The process-wide C generator, seeded as the editor seeds it at start-up.
TEST(AtxPars, PresetsAndOwnPairsComeFromTheSeededGenerator) {
  // Clearing s_inited makes the next constructor fill the preset tables again from the generator.
  // The result is the eight preset pairs followed by the pair of the handle itself, in the order
  // they are drawn.
  auto presets = [] {
    CAtxPars::s_inited = 0;
    CAtxPars first;
    std::vector<std::pair<int, float>> out;
    for (int i = 0; i < 8; ++i) out.emplace_back(CAtxPars::s_elapse_offset_group[i], CAtxPars::s_elapse_scale_group[i]);
    out.emplace_back(first.get_elapse_offset(), first.get_elapse_scale());  // its own pair, drawn after
    return out;
  };
  // Equal seeds must give equal lists, and another seed a different one; this shows that the pairs
  // depend on nothing but the C generator.
  std::srand(4242);
  const auto a = presets();
  std::srand(4242);
  const auto b = presets();
  EXPECT_EQ(a, b);
  std::srand(99);
  EXPECT_NE(presets(), a);

  std::set<int> distinct;
  for (const auto& [offset, scale] : a) {
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 32767);
    // Scales are 0.9 plus a whole number of steps of 0.0002. The upper limit is step 999: 0.9 +
    // 999 x 0.0002 = 1.0998.
    EXPECT_GE(scale, 0.9f);
    EXPECT_LE(scale, 1.0998f + 1e-6f);
    const double steps = (double(scale) - 0.9) / 0.0002;
    // The tolerance is in steps, not in scale: a float just above 1 can be off by 6e-8, which
    // divided by 0.0002 is 3e-4 of a step.
    EXPECT_NEAR(steps, std::round(steps), 1e-3) << scale;
    distinct.insert(offset);
  }
  // Guards against a generator that passes the range checks by returning nearly the same offset
  // each time.
  EXPECT_GT(distinct.size(), 4u);

  // Later handles never change the presets.
  const int kept = CAtxPars::s_elapse_offset_group[5];
  CAtxPars later;
  later.set_random_flag(8);
  EXPECT_EQ(CAtxPars::s_elapse_offset_group[5], kept);
}

TEST(AtxPars, FlagsSelectPresetsOrDrawFreshPairs) {
  CAtxPars a, b;
  EXPECT_EQ(a.get_random_flag(), atx_rand_own);
  // Flags 0 to 7 are indexes into the preset tables, so two handles with the same flag run in step
  // with each other.
  a.set_random_flag(3);
  b.set_random_flag(3);
  EXPECT_EQ(a.get_random_flag(), 3);
  EXPECT_EQ(a.get_elapse_offset(), b.get_elapse_offset());
  EXPECT_EQ(a.get_elapse_scale(), b.get_elapse_scale());
  EXPECT_EQ(a.get_elapse_offset(), CAtxPars::s_elapse_offset_group[3]);
  EXPECT_EQ(a.get_elapse_scale(), CAtxPars::s_elapse_scale_group[3]);

  // 9, -1 and 8 draw the next pair of the generator and store 8.
  for (int flag : {9, -1, 8}) {
    // The expected pair is drawn first, then the generator is put back to the same seed. The
    // comparison holds only if set_random_flag() takes its pair as the very first draw, with no
    // extra call before it.
    std::srand(777);
    int offset = 0;
    float scale = 0;
    CAtxPars::gen_random_pars(offset, scale);
    std::srand(777);
    a.set_random_flag(flag);
    EXPECT_EQ(a.get_random_flag(), atx_rand_own) << flag;
    EXPECT_EQ(a.get_elapse_offset(), offset);
    EXPECT_EQ(a.get_elapse_scale(), scale);
  }
  // Assignment copies all three fields.
  b = a;
  EXPECT_EQ(b.get_random_flag(), atx_rand_own);
  EXPECT_EQ(b.get_elapse_offset(), a.get_elapse_offset());
}

class AtxParsNodes : public lftest::TempEnvTest {
 protected:
  // Records message boxes instead of leaving the test waiting for a user, and lets a test check
  // that none or exactly one appeared.
  lftest::MessageBoxRecorder boxes;
};

// The offset and scale are not written to the node. Loading rebuilds them from the flag: a preset
// flag reads the tables, while flag 8 draws a new pair.
TEST_F(AtxParsNodes, OnlyTheFlagIsStoredAndDuplicatesAreAllowed) {
  const std::string path = (dir.path() / "pars.tpk").string();
  {
    // The scope ends the writer's life before the same path is opened for reading.
    CPakFile pak;
    ASSERT_EQ(pak.create(path), 1);
    CAtxPars p;
    p.set_random_flag(5);
    p.save_atxpars_to_node(pak.get_root(), "atx_pars");
    p.set_random_flag(8);
    p.save_atxpars_to_node(pak.get_root(), "atx_pars");
    // A node without the random_flag key, used below to check the default on loading.
    pak.get_root()->create_dir_node("empty");
    ASSERT_EQ(pak.close_file(), 1);
  }
  EXPECT_EQ(boxes.count(), 0u);
  CPakFile in;
  ASSERT_EQ(in.open(path, 1), 1);
  // The checks rely on the children coming back in the order they were created: flag 5, flag 8,
  // then the empty node.
  const std::vector<CPakNode*> nodes = in.get_root()->get_children().to_vector();
  ASSERT_EQ(nodes.size(), 3u);
  // Starts at -1, which is not among the flags saved above, so a value that was not read cannot
  // pass for one that was.
  std::int32_t stored[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(nodes[std::size_t(i)]->get_name(), "atx_pars");
    const std::vector<CPakNode*> keys = nodes[std::size_t(i)]->get_children().to_vector();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->get_name(), "random_flag");
    EXPECT_EQ(keys[0]->get_node_type(), NODE_INT);
    ASSERT_EQ(keys[0]->get_data(NODE_INT, &stored[i]), 1);
  }
  EXPECT_EQ(stored[0], 5);
  EXPECT_EQ(stored[1], 8);

  CAtxPars back;
  EXPECT_EQ(back.load_atxpars_from_node(nodes[0]), 1);
  EXPECT_EQ(back.get_random_flag(), 5);
  EXPECT_EQ(back.get_elapse_offset(), CAtxPars::s_elapse_offset_group[5]);
  EXPECT_EQ(back.get_elapse_scale(), CAtxPars::s_elapse_scale_group[5]);
  // Moves the handle off the default first, so that finding atx_rand_own afterwards proves that
  // the load changed it.
  back.set_random_flag(2);
  EXPECT_EQ(back.load_atxpars_from_node(nodes[2]), 1);  // no key: a fresh pair of its own
  EXPECT_EQ(back.get_random_flag(), atx_rand_own);
  // A null node is accepted like one without the key: the call still returns 1 and the handle gets
  // a pair of its own.
  EXPECT_EQ(back.load_atxpars_from_node(nullptr), 1);
  EXPECT_EQ(back.get_random_flag(), atx_rand_own);
}

// ---------------------------------------------------------------- files

class AtxFiles : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;
  // Builds a path in the temporary folder without creating anything, so it also serves for files
  // that must not exist.
  std::string p(const std::string& rel) const { return (dir.path() / rel).string(); }
  // The trailing slash matters: the loader stores folder and name joined, and for a frame it
  // cannot name it stores the folder alone, in exactly this form.
  std::string folder() const { return dir.path().string() + "/"; }
  // An atx file of the given body lines (CRLF line ends).
  std::string atx(const std::string& rel, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return dir.write(rel, text).string();
  }
  std::string frame(const std::string& rel, const std::string& bytes = "frame") const {
    return dir.write(rel, bytes).string();
  }
};

TEST_F(AtxFiles, ReadsFramesDurationsAndScale) {
  frame("a.jpg", "A");
  frame("b.png", "B");
  frame("c.bmp", "C");
  // One file with many parsing rules: keys of other sections are ignored, key names match in
  // either case, spaces and quotes around a value are dropped, 300.9 is cut to 300, and both a
  // repeated key and a repeated section lose to the first one.
  const std::string path = atx("w.atx", {"; made by hand", "[other]", "file0=x.jpg", "",
                                                  "[LFD_ATX_SETTING]", "ver=1.000000", "time_scale=0.500000",
                                                  "file_count=3", "file0=a.jpg", "time0=100", "FILE1 = \"b.png\"",
                                                  "Time1=200", "file2=c.bmp", "time2=300.9", "file2=ignored.bmp",
                                                  "[LFD_ATX_SETTING]", "file_count=9"});
  CAtxFile f;
  // A successful load must leave the error string as it was; it is written only on refusal.
  std::string err = "untouched";
  ASSERT_EQ(f.load_atx_from_disk(path, &err, 1), 1);
  EXPECT_EQ(err, "untouched");
  EXPECT_EQ(f.is_loaded(), 1);
  EXPECT_EQ(f.get_atx_filename(), path);
  EXPECT_EQ(f.get_child_files(),
            (std::vector<std::string>{folder() + "a.jpg", folder() + "b.png", folder() + "c.bmp"}));
  EXPECT_EQ(f.get_tman().get_frame_times(), (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(f.get_tman().get_time_scale(), 0.5f);
  EXPECT_EQ(f.get_tman().get_frame_starts(), (std::vector<int>{0, 50, 150}));
  EXPECT_EQ(f.get_tman().get_total_time(), 300);
  EXPECT_EQ(boxes.count(), 0u);

  // Unloading drops the derived timing as well as the lists, so no lookup can work from the old
  // total.
  f.unload_atx();
  EXPECT_EQ(f.is_loaded(), 0);
  EXPECT_TRUE(f.get_child_files().empty());
  EXPECT_EQ(f.get_atx_filename(), "");
  EXPECT_EQ(f.get_tman().get_total_time(), 0);
}

TEST_F(AtxFiles, RefusedFilesGiveTheirReasonAndNothingElse) {
  frame("a.jpg");
  // One refused or accepted file. The reason is only the tail of the message, since the loader
  // puts the path in front of it.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* reason;  // null: accepted
  };
  // Two kinds of refusal: a version that is absent, empty or 0, or a wrong section, means this is
  // not an animation file at all; a count below 1, or a count without one frame key, means the
  // file is faulty. Version 2 passes, so the version need not be 1.
  const std::vector<Case> cases = {
      {"no ver", {"[LFD_ATX_SETTING]", "file_count=1", "file0=a.jpg", "time0=10"}, ", 不是一个合法的动画贴图文件!"},
      {"ver 0", {"[LFD_ATX_SETTING]", "ver=0", "file_count=1", "file0=a.jpg"}, ", 不是一个合法的动画贴图文件!"},
      {"empty ver", {"[LFD_ATX_SETTING]", "ver=", "file_count=1", "file0=a.jpg"}, ", 不是一个合法的动画贴图文件!"},
      {"other section", {"[LFD_ATX]", "ver=1", "file_count=1", "file0=a.jpg"}, ", 不是一个合法的动画贴图文件!"},
      {"ver 2", {"[LFD_ATX_SETTING]", "ver=2", "file_count=1", "file0=a.jpg"}, nullptr},
      {"no count", {"[LFD_ATX_SETTING]", "ver=1", "file0=a.jpg", "time0=10"}, ", 该文件存在错误!"},
      {"count 0", {"[LFD_ATX_SETTING]", "ver=1", "file_count=0", "file0=a.jpg"}, ", 该文件存在错误!"},
      {"count -3", {"[LFD_ATX_SETTING]", "ver=1", "file_count=-3", "file0=a.jpg"}, ", 该文件存在错误!"},
      {"count without frame keys", {"[LFD_ATX_SETTING]", "ver=1", "file_count=5"}, ", 该文件存在错误!"},
      {"not text", {"\x01\x02\xff\xfe[LFD_ATX_SETTING", "ver=1"}, ", 不是一个合法的动画贴图文件!"},
  };
  for (const Case& c : cases) {
    const std::string path = atx("t.atx", c.lines);
    CAtxFile f;
    std::string err;
    EXPECT_EQ(f.load_atx_from_disk(path, &err, 1), c.reason ? 0 : 1) << c.name;
    EXPECT_EQ(err, c.reason ? path + c.reason : "") << c.name;
    EXPECT_EQ(f.is_loaded(), c.reason ? 0 : 1) << c.name;
    // A refused file must leave the object empty, including the file name, so a caller cannot take
    // it for a loaded one.
    if (c.reason) {
      EXPECT_TRUE(f.get_child_files().empty()) << c.name;
      EXPECT_EQ(f.get_atx_filename(), "") << c.name;
      EXPECT_EQ(f.load_atx_from_disk(path, nullptr, 1), 0) << c.name;  // no error string: still refused
    }
  }
  CAtxFile f;
  std::string err;
  EXPECT_EQ(f.load_atx_from_disk(p("absent.atx"), &err, 1), 0);
  EXPECT_EQ(err, p("absent.atx") + ", 文件不存在!");
  EXPECT_EQ(f.load_atx_from_disk(folder(), &err, 1), 0);  // a folder is not a file
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(AtxFiles, DamagedValuesAreHeldToSoundOnes) {
  frame("a.jpg");
  frame("b.jpg");
  // A frame count far beyond the keys present, a negative duration, a scale of 0.
  const std::string path = atx("d.atx", {"[LFD_ATX_SETTING]", "ver=1", "time_scale=0", "file_count=2000000000",
                                         "file0=a.jpg", "time0=-500", "file1=b.jpg", "time1=40"});
  CAtxFile f;
  ASSERT_EQ(f.load_atx_from_disk(path, nullptr, 1), 1);
  // The count in the file is only an upper limit. The keys name frames 0 and 1, so two frames are
  // made and no memory is reserved for two billion.
  EXPECT_EQ(f.get_child_files().size(), 2u);
  // The duration of -500 is stored as 0, and below a scale of 0 becomes 1, so the total is 0 + 40
  // = 40.
  EXPECT_EQ(f.get_tman().get_frame_times(), (std::vector<int>{0, 40}));
  EXPECT_EQ(f.get_tman().get_time_scale(), 1.0f);
  EXPECT_EQ(f.get_tman().get_total_time(), 40);
  EXPECT_EQ(boxes.count(), 0u);

  // A count above the keys keeps the frames up to the last one named; a
  // frame with a duration but no file stays, so the timing keeps its place.
  const std::string gap = atx("g.atx", {"[LFD_ATX_SETTING]", "ver=1", "time_scale=-2", "file_count=7",
                                        "file0=a.jpg", "time0=10", "time2=30", "file01=b.jpg", "time3x=5"});
  ASSERT_EQ(f.load_atx_from_disk(gap, nullptr, 0), 1);
  // The highest valid index is 2, from time2, so the count of 7 shrinks to three frames. Neither
  // file01 nor time3x counts as a frame key, so frames 1 and 2 have no name and hold the bare
  // folder.
  EXPECT_EQ(f.get_child_files(), (std::vector<std::string>{folder() + "a.jpg", folder(), folder()}));
  EXPECT_EQ(f.get_tman().get_frame_times(), (std::vector<int>{10, 0, 30}));
  EXPECT_EQ(f.get_tman().get_time_scale(), 1.0f);

  // One far-off key does not make millions of frames: no more frames than frame keys.
  const std::string far = atx("f.atx", {"[LFD_ATX_SETTING]", "ver=1", "file_count=999999999", "file26652327=a.jpg"});
  ASSERT_EQ(f.load_atx_from_disk(far, nullptr, 0), 1);
  // The key's index would allow 26652328 frames, but there is a single frame key, so one frame is
  // left. It is frame 0, which has no file of its own.
  EXPECT_EQ(f.get_child_files(), (std::vector<std::string>{folder()}));

  // Not a number, infinite, too large for a float, or negative: each is replaced by the neutral
  // scale 1 instead of refusing the file.
  for (const char* scale : {"nan", "inf", "1e300", "-0.5"}) {
    const std::string s = atx("s.atx", {"[LFD_ATX_SETTING]", "ver=1", std::string("time_scale=") + scale,
                                        "file_count=1", "file0=a.jpg", "time0=10"});
    ASSERT_EQ(f.load_atx_from_disk(s, nullptr, 0), 1) << scale;
    EXPECT_EQ(f.get_tman().get_time_scale(), 1.0f) << scale;
  }
}

// A frame must be a plain file name beside the atx file. Parent steps, absolute paths and
// subfolders are refused with either kind of slash, even where the target exists, as it does for
// sub/inner.jpg.
TEST_F(AtxFiles, FrameNamesNeverLeaveTheFolder) {
  frame("secret.jpg", "outside");
  frame("x/real.jpg");
  frame("x/sub/inner.jpg");
  const std::string path = atx("x/w.atx", {"[LFD_ATX_SETTING]", "ver=1", "file_count=6", "file0=../secret.jpg",
                                           "file1=" + folder() + "secret.jpg", "file2=..\\secret.jpg",
                                           "file3=sub/inner.jpg", "file4=..", "file5=real.jpg"});
  CAtxFile f;
  ASSERT_EQ(f.load_atx_from_disk(path, nullptr, 1), 1);
  const std::string here = folder() + "x/";
  // A refused frame keeps its slot with the bare folder in it, so real.jpg stays at index 5 and
  // its duration still belongs to it.
  EXPECT_EQ(f.get_child_files(), (std::vector<std::string>{here, here, here, here, here, here + "real.jpg"}));
  // The refused names are listed as missing frames, as they are written.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0],
            path + "\n\n加载该动画贴图文件时，以下帧文件丢失 ( 它们本应该与atx文件位于同一个目录中 ) \n\n" + here +
                "../secret.jpg\n" + here + folder() + "secret.jpg\n" + here + "..\\secret.jpg\n" + here +
                "sub/inner.jpg\n" + here + "..\n");
}

TEST_F(AtxFiles, FrameNamesAreMatchedWithoutRegardToCaseAndReadInTheFileCodePage) {
  frame("Water01.JPG");
  frame("水.jpg");  // "水" is CB AE in the file code page
  const std::string path = dir.write("c.atx", "[LFD_ATX_SETTING]\r\nver=1\r\nfile_count=2\r\nfile0=water01.jpg\r\n"
                                               "file1=\xCB\xAE.jpg\r\n").string();
  CAtxFile f;
  ASSERT_EQ(f.load_atx_from_disk(path, nullptr, 1), 1);
  // The stored name is the spelling found on disk, not the one in the atx file, so later opens
  // work where file names are case-sensitive. The bytes of the second name arrive converted to the
  // encoding used in memory.
  EXPECT_EQ(f.get_child_files(), (std::vector<std::string>{folder() + "Water01.JPG", folder() + "水.jpg"}));
  EXPECT_EQ(boxes.count(), 0u);
}

// Only f0.jpg exists, so 20 of the 21 frames are missing. The message names the first 15 and ends
// with a line of dots, which keeps the box small.
TEST_F(AtxFiles, MissingFramesAreListedOnceWhenAsked) {
  std::vector<std::string> lines = {"[LFD_ATX_SETTING]", "ver=1", "file_count=21"};
  frame("f0.jpg");
  for (int i = 0; i < 21; ++i) {
    lines.push_back("file" + std::to_string(i) + "=f" + std::to_string(i) + ".jpg");
    lines.push_back("time" + std::to_string(i) + "=10");
  }
  const std::string path = atx("m.atx", lines);
  CAtxFile f;
  // The last argument decides whether missing frames are reported; the load succeeds either way.
  ASSERT_EQ(f.load_atx_from_disk(path, nullptr, 0), 1);
  EXPECT_EQ(boxes.count(), 0u);
  ASSERT_EQ(f.load_atx_from_disk(path, nullptr, 1), 1);  // missing frames do not refuse the file
  EXPECT_EQ(f.get_child_files().size(), 21u);
  std::string list;
  for (int i = 1; i <= 15; ++i) list += folder() + "f" + std::to_string(i) + ".jpg\n";
  list += "......\n";
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0],
            path + "\n\n加载该动画贴图文件时，以下帧文件丢失 ( 它们本应该与atx文件位于同一个目录中 ) \n\n" + list);
}

TEST_F(AtxFiles, SavedFileHasTheKeysInOrderAndFramesAndPreviewBeside) {
  const std::string a = frame("src/a.jpg", "JPEG bytes");
  const std::string b = frame("src/b.png", "PNG bytes");
  CAtxFile f;
  // The accessors return references that can be written to, so an animation is built in memory by
  // filling its lists. Both lists use the same index for a frame.
  f.get_child_files() = {a, b};
  f.get_tman().get_frame_times() = {100, 250};
  f.get_tman().set_time_scale(0.5f);
  // An older, longer file at the target loses its extra keys.
  atx("out/w.atx", {"[LFD_ATX_SETTING]", "ver=1", "file_count=3", "file2=old.jpg", "time2=5", "extra=1"});
  file_overwrite_flag state = fo_ask;
  // Saving writes the frame names without their folders, copies the frames beside the atx file and
  // copies the first frame once more as the preview, named after the atx file plus that frame's
  // extension.
  ASSERT_EQ(f.save_atx_to_disk(p("out/w.atx"), state), 1);
  EXPECT_EQ(lftest::TempDir::read(p("out/w.atx")),
            "[LFD_ATX_SETTING]\r\nver=1.000000\r\ntime_scale=0.500000\r\nfile_count=2\r\n"
            "file0=a.jpg\r\ntime0=100\r\nfile1=b.png\r\ntime1=250\r\n");
  EXPECT_EQ(lftest::TempDir::read(p("out/a.jpg")), "JPEG bytes");
  EXPECT_EQ(lftest::TempDir::read(p("out/b.png")), "PNG bytes");
  EXPECT_EQ(lftest::TempDir::read(p("out/w.atx.jpg")), "JPEG bytes");
  EXPECT_EQ(boxes.count(), 0u);
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(p("out"))) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.png", "w.atx", "w.atx.jpg"}));

  CAtxFile back;
  ASSERT_EQ(back.load_atx_from_disk(p("out/w.atx"), nullptr, 1), 1);
  EXPECT_EQ(back.get_child_files(), (std::vector<std::string>{p("out/a.jpg"), p("out/b.png")}));
  // The durations are stored unscaled, and the scale is applied again after loading: 100 x 0.5 =
  // 50 for the second start and 50 + 125 = 175 for the total.
  EXPECT_EQ(back.get_tman().get_frame_starts(), (std::vector<int>{0, 50}));
  EXPECT_EQ(back.get_tman().get_total_time(), 175);
}

TEST_F(AtxFiles, FrameNamesAreWrittenInTheFileCodePage) {
  const std::string a = frame("水.jpg");
  CAtxFile f;
  f.get_child_files() = {a};
  f.get_tman().get_frame_times() = {7};
  file_overwrite_flag state = fo_ask;
  ASSERT_EQ(f.save_atx_to_disk(p("cp.atx"), state), 1);
  EXPECT_EQ(lftest::TempDir::read(p("cp.atx")),
            "[LFD_ATX_SETTING]\r\nver=1.000000\r\ntime_scale=1.000000\r\nfile_count=1\r\nfile0=\xCB\xAE.jpg\r\n"
            "time0=7\r\n");
  EXPECT_EQ(lftest::TempDir::read(p("cp.atx.jpg")), "frame");
}

TEST_F(AtxFiles, SaveProblems) {
  file_overwrite_flag state = fo_ask;
  CAtxFile empty;
  // Without frames there is nothing to save; the call reports this and does not create the file.
  EXPECT_EQ(empty.save_atx_to_disk(p("e.atx"), state), 0);
  EXPECT_FALSE(fs::exists(p("e.atx")));
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], p("e.atx") + ", 该动画贴图帧文件为空，无法保存!");
  boxes.clear();

  // A file that cannot be written leaves the old one as it was.
  const std::string old = atx("keep.atx", {"[LFD_ATX_SETTING]", "ver=1", "file_count=1", "file0=z.jpg"});
  const std::string before = lftest::TempDir::read(old);
  CAtxFile bad;
  // The format holds one key per line, so a line break inside a name would split the entry in two.
  // The save is refused and the existing file keeps its contents.
  bad.get_child_files() = {frame("line\nbreak.jpg")};
  EXPECT_EQ(bad.save_atx_to_disk(old, state), 0);
  EXPECT_EQ(lftest::TempDir::read(old), before);
  CAtxFile good;
  good.get_child_files() = {frame("a.jpg")};
  // Saving does not create folders; the target folder has to exist beforehand.
  EXPECT_EQ(good.save_atx_to_disk(p("no/such/folder/x.atx"), state), 0);
  // Each box gives the reason after the system's text.
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{
                               old + ", Save File Error!\na frame's name holds a line break",
                               p("no/such/folder/x.atx") + ", Save File Error!\ncannot create file: No such file or directory"}));
  boxes.clear();

  // Missing frames and a first frame without extension are reported; the
  // save itself succeeds and the atx file is never overwritten by a preview.
  CAtxFile partial;
  // The preview's name is the atx name plus the first frame's extension. With no extension it
  // would be the atx file itself, so the preview is reported as failed instead of being copied
  // over it.
  partial.get_child_files() = {frame("src/noext"), p("src/gone.jpg")};
  partial.get_tman().get_frame_times() = {10};  // fewer durations than frames: 0 for the rest
  fs::create_directories(p("dst"));
  ASSERT_EQ(partial.save_atx_to_disk(p("dst/n.atx"), state), 1);
  EXPECT_EQ(lftest::TempDir::read(p("dst/n.atx")),
            "[LFD_ATX_SETTING]\r\nver=1.000000\r\ntime_scale=1.000000\r\nfile_count=2\r\n"
            "file0=noext\r\ntime0=10\r\nfile1=gone.jpg\r\ntime1=0\r\n");
  EXPECT_EQ(lftest::TempDir::read(p("dst/noext")), "frame");
  // Problems with frames and preview are gathered into a single box at the end, and the names
  // appear without their folders.
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"gone.jpg, 帧文件不存在!\nnoext, 复制Max预览图片失败!\n\n保存atx文件时出现以上错误!"}));
}

TEST_F(AtxFiles, ExistingFramesInTheTargetFollowTheOverwriteState) {
  std::vector<std::string> asked;
  // The handler is process-wide and captures a local list by reference, so the previous one must
  // be put back before the test ends.
  file_overwrite_handler previous = set_file_overwrite_handler(
      [&](const std::string& src, const std::string&, const std::string&) {
        asked.push_back(src);
        return fo_btn_no_all;
      });
  CAtxFile f;
  f.get_child_files() = {frame("src/a.jpg", "new a"), frame("src/b.jpg", "new b")};
  f.get_tman().get_frame_times() = {1, 1};
  frame("dst/a.jpg", "old a");
  frame("dst/b.jpg", "old b");
  file_overwrite_flag state = fo_ask;
  EXPECT_EQ(f.save_atx_to_disk(p("dst/w.atx"), state), 1);
  set_file_overwrite_handler(previous);
  // One answer of "no to all" is enough: the state becomes fo_skip_all, and the second frame is
  // skipped without asking. The caller can pass the same state on to further copies.
  EXPECT_EQ(asked, (std::vector<std::string>{p("src/a.jpg")}));
  EXPECT_EQ(state, fo_skip_all);
  EXPECT_EQ(lftest::TempDir::read(p("dst/a.jpg")), "old a");
  EXPECT_EQ(lftest::TempDir::read(p("dst/b.jpg")), "old b");
  // The preview is taken from the source frame, so it shows the new picture although the old a.jpg
  // was kept in the target.
  EXPECT_EQ(lftest::TempDir::read(p("dst/w.atx.jpg")), "new a");  // the preview is always replaced
  EXPECT_EQ(boxes.count(), 0u);

  // Saved where the frames are: nothing to copy, nothing asked.
  state = fo_ask;
  asked.clear();
  previous = set_file_overwrite_handler([&](const std::string& src, const std::string&, const std::string&) {
    asked.push_back(src);
    return fo_btn_no;
  });
  // Each frame would be copied onto itself here; the overwrite question must not come up for that.
  EXPECT_EQ(f.save_atx_to_disk(p("src/w.atx"), state), 1);
  set_file_overwrite_handler(previous);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(lftest::TempDir::read(p("src/a.jpg")), "new a");
}

TEST_F(AtxFiles, CopyingAnAnimationTakesItsFramesAndPreviewAlong) {
  frame("src/a.jpg", "A");
  frame("src/b.jpg", "B");
  const std::string path = atx("src/w.atx", {"[LFD_ATX_SETTING]", "ver=1", "time_scale=2", "file_count=2",
                                             "file0=a.jpg", "time0=10", "file1=b.jpg", "time1=20"});
  file_overwrite_flag state = fo_ask;
  // The copy is a load followed by a save under the same file name, so a target folder that does
  // not exist fails with the save's own message.
  EXPECT_EQ(CAtxFile::copy_atx_to_a_folder(path, p("dst"), state), 0);  // no such folder: the save fails
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{p("dst/w.atx") + ", Save File Error!\ncannot create file: No such file or directory"}));
  boxes.clear();
  fs::create_directories(p("dst"));
  ASSERT_EQ(CAtxFile::copy_atx_to_a_folder(path, p("dst"), state), 1);
  // The scale of 2 and the raw durations are carried over as they are; the scaled times are not
  // baked into the copy.
  EXPECT_EQ(lftest::TempDir::read(p("dst/w.atx")),
            "[LFD_ATX_SETTING]\r\nver=1.000000\r\ntime_scale=2.000000\r\nfile_count=2\r\n"
            "file0=a.jpg\r\ntime0=10\r\nfile1=b.jpg\r\ntime1=20\r\n");
  EXPECT_EQ(lftest::TempDir::read(p("dst/a.jpg")), "A");
  EXPECT_EQ(lftest::TempDir::read(p("dst/b.jpg")), "B");
  EXPECT_EQ(lftest::TempDir::read(p("dst/w.atx.jpg")), "A");
  EXPECT_EQ(boxes.count(), 0u);

  // A source that cannot be loaded is answered with 0 alone, without a box, unlike a failure while
  // saving.
  EXPECT_EQ(CAtxFile::copy_atx_to_a_folder(p("src/none.atx"), p("dst"), state), 0);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST(AtxNames, PreviewImageNames) {
  EXPECT_EQ(CAtxFile::get_preview_img_filename_from_atx("/t/x.atx", "/t/a.jpg"), "/t/x.atx.jpg");
  // The extension keeps its case, and a path with backslashes is handled too.
  EXPECT_EQ(CAtxFile::get_preview_img_filename_from_atx("/t/x.atx", "C:\\m\\a.Png"), "/t/x.atx.Png");
  EXPECT_EQ(CAtxFile::get_atx_filename_from_preview_img("/t/x.atx.jpg"), "/t/x.atx");
  // The last extension is taken off, and what remains must be a name ending in .atx, in either
  // case, with something before it. So ".atx.jpg" fails for its empty stem, a folder containing
  // .atx does not count, and "ab.atx." passes with an empty last extension.
  const std::pair<const char*, int> cases[] = {{"Water.ATX.jpg", 1}, {"/d/.atx.jpg", 0},    {".atx.jpg", 0},
                                               {"/d/a.atx.png", 1},  {"/d.atx.x/a.jpg", 0}, {"a.atx", 0},
                                               {"x.atxa.jpg", 0},    {"ab.atx.", 1}};
  for (auto [name, want] : cases) EXPECT_EQ(CAtxFile::is_atx_preview_img_file(name), want) << name;
}

// ---------------------------------------------------------------- texture layer

class AtxAnimationSide : public AtxFiles {
 protected:
  void SetUp() override {
    // The call returns the animation registered before, so this also checks that no earlier test
    // left one behind.
    ASSERT_EQ(set_tex_animation(nullptr), nullptr);
    install_atx_animation();
    installed = get_tex_animation();
    install_atx_animation();  // a second call changes nothing
  }
  // Takes the process-wide registration back, which the check at the start of the next SetUp()
  // needs.
  void TearDown() override { set_tex_animation(nullptr); }
  // Taken between the two install calls, so comparing it with get_tex_animation() later shows that
  // the second call kept the same object.
  ITexAnimation* installed = nullptr;
};

TEST_F(AtxAnimationSide, LoadsFramesAndTiming) {
  EXPECT_EQ(get_tex_animation(), installed);
  frame("a.jpg");
  const std::string path = atx("w.atx", {"[LFD_ATX_SETTING]", "ver=1", "time_scale=0.5", "file_count=3",
                                         "file0=a.jpg", "time0=100", "file1=gone.jpg", "time1=200", "file2=a.jpg",
                                         "time2=300"});
  tex_anim_frames frames;
  std::string error;
  ASSERT_EQ(installed->load_frames(path, frames, error), 1);
  // The missing frame stays in the list, so the indexes given by the timing still fit the file
  // list.
  EXPECT_EQ(frames.frame_files, (std::vector<std::string>{p("a.jpg"), p("gone.jpg"), p("a.jpg")}));
  ASSERT_NE(frames.timing, nullptr);
  // With scale 0.5 the starts are 0, 50 and 150 and the total is 300, so time 300 is back at frame
  // 0.
  const std::pair<int, int> cases[] = {{0, 0}, {49, 0}, {50, 1}, {149, 1}, {150, 2}, {299, 2}, {300, 0}};
  for (auto [t, f] : cases) EXPECT_EQ(frames.timing->find_frame_index(t), f) << t;
  // The missing frame is told to the user once.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.texts()[0].find(p("gone.jpg") + "\n"), std::string::npos);

  const std::string bad = atx("bad.atx", {"[LFD_ATX_SETTING]", "file_count=1", "file0=a.jpg"});
  // The same output object is passed again on purpose: a failed load must clear the frames and
  // timing left by the successful one.
  EXPECT_EQ(installed->load_frames(bad, frames, error), 0);
  EXPECT_EQ(error, bad + ", 不是一个合法的动画贴图文件!");
  EXPECT_TRUE(frames.frame_files.empty());
  EXPECT_EQ(frames.timing, nullptr);
}

TEST_F(AtxAnimationSide, HandlesCarryAtxParsThroughTheirNodes) {
  // The texture layer knows only the interface; the cast shows that the object behind it is a
  // CAtxPars, whose flag the interface does not offer here.
  std::unique_ptr<ITexAnimPars> pars = installed->create_pars();
  auto* atx_pars = dynamic_cast<CAtxPars*>(pars.get());
  ASSERT_NE(atx_pars, nullptr);
  EXPECT_EQ(atx_pars->get_random_flag(), atx_rand_own);
  atx_pars->set_random_flag(6);
  EXPECT_EQ(pars->get_elapse_offset(), CAtxPars::s_elapse_offset_group[6]);
  EXPECT_EQ(pars->get_elapse_scale(), CAtxPars::s_elapse_scale_group[6]);
  // The clone has to keep the concrete type and the flag, not just the offset and scale that the
  // interface shows.
  std::unique_ptr<ITexAnimPars> copy = pars->clone();
  auto* copied = dynamic_cast<CAtxPars*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->get_random_flag(), 6);

  const std::string file = p("h.tpk");
  {
    CPakFile pak;
    ASSERT_EQ(pak.create(file), 1);
    pars->save_to_node(pak.get_root(), "atx_pars");
    ASSERT_EQ(pak.close_file(), 1);
  }
  CPakFile in;
  ASSERT_EQ(in.open(file, 1), 1);
  std::unique_ptr<ITexAnimPars> back = installed->create_pars();
  EXPECT_EQ(back->load_from_node(in.get_root()->find("atx_pars")), 1);
  EXPECT_EQ(dynamic_cast<CAtxPars&>(*back).get_random_flag(), 6);
  EXPECT_EQ(back->get_elapse_offset(), CAtxPars::s_elapse_offset_group[6]);
  back->reset_default();
  EXPECT_EQ(dynamic_cast<CAtxPars&>(*back).get_random_flag(), atx_rand_own);
}

// A texture handle read again from its node takes the stored flag, or, where
// the node asks for a pair of its own or holds no parameters, the
// generator's next pair: drawn once, whatever the handle held before.
TEST_F(AtxAnimationSide, TextureReadTakesTheStoredFlagOrTheNextPair) {
  const std::string file = p("t.tpk");
  {
    CPakFile pak;
    ASSERT_EQ(pak.create(file), 1);
    // Three nodes: tex5 stores a preset, tex8 asks for a pair of its own, and tex-1 has no
    // parameters at all.
    for (int flag : {5, 8, -1}) {  // -1: no "atx_pars" child
      CPakNode* dir = pak.get_root()->create_dir_node(("tex" + std::to_string(flag)).c_str());
      ASSERT_NE(dir, nullptr);
      dir->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
      if (flag >= 0) {
        CAtxPars stored;
        stored.set_random_flag(flag);
        stored.save_atxpars_to_node(dir, "atx_pars");
      }
    }
    ASSERT_EQ(pak.close_file(), 1);
  }
  CPakFile in;
  ASSERT_EQ(in.open(file, 1), 1);
  const struct {
    const char* node;
    int flag;
    bool drawn;
  } cases[] = {{"tex5", 5, false}, {"tex8", atx_rand_own, true}, {"tex-1", atx_rand_own, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    CMyComPtr<ITexture> t = ITexture::create_empty(nullptr, 0);
    auto* pars = dynamic_cast<CAtxPars*>(&t->get_atx_pars());
    ASSERT_NE(pars, nullptr);
    // Preset 3 is not expected in any case, so values left over from before the read would be
    // noticed.
    pars->set_random_flag(3);
    // The next pair is worked out in advance and the generator is then reset. A read that drew
    // twice, for instance once for a default and once for the flag, would end up with the second
    // pair and fail.
    std::srand(777);
    int offset = 0;
    float scale = 0;
    CAtxPars::gen_random_pars(offset, scale);
    std::srand(777);
    ASSERT_EQ(t->reload_texture_from_node(in.get_root()->find(c.node), nullptr, nullptr, 0), 1);
    EXPECT_EQ(pars->get_random_flag(), c.flag);
    EXPECT_EQ(pars->get_elapse_offset(), c.drawn ? offset : CAtxPars::s_elapse_offset_group[5]);
    EXPECT_EQ(pars->get_elapse_scale(), c.drawn ? scale : CAtxPars::s_elapse_scale_group[5]);
  }
  EXPECT_EQ(boxes.count(), 0u);
}

// Texture copies beside a saved scene: an animation brings its frames and
// preview along; the extension is compared with its case, so ".ATX" is a
// plain file.
TEST_F(AtxAnimationSide, TextureCopiesTakeFramesAlongForAtxOnly) {
  frame("src/a.jpg", "A");
  frame("src/b.jpg", "B");
  const std::vector<std::string> lines = {"[LFD_ATX_SETTING]", "ver=1", "file_count=2", "file0=a.jpg",
                                          "time0=10",          "file1=b.jpg", "time1=20"};
  const std::string lower = atx("src/w.atx", lines);
  const std::string upper = atx("src/Big.ATX", lines);
  fs::create_directories(p("dst"));
  fs::create_directories(p("plain"));
  file_overwrite_flag flag = fo_ask;
  ASSERT_EQ(copy_texture_to_a_folder(lower, p("dst/"), flag), 1);
  EXPECT_EQ(lftest::TempDir::read(p("dst/a.jpg")), "A");
  EXPECT_EQ(lftest::TempDir::read(p("dst/b.jpg")), "B");
  EXPECT_EQ(lftest::TempDir::read(p("dst/w.atx.jpg")), "A");
  EXPECT_TRUE(fs::exists(p("dst/w.atx")));

  // With ".ATX" only the file itself is copied, byte for byte. It is not parsed and written again,
  // so neither frames nor a preview appear in the target.
  ASSERT_EQ(copy_texture_to_a_folder(upper, p("plain/"), flag), 1);
  EXPECT_EQ(lftest::TempDir::read(p("plain/Big.ATX")), lftest::TempDir::read(upper));
  EXPECT_FALSE(fs::exists(p("plain/a.jpg")));
  EXPECT_FALSE(fs::exists(p("plain/Big.ATX.jpg")));
  EXPECT_EQ(boxes.count(), 0u);
}
