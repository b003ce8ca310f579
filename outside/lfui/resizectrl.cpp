/*
 * Gives a dialog a size grip and a least size; Create() comes first, since the setters do nothing
 * until a dialog is stored.
 */
#include "outside/lfui/resizectrl.h"

#include <QDialog>

int CResizeCtrl::Create(QDialog* dlg, int grip, int min_width) {
  m_dlg = dlg;
  if (!dlg) return 0;
  SetGripEnabled(grip != 0);
  if (min_width > 0) SetMinimumTrackingSize(QSize(min_width, min_width * 2 / 3));
  return 1;
}

void CResizeCtrl::SetGripEnabled(bool on) {
  if (m_dlg) m_dlg->setSizeGripEnabled(on);
}

void CResizeCtrl::SetMinimumTrackingSize(const QSize& size) {
  if (m_dlg) m_dlg->setMinimumSize(size);
}
