// The one check of a camera's new name: which names the scene's cameras
// would share once a naming is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/panels/camera/camname.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/world.h"

namespace {

TEST(CameraNames, ANameIsTakenOnlyWhenTwoCamerasWouldShareIt) {
  CBaseWorld w;
  // The two "twin" cameras clash from the start, yet a naming that does not involve "twin" must
  // still report nothing.
  for (const char* name : {"Camera01", "飞行镜头", "twin", "twin"})
    w.cam_scene.cams.push_back(ICamObj::create_simple(&w, name, CCamera()));
  const ICamObj* first = w.cam_scene.cams[0].get();
  const ICamObj* flying = w.cam_scene.cams[1].get();
  const ICamObj* twin = w.cam_scene.cams[2].get();
  CMyComPtr<ICamObj> elsewhere = ICamObj::create_simple(&w, "elsewhere", CCamera());  // in no scene
  const struct {
    const char* what;
    camname::Naming namings;
    // Expected result: the clashing name, or "" for none. Names are compared as they stand after
    // all namings, so a swap is free. With A, twin, A given in turn, the first A meets no other A
    // yet, "twin" meets the unrenamed fourth camera, and so "twin" is reported before the second
    // A.
    std::string taken;
  } cases[] = {
      {"its own name again", {{first, "Camera01"}}, ""},
      {"a name no camera has", {{first, "Gate"}}, ""},
      {"another camera's name", {{first, "飞行镜头"}}, "飞行镜头"},
      {"a name two others share", {{first, "twin"}}, "twin"},
      {"the name a camera gives up as it is renamed", {{first, "飞行镜头"}, {flying, "Gate"}}, ""},
      {"two cameras swap their names", {{first, "飞行镜头"}, {flying, "Camera01"}}, ""},
      {"two cameras given one name", {{first, "Gate"}, {flying, "Gate"}}, "Gate"},
      {"the first clash in the order given", {{first, "A"}, {flying, "twin"}, {twin, "A"}}, "twin"},
      {"a camera named twice, the last counts", {{first, "飞行镜头"}, {first, "Gate"}}, ""},
      {"a new camera of a name in use", {{nullptr, "Camera01"}}, "Camera01"},
      {"a new camera of a free name", {{nullptr, "Gate"}}, ""},
      {"a camera out of the scene", {{elsewhere.get(), "Camera01"}}, ""},
      {"one of two sharing a name renamed", {{twin, "Gate"}}, ""},
  };
  // Every case expects the starting names, so the check must leave the scene's cameras unrenamed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(camname::taken_name(&w, c.namings), c.taken);
  }
  // Without a world there are no cameras to clash with, so even a name used above counts as free.
  EXPECT_EQ(camname::taken_name(nullptr, {{first, "飞行镜头"}}), "");
}

}  // namespace
