// The splash window, which also serves as the about box: the editor's
// picture in a borderless window that fades out and closes on its timer or
// at a click.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <vector>

class QLabel;

class CDlgLogo : public QDialog {
  Q_OBJECT
 public:
  enum { CLOSE_TIMER = 3 };

  explicit CDlgLogo(QWidget* parent = nullptr);
  ~CDlgLogo() override;

  // Starts the close timer; the window closes once that much time has passed
  // on the system clock (platform::clock).
  void StartCloseTimer(int ms);
  bool IsCloseTimerRunning() const { return m_deadline_set; }
  // One tick of a timer: the close timer closes the window when its time has
  // come and otherwise waits for the rest.
  void OnTimer(int id);
  // The opacity steps of the last fade-out, in order.
  const std::vector<int>& GetFadeSteps() const { return m_fade_steps; }
  QLabel* GetPicture() const { return m_picture; }

  // OK and Cancel both fade out first.
  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void set_opacity(int alpha);
  void fade_out();

  QLabel* m_picture = nullptr;
  QTimer m_timer;
  std::uint64_t m_deadline = 0;
  bool m_deadline_set = false;
  bool m_closing = false;
  std::vector<int> m_fade_steps;
};
