#include "editor/panels/camera/camname.h"

#include <unordered_map>
#include <unordered_set>

#include "outside/lf3d/camobj.h"
#include "outside/lf3d/world.h"
#include "platform/ui/ui.h"

namespace camname {

std::string taken_name(const CBaseWorld* world, const Naming& namings) {
  if (!world || namings.empty()) return {};
  std::unordered_set<const ICamObj*> in_scene;
  for (const auto& c : world->cam_scene.cams)
    if (c) in_scene.insert(c.get());
  // The naming of a camera that counts: its last.
  std::unordered_map<const ICamObj*, const std::string*> renamed;
  for (const auto& [cam, name] : namings)
    if (cam) renamed[cam] = &name;
  std::unordered_set<std::string> kept;  // the names of the cameras not named here
  for (const auto& c : world->cam_scene.cams)
    if (c && !renamed.count(c.get())) kept.insert(c->get_name());
  // In the order given: the first name that meets one in use.
  std::unordered_set<std::string> given;
  for (const auto& [cam, name] : namings) {
    if (cam && (!in_scene.count(cam) || renamed[cam] != &name)) continue;
    if (kept.count(name) || !given.insert(name).second) return name;
  }
  return {};
}

bool names_free(const CBaseWorld* world, const Naming& namings, QWidget* parent) {
  const std::string taken = taken_name(world, namings);
  if (taken.empty()) return true;
  platform::ui::message_box("已有相机名为“" + taken + "”，请换一个名称！", {}, platform::ui::Buttons::Ok,
                            platform::ui::Icon::None, parent);
  return false;
}

}  // namespace camname
