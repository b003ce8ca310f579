// The status sink long operations report progress to, and the scoped
// progress display that drives it. The base shows nothing; displays derive.
#pragma once

class CBaseStatus {
 public:
  CBaseStatus() = default;
  virtual ~CBaseStatus();
  CBaseStatus(const CBaseStatus&) = default;
  CBaseStatus& operator=(const CBaseStatus&) = default;

  // steps above 0 show a progress display of that many steps; 0 hides it.
  virtual void show_progress(int steps);
  virtual void set_pos(int position);
  // Advances by one step.
  virtual void tick();
  // A status text made of two parts; more may be null.
  virtual void msg(const char* text, const char* more);
};

// Shows progress on a sink from construction until end() or destruction.
class CProgressBar {
 public:
  // show_progress(steps), then msg(title, null) ("" for a null title).
  // A null sink makes every call do nothing.
  CProgressBar(CBaseStatus* status, int steps, const char* title = nullptr);
  ~CProgressBar();
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  void tick();
  void set_pos(int position);
  void msg(const char* text);
  // Hides the progress; later calls and the destructor do not hide it again.
  void end();

  bool is_ended() const { return m_ended != 0; }

 private:
  int m_ended = 0;
  CBaseStatus* m_status = nullptr;
};
