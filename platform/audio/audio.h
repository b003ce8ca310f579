// Sound playback: a file is decoded (FFmpeg) and played on the sound device
// (ALSA) by a thread of its own per player. The file and the device are
// opened when the player starts, so a file that cannot be decoded or a
// missing device is refused there with a reason; afterwards the thread only
// decodes and writes. The player's thread touches nothing but the player:
// stopping or destroying it (from the thread that made it) joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform::audio {

// Where decoded sound goes: 16-bit samples, channels interleaved.
class Output {
 public:
  virtual ~Output() = default;
  // "" when the device takes this rate and channel count, else why not.
  virtual std::string open(int rate, int channels) = 0;
  // Plays `frames` frames (frames x channels samples); false when the
  // device failed. May block for as long as the sound takes to play.
  virtual bool write(const std::int16_t* samples, std::size_t frames) = 0;
  // Called from another thread while write may be blocking: it should
  // return soon. The default does nothing (writes are short).
  virtual void interrupt() {}
  // Lets what was written play out (true) or drops it (false), and closes.
  virtual void close(bool drain) = 0;
};

// Makes the output each new player uses. Tests replace it; an empty
// factory puts the sound device (ALSA's "default") back. Returns the
// previous factory.
using OutputFactory = std::function<std::unique_ptr<Output>()>;
OutputFactory set_output_factory(OutputFactory factory);
std::unique_ptr<Output> make_output();

// What a sound file is to a player, found without the sound device.
enum class SoundFile {
  Playable,    // opens and its first samples decode
  Unreadable,  // the one reader refuses it: not there, a folder, a named pipe...
  NotSound,  // no sound a player plays: not a sound file, or one of a kind without a decoder
  Damaged,   // a sound file whose headers or samples cannot be read
  NoCodecs,  // the codec libraries cannot be loaded: nothing can be told
};
// Opens the file as a player does and decodes its first samples; `detail`
// (when given) gets why for anything but Playable, in the words a box shows
// ("不是本程序能播放的声音文件", "声音文件已损坏, 无法播放 (...)", the reader's
// words for a file it refuses).
SoundFile check_sound_file(const std::string& path, std::string* detail = nullptr);

// How long the sound plays, in seconds, as its file tells once opened as a
// player opens it (no samples decoded); a negative number when it is not a
// sound file a player plays, not a regular file (a named pipe is never
// opened, so nothing waits on it) or tells no length.
double sound_seconds(const std::string& path);

class Player {
 public:
  // Opens the file and the output and starts playing; null with the reason
  // in `error` (in the words a box shows; the caller names the file) when
  // either cannot be opened. The name is a local file path, never a URL, and
  // the file is read through the one reader (platform/userfile): a named
  // pipe is refused at once. With loop the sound starts over at its end.
  static std::unique_ptr<Player> start(const std::string& path, bool loop, std::string& error);
  // Stops and joins the thread.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Ends playing at once (what is queued in the device is dropped) and joins
  // the thread. Later calls do nothing.
  void stop();
  // True until the sound has played out or was stopped.
  bool is_playing() const { return !m_done.load(); }

  struct Impl;

 private:
  explicit Player(std::unique_ptr<Impl> impl);
  void run();

  std::unique_ptr<Impl> m_impl;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

}  // namespace platform::audio
