/*
 * Builds the coordinate system box and claims the closing keys for the transform panels; the
 * owning panel connects the box and handles the key press itself.
 */
#include "editor/shell/tools/coordlist.h"

#include <QComboBox>
#include <QKeyEvent>

#include "platform/ui/ui.h"

QComboBox* MakeCoordList(QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QStringLiteral("ctl_1083"));
  list->addItems({QStringLiteral("Local (自身)"), QStringLiteral("World (世界)"), QStringLiteral("Screen (屏幕)")});
  // The template's 93 units include the dropped list; the closed box is 12.
  list->setGeometry(platform::ui::dlu_rect(31, 4, 61, 12));
  return list;
}

bool TakePanelKey(QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride) return false;
  auto* ke = static_cast<QKeyEvent*>(e);
  // Keypad Enter carries the keypad modifier, which is let through; Ctrl, Shift or Alt leaves the
  // key to the accelerators.
  if (ke->modifiers() & ~Qt::KeypadModifier) return false;
  const int key = ke->key();
  if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  e->accept();
  return true;
}
