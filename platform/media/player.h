// Video playback: a file is opened and decoded on a streaming thread of its
// own, each picture converted to 32-bit BGRA and handed to a frame sink on
// that thread at its time; the end of the stream is reported on the UI
// thread. A looping player starts again from the beginning by itself.
//
// The player is owned and driven by one thread (normally the UI thread):
// open, play, stop, seek and destruction come from there. Only the frame
// sink runs on the streaming thread; everything else the player reports
// (end of stream, errors) is posted to the UI thread and dropped when the
// player was stopped or destroyed in between.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::media {

// One decoded picture. The pixels belong to the player and stay valid only
// during the sink call.
struct Frame {
  const std::uint8_t* pixels = nullptr;  // B, G, R, A (255) per pixel; top row first
  int width = 0;
  int height = 0;
  int stride = 0;           // bytes from the start of one row to the next (at least width * 4)
  double time = 0.0;        // seconds since the start of the stream
  std::int64_t number = 0;  // pictures delivered before this one since the start of the pass or the last seek
};

// Runs on the streaming thread. It must not call back into the player,
// except stop() and destruction, which then only ask the thread to end.
using FrameSink = std::function<void(const Frame&)>;
// Runs on the UI thread. `restarted` is true when a looping player went on
// from the beginning, false when playing ended.
using EndOfStreamHandler = std::function<void(bool restarted)>;
// Runs on the UI thread when playing ends because of a fault (the text says why).
using ErrorHandler = std::function<void(const std::string& text)>;

// Why open() refused a file.
enum class OpenFault {
  None,
  File,   // the file cannot be read or its container is not known
  Video,  // the file reads but holds no video this player can decode
};

class Player {
 public:
  Player();
  // Stops (joins the streaming thread) and closes.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Opens a video file and decodes its first picture, so that a file that
  // cannot be played is refused here. Closes what was open before. Returns
  // "" on success, else the reason as text. The name is a file path, never
  // a URL: nothing but local files is read.
  std::string open(const std::string& path);
  // What the last open() failed on (None after a success or close()).
  OpenFault open_fault() const;
  void close();
  bool is_open() const;
  const std::string& path() const;

  // Picture size of the first frame, duration in seconds (0 when the file
  // does not tell) and frames per second (0 when unknown).
  int width() const;
  int height() const;
  double duration() const;
  double frame_rate() const;

  // The sink may be changed at any time; once the call returns the old sink
  // is not called any more (a sink running at that moment is waited for).
  void set_frame_sink(FrameSink sink);
  void set_end_of_stream_handler(EndOfStreamHandler handler);
  void set_error_handler(ErrorHandler handler);

  // Start again from the beginning at the end of the stream (off by default).
  void set_loop(bool on);
  bool loop() const;
  // Deliver each frame at its time (the default) or as fast as the frames
  // decode (for tools and tests).
  void set_paced(bool on);
  bool paced() const;

  // Starts (or resumes after stop) the streaming thread. After the stream
  // ended it starts from the beginning. False when nothing is open or the
  // thread cannot be started (last_error() then says why).
  bool play();
  // Ends the streaming thread and waits for it; the position is kept, so
  // play() goes on with the next frame. Reports posted before and not yet
  // delivered are dropped.
  void stop();
  // The next frame delivered is the one showing at `seconds` from the start
  // (now while playing, else at the next play()); past the end, the stream
  // ends at once.
  void seek(double seconds);
  // seek(0): the next frame delivered is the first of the stream.
  void seek_to_start();
  // True while the streaming thread runs (false after the stream ended
  // without looping, after stop() and after a fault).
  bool is_playing() const;

  // Reads the open file from its start to its end on the calling thread,
  // handing every picture to `sink` in order at once (not at its time),
  // and leaves the next play() at the start again. Not while playing.
  // "" when the end was reached, else why reading stopped.
  std::string read_all_frames(const FrameSink& sink);

  // The clock time (platform::clock milliseconds) the streaming thread is
  // waiting for to deliver its next frame; 0 while it is not waiting.
  std::uint64_t waiting_until_ms() const;

  // The text of the last fault of playing, "" when there was none since open.
  std::string last_error() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::media
