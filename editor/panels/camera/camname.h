// Camera names tell a scene's cameras apart wherever the user chooses one
// (已有相机列表, 相机 › 定点相机, a view's camera list, an event's "切换相机
// <name>"): no two cameras of a scene share a name. Every way a camera
// gets a name (made, renamed alone, renamed with others) asks here first.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CBaseWorld;
class ICamObj;
class QWidget;

namespace camname {

// Names given to cameras: the camera and its new name (a camera not yet
// in the scene as null).
using Naming = std::vector<std::pair<const ICamObj*, std::string>>;

// The first new name that two cameras of the world would share once the
// namings are done; "" when every camera's name stays its own. Cameras
// that already share a name and are not named here do not count. Linear in
// the cameras and the namings.
std::string taken_name(const CBaseWorld* world, const Naming& namings);

// The same, and when a name is taken the user is told so
// ("已有相机名为“<name>”，请换一个名称！") over `parent`: true when the
// namings may be done.
bool names_free(const CBaseWorld* world, const Naming& namings, QWidget* parent = nullptr);

}  // namespace camname
