// Sound playback through a replaced output: a file decodes to the device's
// frames, a loop starts over, a stop interrupts a blocking write and joins,
// and files that cannot be decoded or a device that cannot be opened are
// refused with a reason before any thread starts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "testsupport/namedpipe.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

namespace audio = platform::audio;
using lftest::write_wav;

// Records what the player does with it. With `block`, a write waits until
// the player interrupts it.
struct Log {
  // Guards the fields below once a player is running, since its writes come from another thread.
  // The tests read them without it only after a stop has joined that thread, or where none was
  // started.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::size_t frames = 0;
  bool block = false;
  std::string refuse;  // open answers this

  // The predicate runs with m held, so it may read the fields directly but must not lock m again.
  // False means the time ran out with the predicate still false.
  bool wait_for(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, lftest::state_wait(), pred);
  }
  // Takes no lock itself: inside wait_for the caller already holds m, and locking a std::mutex
  // twice from one thread is undefined.
  bool has(const std::string& e) {
    for (const auto& x : events)
      if (x == e) return true;
    return false;
  }
};

class FakeOutput : public audio::Output {
 public:
  explicit FakeOutput(Log* log) : log_(log) {}
  std::string open(int rate, int channels) override {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->events.push_back("open " + std::to_string(rate) + " " + std::to_string(channels));
    // The attempt is logged even when it is refused; an empty answer means the device opened.
    return log_->refuse;
  }
  bool write(const std::int16_t*, std::size_t frames) override {
    std::unique_lock<std::mutex> lock(log_->m);
    log_->frames += frames;
    // A run of writes is logged as one event, so a loop does not grow the list. back() needs an
    // earlier entry, which open supplies.
    if (log_->events.back() != "write") log_->events.push_back("write");
    log_->cv.notify_all();
    // The frames are counted and the waiting test is woken before this wait, so a test can see a
    // write that is still held.
    if (log_->block) log_->cv.wait(lock, [&] { return interrupted_; });
    return true;
  }
  void interrupt() override {
    std::lock_guard<std::mutex> lock(log_->m);
    interrupted_ = true;
    log_->cv.notify_all();
  }
  void close(bool drain) override {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->events.push_back(drain ? "close drain" : "close drop");
    log_->cv.notify_all();
  }

 private:
  Log* log_;
  // Stays true once set, so an interrupt that comes before the wait still ends it, and later
  // writes do not block.
  bool interrupted_ = false;
};

class Audio : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // The outputs keep a pointer to the fixture's log, which outlives the players because they are
    // locals of the test bodies.
    previous = audio::set_output_factory([this] { return std::make_unique<FakeOutput>(&log); });
  }
  void TearDown() override { audio::set_output_factory(previous); }
  Log log;
  audio::OutputFactory previous;
};

TEST_F(Audio, AFilePlaysOutThroughTheOutput) {
  const std::string wav = write_wav(dir.path() / "a.wav", 4000);
  std::string err;
  auto p = audio::Player::start(wav, false, err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_TRUE(err.empty());
  // Waiting for the drained close first matters: a stop during playback could end it early and
  // leave fewer than 4000 frames.
  ASSERT_TRUE(log.wait_for([&] { return log.has("close drain"); }));
  p->stop();
  EXPECT_FALSE(p->is_playing());
  EXPECT_EQ(log.frames, 4000u);
  EXPECT_EQ(log.events.front(), "open 8000 1");
}

TEST_F(Audio, ALoopStartsOverUntilStopped) {
  const std::string wav = write_wav(dir.path() / "loop.wav", 1000);
  std::string err;
  auto p = audio::Player::start(wav, true, err);
  ASSERT_NE(p, nullptr) << err;
  // One pass is 1000 frames, so more than 3000 means a fourth pass has begun.
  ASSERT_TRUE(log.wait_for([&] { return log.frames > 3000; }));
  EXPECT_TRUE(p->is_playing());
  p->stop();
  EXPECT_FALSE(p->is_playing());
  EXPECT_EQ(log.events.back(), "close drop");
}

TEST_F(Audio, StopInterruptsABlockingWriteAndJoins) {
  // Set before the player exists, so no lock is needed.
  log.block = true;
  const std::string wav = write_wav(dir.path() / "b.wav", 8000);
  std::string err;
  auto p = audio::Player::start(wav, false, err);
  ASSERT_NE(p, nullptr) << err;
  ASSERT_TRUE(log.wait_for([&] { return log.has("write"); }));
  EXPECT_TRUE(p->is_playing());
  p.reset();  // destruction stops and joins
  EXPECT_EQ(log.events.back(), "close drop");
  // The first write was held and then interrupted, so the rest of the file was never handed over.
  EXPECT_LT(log.frames, 8000u);
}

TEST_F(Audio, UnusableFilesAndAMissingDeviceAreRefusedWithAReason) {
  const std::string wav = write_wav(dir.path() / "ok.wav", 100);
  lftest::NamedPipe pipe(dir.path() / "pipe.wav");
  std::filesystem::create_directories(dir.path() / "folder.wav");
  const std::string not_sound = "不是本程序能播放的声音文件";
  const struct {
    std::string path;
    audio::SoundFile kind;
    std::string why;
  } cases[] = {
      {dir.write("junk.wav", std::string(4096, 'x')).string(), audio::SoundFile::NotSound, not_sound},
      {dir.write("notes.wav", "a shopping list, not a sound\n").string(), audio::SoundFile::NotSound, not_sound},
      {(dir.path() / "missing.wav").string(), audio::SoundFile::Unreadable, "文件无法读取 (No such file or directory)"},
      {std::string(), audio::SoundFile::Unreadable, "文件无法读取 (No such file or directory)"},
      {pipe.str(), audio::SoundFile::Unreadable, "是命名管道, 不是普通文件, 无法读取"},
      {(dir.path() / "folder.wav").string(), audio::SoundFile::Unreadable, "是文件夹, 不是文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string err;
    EXPECT_EQ(audio::Player::start(c.path, false, err), nullptr);
    EXPECT_EQ(err, c.why);
    std::string detail;
    EXPECT_EQ(audio::check_sound_file(c.path, &detail), c.kind);
    EXPECT_EQ(detail, c.why);
  }
  EXPECT_FALSE(pipe.waited()) << "the named pipe was waited on";
  // Checked before the refusal below, because a refused open also adds an event.
  EXPECT_TRUE(log.events.empty());  // nothing reached the device
  log.refuse = "no sound device: test";
  std::string err;
  // The file is a good one here, so the reason can only come from the device.
  EXPECT_EQ(audio::Player::start(wav, false, err), nullptr);
  EXPECT_EQ(err, "no sound device: test");
}

}  // namespace
