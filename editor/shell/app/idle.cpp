#include "editor/shell/app/idle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

CIdleDriver::CIdleDriver(IdleFn fn, QObject* parent) : QObject(parent), m_fn(std::move(fn)) {
  m_kick.setSingleShot(true);
  m_kick.setInterval(0);
  // The timer's only job is to be due: the loop then does not block.
  connect(&m_kick, &QTimer::timeout, this, []() {});
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QThread::currentThread()))
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &CIdleDriver::RunPass);
}

CIdleDriver::~CIdleDriver() = default;

void CIdleDriver::RunPass() {
  // A pass that opens a nested loop (a message box) must not start another.
  if (m_in_pass || !m_fn) return;
  m_in_pass = true;
  ++m_passes;
  const bool more = m_fn(m_count);
  m_in_pass = false;
  m_spinning = more;
  if (more) {
    ++m_count;
    m_kick.start();
  } else {
    m_count = 0;
  }
}
