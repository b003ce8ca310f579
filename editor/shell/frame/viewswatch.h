// The frame's views on the screen: whether every view it shows has been
// drawn there as it stands, and a watch that waits until they have (a view
// draws itself when its window comes onto the screen).
#pragma once

#include <functional>

class QObject;

// Every view the main frame shows is bound to a viewport and drawn on the
// screen as it stands (CRenderWindow::is_drawn); false without frame, world
// or views.
bool AreViewsDrawn();

// Calls done(true) once every view the main frame shows has been drawn on
// the screen, at once when they are; done(false) when limit_ms of real time
// pass with none of them drawn (a safety net: the window system may never
// show them, the frame being hidden; drawing a large scene takes a while,
// and each view drawn starts the time again). The watch deletes itself once done;
// it is returned (null when done at once) so that an owner that goes
// first can delete it, and done is then never called.
QObject* WhenViewsDrawn(std::function<void(bool)> done, int limit_ms);

// Runs the event loop, the user's input left for later, until every view
// the main frame shows has been drawn on the screen (or limit_ms pass with
// none drawn, as above); nothing while the frame is hidden or minimised,
// where no view can come onto the screen. The wait counts as the running
// busy work's.
void WaitForViewsDrawn(int limit_ms);
