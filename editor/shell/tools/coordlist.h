// Pieces both transform option panels share: the coordinate-system list and
// the keys a panel keeps from the frame's accelerators.
#pragma once

class QComboBox;
class QEvent;
class QWidget;

// The list of control 1083 at its place: "Local (自身)", "World (世界)",
// "Screen (屏幕)", the index being the coordinate system.
QComboBox* MakeCoordList(QWidget* parent);

// Esc, Enter and Return belong to the panel holding the focus: they must not
// reach the frame, whose Esc clears the selection. Accepts the event's
// ShortcutOverride for those keys; true when it did.
bool TakePanelKey(QEvent* e);
