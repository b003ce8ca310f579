#include "platform/media/player.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/tests/testvideo.h"
#include "testsupport/testsupport.h"

using platform::media::Frame;
using platform::media::Player;
namespace fs = std::filesystem;

namespace {

// Largest difference per channel allowed between a decoded and a written
// colour: the lossy codecs and the colour conversions each lose a little.
constexpr int kTolerance = 10;
constexpr int kFrames = 16;

struct Seen {
  int width = 0, height = 0, stride = 0;
  double time = 0;
  std::int64_t number = 0;
  std::uint64_t at_ms = 0;  // clock time of the delivery
  std::thread::id thread;
  int index = -1;  // the written frame whose colours the picture shows best
  int worst = 0;   // largest channel difference to that frame's colours
  bool opaque = true;
};

int channel_diff(const std::uint8_t* bgra, testvideo::Rgb c) {
  return std::max({std::abs(bgra[0] - c.b), std::abs(bgra[1] - c.g), std::abs(bgra[2] - c.r)});
}

// Compares the picture with every written frame: the top band (above the
// half-height edge, clear of the block that holds it) must show the top
// colour, the bottom band the bottom colour.
Seen inspect(const Frame& f) {
  Seen s;
  s.width = f.width;
  s.height = f.height;
  s.stride = f.stride;
  s.time = f.time;
  s.number = f.number;
  s.at_ms = platform::clock::now_ms();
  s.thread = std::this_thread::get_id();
  const int top_end = f.height / 2 - 8, bottom_start = f.height / 2 + 8;
  int best_worst = 1 << 30;
  for (int i = 0; i < kFrames; ++i) {
    int worst = 0;
    for (int y = 0; y < f.height; ++y) {
      if (y >= top_end && y < bottom_start) continue;
      const testvideo::Rgb c = y < top_end ? testvideo::top_colour(i) : testvideo::bottom_colour(i);
      const std::uint8_t* row = f.pixels + static_cast<std::ptrdiff_t>(y) * f.stride;
      for (int x = 0; x < f.width; ++x) worst = std::max(worst, channel_diff(row + x * 4, c));
    }
    if (worst < best_worst) {
      best_worst = worst;
      s.index = i;
    }
  }
  s.worst = best_worst;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.pixels[static_cast<std::ptrdiff_t>(y) * f.stride + x * 4 + 3] != 255) s.opaque = false;
  return s;
}

// Records what a player delivers: frames on the streaming thread, end
// reports on the UI thread.
class Recorder {
 public:
  void attach(Player& p) {
    p.set_frame_sink([this](const Frame& f) { add(f); });
    p.set_end_of_stream_handler([this](bool restarted) {
      ends_.push_back(restarted);
      end_threads_.push_back(std::this_thread::get_id());
    });
    p.set_error_handler([this](const std::string& text) { errors_.push_back(text); });
  }
  void add(const Frame& f) {
    Seen s = inspect(f);
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(s);
    changed_.notify_all();
  }
  std::vector<Seen> frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  // Waits for n frames without running the event loop, so that reports
  // posted meanwhile stay queued.
  bool wait_for_frames_without_events(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, lftest::state_wait(), [&] { return frames_.size() >= n; });
  }

  std::vector<bool> ends_;  // UI thread only
  std::vector<std::thread::id> end_threads_;
  std::vector<std::string> errors_;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> frames_;
};

class MediaTest : public lftest::TempEnvTest {
 protected:
  fs::path make(testvideo::Kind kind, const std::string& name = {}) {
    const fs::path p = dir.path() / (name.empty() ? std::string("clip") + testvideo::kind_extension(kind) : name);
    const std::string err = testvideo::write(p, kind, kFrames);
    EXPECT_EQ(err, "");
    return p;
  }
};

void expect_frame(const Seen& s, int index, std::int64_t number) {
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.height, 48);
  EXPECT_GE(s.stride, 64 * 4);
  EXPECT_EQ(s.index, index);
  EXPECT_LE(s.worst, kTolerance) << "frame " << index;
  EXPECT_EQ(s.number, number);
  EXPECT_NEAR(s.time, index * 0.04, 1e-6);
  EXPECT_TRUE(s.opaque);
}

// ---------------------------------------------------------------- formats

class MediaFormatTest : public MediaTest, public ::testing::WithParamInterface<testvideo::Kind> {};

TEST_P(MediaFormatTest, PlaysEveryFrameInOrderThenReportsTheEndOnTheUiThread) {
  const fs::path file = make(GetParam());
  Recorder rec;  // outlives the player that calls it
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  EXPECT_TRUE(p.is_open());
  EXPECT_EQ(p.width(), 64);
  EXPECT_EQ(p.height(), 48);
  EXPECT_NEAR(p.frame_rate(), 25.0, 1e-6);
  EXPECT_NEAR(p.duration(), kFrames * 0.04, 0.041);
  rec.attach(p);
  p.set_paced(false);
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return rec.ends_.size() == 1 && !p.is_playing(); }));
  EXPECT_FALSE(rec.ends_[0]);
  EXPECT_EQ(rec.end_threads_[0], std::this_thread::get_id());
  std::vector<Seen> seen = rec.frames();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    expect_frame(seen[i], i, i);
    EXPECT_NE(seen[i].thread, std::this_thread::get_id());
  }

  // Playing again after the end starts from the beginning.
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return rec.ends_.size() == 2 && !p.is_playing(); }));
  seen = rec.frames();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(2 * kFrames));
  for (int i = 0; i < kFrames; ++i) expect_frame(seen[kFrames + i], i, i);
  EXPECT_TRUE(rec.errors_.empty());
  EXPECT_EQ(p.last_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaFormatTest,
                         ::testing::Values(testvideo::Kind::MjpegAvi, testvideo::Kind::Mpeg4Mkv,
                                           testvideo::Kind::RawBgrAvi),
                         [](const auto& info) { return std::string(testvideo::kind_name(info.param)); });

// ---------------------------------------------------------------- looping, stop, seek

TEST_F(MediaTest, LoopingStartsAgainAndStopEndsIt) {
  const fs::path file = make(testvideo::Kind::Mpeg4Mkv);
  Recorder rec;  // outlives the player that calls it
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  rec.attach(p);
  p.set_paced(false);
  p.set_loop(true);
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return rec.ends_.size() >= 3; }));
  p.stop();
  EXPECT_FALSE(p.is_playing());
  const std::size_t ends_at_stop = rec.ends_.size();
  const std::vector<Seen> seen = rec.frames();
  ASSERT_GE(seen.size(), static_cast<std::size_t>(3 * kFrames));
  for (std::size_t k = 0; k < seen.size(); ++k) expect_frame(seen[k], static_cast<int>(k % kFrames), k % kFrames);
  for (bool restarted : rec.ends_) EXPECT_TRUE(restarted);

  // Nothing comes after stop(): no frame, and no end report still queued.
  QCoreApplication::processEvents();
  EXPECT_EQ(rec.count(), seen.size());
  EXPECT_EQ(rec.ends_.size(), ends_at_stop);
}

// An end handler may start playing again at once: the ended thread must not
// be taken for a running one.
TEST_F(MediaTest, EndHandlerCanPlayAgain) {
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  Recorder rec;
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  rec.attach(p);
  int passes = 0;
  p.set_end_of_stream_handler([&](bool restarted) {
    EXPECT_FALSE(restarted);
    if (++passes < 4) {
      EXPECT_TRUE(p.play());
    }
  });
  p.set_paced(false);
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return passes == 4 && !p.is_playing(); }));
  const std::vector<Seen> seen = rec.frames();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(4 * kFrames));
  for (std::size_t k = 0; k < seen.size(); ++k) expect_frame(seen[k], static_cast<int>(k % kFrames), k % kFrames);
}

// The streaming thread waits for each frame's time on the clock; under a fake
// clock the test moves time on exactly to the moment the player waits for.
TEST_F(MediaTest, FramesAreDeliveredAtTheirTimesAndLoopingKeepsTheCadence) {
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  platform::clock::FakeClock clock(1000);
  Recorder rec;  // outlives the player that calls it
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  rec.attach(p);
  p.set_loop(true);
  ASSERT_TRUE(p.play());
  const int total = kFrames + 4;
  ASSERT_TRUE(lftest::wait_until([&] { return rec.count() == 1; }));
  for (int k = 1; k < total; ++k) {
    ASSERT_TRUE(lftest::wait_until([&] { return p.waiting_until_ms() > 1000u + 40u * (k - 1); }));
    const std::uint64_t due = p.waiting_until_ms();
    EXPECT_EQ(due, 1000u + 40u * k);
    EXPECT_EQ(rec.count(), static_cast<std::size_t>(k));  // not before its time
    clock.set_ms(due);
    ASSERT_TRUE(lftest::wait_until([&] { return rec.count() == static_cast<std::size_t>(k) + 1; }));
  }
  ASSERT_TRUE(lftest::wait_until([&] { return p.waiting_until_ms() != 0; }));
  p.stop();  // ends the wait for the next frame
  EXPECT_FALSE(p.is_playing());
  const std::vector<Seen> seen = rec.frames();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(total));
  for (int k = 0; k < total; ++k) {
    EXPECT_EQ(seen[k].at_ms, 1000u + 40u * k);
    expect_frame(seen[k], k % kFrames, k % kFrames);
  }
}

TEST_F(MediaTest, StopKeepsThePositionAndSeekToStartRewinds) {
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  platform::clock::FakeClock clock(1000);
  Recorder rec;  // outlives the player that calls it
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  rec.attach(p);
  // Lets frames through one at a time: moves the clock to the awaited time.
  auto step_to = [&](std::size_t n) {
    while (rec.count() < n) {
      if (!lftest::wait_until([&] { return p.waiting_until_ms() != 0 || rec.count() >= n; })) return false;
      if (rec.count() >= n) break;
      const std::uint64_t due = p.waiting_until_ms();
      const std::size_t before = rec.count();
      clock.set_ms(due);
      if (!lftest::wait_until([&] { return rec.count() > before; })) return false;
    }
    return lftest::wait_until([&] { return p.waiting_until_ms() != 0; });
  };

  ASSERT_TRUE(p.play());
  ASSERT_TRUE(step_to(4));  // frames 0-3 shown, waiting for frame 4
  p.stop();
  ASSERT_TRUE(p.play());  // resumes: frame 4 is due at once
  ASSERT_TRUE(lftest::wait_until([&] { return rec.count() == 5; }));
  ASSERT_TRUE(step_to(6));
  p.seek_to_start();  // while waiting for frame 6
  ASSERT_TRUE(lftest::wait_until([&] { return rec.count() == 7; }));
  p.stop();
  p.seek_to_start();  // while stopped: the next play starts from the beginning
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return rec.count() == 8; }));
  p.stop();

  const std::vector<Seen> seen = rec.frames();
  ASSERT_EQ(seen.size(), 8u);
  const int expected[8] = {0, 1, 2, 3, 4, 5, 0, 0};
  for (int k = 0; k < 8; ++k) expect_frame(seen[k], expected[k], expected[k]);
}

// Seeking lands on the frame showing at that time, also between key frames
// (the MPEG-4 file has a key frame every 8 frames).
TEST_F(MediaTest, SeekGoesToTheFrameShowingAtThatTime) {
  const fs::path file = make(testvideo::Kind::Mpeg4Mkv);
  struct Case {
    double seconds;
    int first;  // -1: past the end, no frame
  };
  const Case cases[] = {{0.4, 10}, {0.41, 10}, {0.43, 11}, {0.3, 7}, {0.0, 0}, {-3.0, 0}, {100.0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Recorder rec;
    Player p;
    ASSERT_EQ(p.open(file.string()), "");
    rec.attach(p);
    p.set_paced(false);
    p.seek(c.seconds);
    ASSERT_TRUE(p.play());
    ASSERT_TRUE(lftest::wait_until([&] { return rec.ends_.size() == 1 && !p.is_playing(); }));
    const std::vector<Seen> seen = rec.frames();
    if (c.first < 0) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kFrames - c.first));
    for (std::size_t k = 0; k < seen.size(); ++k) expect_frame(seen[k], c.first + static_cast<int>(k), k);
    EXPECT_TRUE(rec.errors_.empty());
  }
}

TEST_F(MediaTest, ReplacedSinkIsNeverCalledAgain) {
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  std::atomic<bool> retired{false}, called_after{false};
  std::atomic<int> old_calls{0}, new_calls{0};
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  p.set_paced(false);
  p.set_loop(true);
  p.set_frame_sink([&](const Frame&) {
    if (retired) called_after = true;
    ++old_calls;
  });
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return old_calls >= 5; }));
  p.set_frame_sink([&](const Frame&) { ++new_calls; });
  retired = true;
  ASSERT_TRUE(lftest::wait_until([&] { return new_calls >= 5; }));
  p.stop();
  EXPECT_FALSE(called_after);
}

TEST_F(MediaTest, StopFromTheSinkEndsTheThread) {
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  std::atomic<int> calls{0};
  Recorder rec;
  Player p;
  ASSERT_EQ(p.open(file.string()), "");
  p.set_paced(false);
  p.set_frame_sink([&](const Frame& f) {
    ++calls;
    if (f.number == 3) p.stop();
  });
  ASSERT_TRUE(p.play());
  ASSERT_TRUE(lftest::wait_until([&] { return !p.is_playing(); }));
  EXPECT_EQ(calls, 4);
  rec.attach(p);
  ASSERT_TRUE(p.play());  // goes on after the frame the sink stopped at
  ASSERT_TRUE(lftest::wait_until([&] { return !rec.ends_.empty(); }));
  const std::vector<Seen> seen = rec.frames();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kFrames - 4));
  expect_frame(seen[0], 4, 4);
}

// A sink may destroy its player: the thread ends by itself afterwards and
// frees what the player held (the sink with its captures among it).
TEST_F(MediaTest, DestroyedFromTheSinkEndsAndFreesEverything) {
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  auto* p = new Player;
  ASSERT_EQ(p->open(file.string()), "");
  p->set_paced(false);
  p->set_loop(true);
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  std::atomic<int> calls{0};
  p->set_frame_sink([p, token, &calls](const Frame& f) {
    ++calls;
    if (f.number == 2) delete p;
  });
  token.reset();
  ASSERT_TRUE(p->play());
  ASSERT_TRUE(lftest::wait_until([&] { return watch.expired(); }));
  EXPECT_EQ(calls, 3);
}

// End reports already queued when the player is stopped or destroyed are dropped.
class MediaQueuedEndTest : public MediaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MediaQueuedEndTest, QueuedEndReportsAreDropped) {
  const bool destroy = GetParam();
  const fs::path file = make(testvideo::Kind::MjpegAvi);
  Recorder rec;
  auto p = std::make_unique<Player>();
  ASSERT_EQ(p->open(file.string()), "");
  rec.attach(*p);
  p->set_paced(false);
  p->set_loop(true);
  ASSERT_TRUE(p->play());
  // The first frame of the third pass comes after two end reports were queued.
  ASSERT_TRUE(rec.wait_for_frames_without_events(2 * kFrames + 1));
  if (destroy)
    p.reset();
  else
    p->stop();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(rec.ends_.empty());
}

INSTANTIATE_TEST_SUITE_P(StopOrDestroy, MediaQueuedEndTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Destroy") : std::string("Stop"); });

// ---------------------------------------------------------------- files

TEST_F(MediaTest, NamesThatLookLikeUrlsOrHoldOtherScriptsOpen) {
  for (const char* name : {"clip:1.avi", "视频 片段.avi", "#?x.avi", "-dash.avi", "file:x.avi"}) {
    const fs::path file = make(testvideo::Kind::MjpegAvi, name);
    Player p;
    EXPECT_EQ(p.open(file.string()), "") << name;
    EXPECT_EQ(p.width(), 64) << name;
    EXPECT_EQ(p.path(), file.string());
  }
}

TEST_F(MediaTest, UnplayableFilesAreRefusedWithAText) {
  lftest::MessageBoxRecorder boxes;
  const fs::path good = make(testvideo::Kind::MjpegAvi);
  const std::string bytes = lftest::TempDir::read(good);
  std::string noise(4096, '\0');
  unsigned seed = 12345;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  // The container intact, every picture's data zeroed from the first picture chunk on.
  std::string wiped = bytes;
  const std::size_t first_chunk = wiped.find("00dc", wiped.find("movi"));
  ASSERT_NE(first_chunk, std::string::npos);
  std::fill(wiped.begin() + static_cast<std::ptrdiff_t>(first_chunk + 8), wiped.end(), '\0');
  using platform::media::OpenFault;
  struct Case {
    const char* what;
    fs::path file;
    OpenFault fault;
  };
  const Case cases[] = {
      {"missing", dir.path() / "missing.avi", OpenFault::File},
      {"empty", dir.write("empty.avi", ""), OpenFault::File},
      {"noise", dir.write("noise.avi", noise), OpenFault::File},
      {"text", dir.write("notes.avi", "this is not a video\n"), OpenFault::File},
      {"header only", dir.write("cut.avi", bytes.substr(0, 64)), OpenFault::File},
      {"pictures wiped", dir.write("wiped.avi", wiped), OpenFault::Video},
      {"folder", dir.path(), OpenFault::File},
  };
  for (const Case& c : cases) {
    Player p;
    const std::string text = p.open(c.file.string());
    EXPECT_NE(text, "") << c.what;
    EXPECT_NE(text.find(c.file.string()), std::string::npos) << c.what << ": " << text;
    EXPECT_FALSE(p.is_open()) << c.what;
    EXPECT_EQ(p.open_fault(), c.fault) << c.what << ": " << text;
    EXPECT_FALSE(p.play()) << c.what;
    EXPECT_FALSE(p.is_playing()) << c.what;
  }
  Player p;
  EXPECT_NE(p.open(""), "");
  EXPECT_EQ(p.open_fault(), OpenFault::File);
  // A refused file leaves no earlier video open either.
  ASSERT_EQ(p.open(good.string()), "");
  EXPECT_EQ(p.open_fault(), OpenFault::None);
  EXPECT_NE(p.open((dir.path() / "missing.avi").string()), "");
  EXPECT_FALSE(p.is_open());
  EXPECT_EQ(p.width(), 0);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MediaTest, CutOffVideoPlaysWhatItHolds) {
  for (testvideo::Kind kind : {testvideo::Kind::MjpegAvi, testvideo::Kind::Mpeg4Mkv}) {
    const fs::path good = make(kind);
    const std::string bytes = lftest::TempDir::read(good);
    const fs::path cut = dir.write(std::string("cut") + testvideo::kind_extension(kind),
                                   bytes.substr(0, bytes.size() * 6 / 10));
    Recorder rec;
    Player p;
    ASSERT_EQ(p.open(cut.string()), "") << testvideo::kind_name(kind);
    rec.attach(p);
    p.set_paced(false);
    ASSERT_TRUE(p.play());
    ASSERT_TRUE(lftest::wait_until([&] { return rec.ends_.size() == 1 && !p.is_playing(); }));
    const std::vector<Seen> seen = rec.frames();
    ASSERT_GE(seen.size(), 1u);
    ASSERT_LT(seen.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t k = 0; k < seen.size(); ++k) {
      EXPECT_EQ(seen[k].index, static_cast<int>(k));
      EXPECT_EQ(seen[k].number, static_cast<std::int64_t>(k));
    }
    EXPECT_TRUE(rec.errors_.empty());
  }
}

}  // namespace
