// Work on the user-interface thread that a large scene can make long (its
// models released, read, selected, listed, moved back): once it has run
// for about a second by the steady clock (platform::clock), the busy cursor
// shows until it ends and, where the work counts its steps, the status
// sink's progress with the work's title. Short work shows neither, so
// nothing flickers for a small scene.
//
// Works nest: the outermost one keeps the cursor, and the progress belongs
// to the outermost one that counts steps. Time spent waiting for the user
// (a dialog's or menu's event loop inside the work) does not count: the
// cursor goes while the thread waits, and the second starts again. Loops that count nothing of
// their own call CBusyWork::poll(), so that a long stretch of them still
// brings the cursor up; with no work running, poll() costs one test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CBaseStatus;
class CProgressBar;
class QObject;

namespace platform::ui {
class WaitCursor;
}

class CBusyWork {
 public:
  // "About a second".
  static constexpr std::uint64_t kShowAfterMs = 1000;
  // The progress counts in hundredths of the work.
  static constexpr int kProgressRange = 100;

  // steps 0: not counted (no progress, the cursor only). A null status
  // shows no progress either.
  explicit CBusyWork(CBaseStatus* status = nullptr, int steps = 0, const char* title = nullptr);
  ~CBusyWork();
  CBusyWork(const CBusyWork&) = delete;
  CBusyWork& operator=(const CBusyWork&) = delete;

  // The number of steps, once known or when it changes; the steps done so
  // far stay done.
  void set_steps(int steps);
  // n steps done; looks at the clock.
  void step(int n = 1);
  // Looks at the clock for the work running now; nothing without one.
  static void poll();
  // Called once, when the busy cursor first shows for this work (as the
  // outermost one): what else the user should see while it goes on.
  void when_shown(std::function<void()> fn) { m_when_shown = std::move(fn); }

  // While one lives, the thread's waits for events are part of the work
  // (it waits for the window system, say, not for the user): they neither
  // hide the cursor nor start the second again.
  class WaitsAreWork {
   public:
    WaitsAreWork();
    ~WaitsAreWork();
    WaitsAreWork(const WaitsAreWork&) = delete;
    WaitsAreWork& operator=(const WaitsAreWork&) = delete;
  };

  // Whether the busy cursor shows now (for the outermost work), and
  // whether this work's progress does.
  static bool is_busy_shown();
  bool is_progress_shown() const { return m_bar != nullptr; }
  int get_done() const { return m_done; }
  int get_steps() const { return m_steps; }

 private:
  // Shows what is due when the outermost work has run long enough.
  static void check();
  // The progress of this work, at its steps done.
  void show_progress();
  void move_progress();

  CBaseStatus* m_status;
  int m_steps;
  int m_done = 0;
  int m_shown_pos = -1;
  std::string m_title;
  std::uint64_t m_start_ms;
  CBusyWork* m_outer;
  std::unique_ptr<platform::ui::WaitCursor> m_cursor;  // the outermost work's, once shown
  std::unique_ptr<CProgressBar> m_bar;
  // The outermost work's receiver of the news that the thread waits for
  // events (gone with it).
  std::unique_ptr<QObject> m_waits;
  std::function<void()> m_when_shown;
};
