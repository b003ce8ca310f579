// What a world tells the editor's pages without knowing them: a page that
// shows something of the world connects to the signal it needs. The world's
// calls posted to the user-interface thread are queued on this object too,
// so that they die with the world.
#pragma once

#include <QObject>

class CWorldNotices : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // The place where some panel is drawn may have moved: a panel's rectangle
  // was set, or a view's work area changed. One signal per burst, on the
  // user-interface thread after the change.
  void panel_places_changed();
};
