// Idle passes on the toolkit's event loop. Each time the loop is about to
// wait for events, the idle function runs; while it answers true the loop
// is kept from waiting, so the passes follow each other (with any pending
// events handled in between). Once it answers false the loop waits for the
// next event and uses no processor time until one comes.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class CIdleDriver : public QObject {
  Q_OBJECT
 public:
  // count: the number of passes since the last one that answered false.
  using IdleFn = std::function<bool(long count)>;

  explicit CIdleDriver(IdleFn fn, QObject* parent = nullptr);
  ~CIdleDriver() override;

  // Whether the last pass asked for another at once.
  bool IsSpinning() const { return m_spinning; }
  long GetPassCount() const { return m_passes; }

  // Runs one pass now (what the loop does before it would wait).
  void RunPass();

 private:
  IdleFn m_fn;
  QTimer m_kick;  // a zero timer: pending, it keeps the loop from waiting
  long m_count = 0;
  long m_passes = 0;
  bool m_spinning = false;
  bool m_in_pass = false;
};
