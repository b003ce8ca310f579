// Sound files made for tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace lftest {

// A 16-bit PCM WAV file of `frames` frames, mono, 8000 Hz (44 bytes of
// header and 2 bytes a frame), its folders made; its path.
std::string write_wav(const std::filesystem::path& path, std::uint32_t frames);

// While it lives, the players' sound goes to outputs of its own instead of
// the sound device: each output a player opens gets the next number from 1
// and notes "open n", its first "write n" and "close n"; a write waits until
// the player interrupts it, so a sound plays until it is stopped.
class HeldOutputs {
 public:
  HeldOutputs();
  ~HeldOutputs();
  HeldOutputs(const HeldOutputs&) = delete;
  HeldOutputs& operator=(const HeldOutputs&) = delete;

  std::vector<std::string> events();
  bool has(const std::string& event);
  // What the next outputs answer when opened ("" takes the sound).
  void refuse(const std::string& why);

  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    int made = 0;
    std::string refuse;
  };

 private:
  State state_;
  platform::audio::OutputFactory previous_;
};

}  // namespace lftest
