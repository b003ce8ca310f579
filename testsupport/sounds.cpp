/*
 * Replaces the sound device with outputs that note what a player does and hold its writes, and
 * makes WAV files to play. HeldOutputs installs a factory that numbers the outputs and gives them
 * a pointer to its one State, where they add events under a shared mutex. HeldOutputs must
 * therefore outlive the outputs it made.
 */
#include "testsupport/sounds.h"

#include <fstream>
#include <memory>
#include <vector>

namespace lftest {

namespace {

class HeldOutput : public platform::audio::Output {
 public:
  HeldOutput(HeldOutputs::State* o, int n) : o_(o), n_(std::to_string(n)) {}
  std::string open(int, int) override {
    note("open " + n_);
    std::lock_guard<std::mutex> lock(o_->m);
    return o_->refuse;
  }
  bool write(const std::int16_t*, std::size_t) override {
    std::unique_lock<std::mutex> lock(o_->m);
    if (!wrote_) o_->events.push_back("write " + n_);
    wrote_ = true;
    // Waiting releases the shared mutex, so interrupt() and a test's events() can get in
    // meanwhile. The flag is not reset: after an interrupt, later writes return at once.
    o_->cv.wait(lock, [&] { return interrupted_; });
    return true;
  }
  void interrupt() override {
    std::lock_guard<std::mutex> lock(o_->m);
    interrupted_ = true;
    // The outputs share one condition variable, so all waiters wake and each checks its own flag.
    o_->cv.notify_all();
  }
  void close(bool) override { note("close " + n_); }

 private:
  void note(const std::string& e) {
    std::lock_guard<std::mutex> lock(o_->m);
    o_->events.push_back(e);
  }
  HeldOutputs::State* o_;
  std::string n_;
  bool wrote_ = false;
  bool interrupted_ = false;
};

}  // namespace

HeldOutputs::HeldOutputs() {
  previous_ = platform::audio::set_output_factory([this] {
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(state_.m);
      n = ++state_.made;
    }
    return std::make_unique<HeldOutput>(&state_, n);
  });
}

HeldOutputs::~HeldOutputs() { platform::audio::set_output_factory(previous_); }

std::vector<std::string> HeldOutputs::events() {
  std::lock_guard<std::mutex> lock(state_.m);
  return state_.events;
}

bool HeldOutputs::has(const std::string& event) {
  // Walks a copy that events() took under the lock; holding the mutex here as well would deadlock,
  // as it is not recursive.
  for (const auto& e : events())
    if (e == event) return true;
  return false;
}

void HeldOutputs::refuse(const std::string& why) {
  std::lock_guard<std::mutex> lock(state_.m);
  state_.refuse = why;
}

std::string write_wav(const std::filesystem::path& path, std::uint32_t frames) {
  std::vector<std::uint8_t> b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  const std::uint32_t data = frames * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 100 frames give 200 bytes of data, 236 here
  // and a file of 244.
  u32(36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(data);
  // A ramp from 0 to 19500 that starts again every 40 frames, so 200 times a second.
  for (std::uint32_t i = 0; i < frames; ++i) u16(std::uint16_t((i % 40) * 500));
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return path.string();
}

}  // namespace lftest
