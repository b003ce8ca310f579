// CCommonWorld: the layer between the world engine and the editor's world.
// It picks the camera-moving tool for the active view and offers the
// commands shared by the family's programs.
#pragma once

#include <functional>

#include "outside/lf3d/world.h"

class QWidget;

class CCommonWorld : public CBaseWorld {
 public:
  CCommonWorld();
  ~CCommonWorld() override;

  // The slots kept here.
  int execute_cmd(std::uint32_t cmd, std::uint32_t p1, std::uint32_t p2) override;
  int execute_str_cmd(const std::string& text) override;
  void api_close_demo() override;
  // The camera-moving tool (CCamControl, mode 100) for the active view;
  // while the scene runs (state 5 with a run time), the run's tool (CMtRun).
  void create_proper_mt_from_active_view() override;

  // A list of the scene's cameras at the cursor ("当前视图" first); the
  // chosen one becomes the active view's camera. 1 when one was chosen.
  int api_show_cam_list(QWidget* owner);
  // The camera tool with the modes: (1, 1) on a camera tool already in
  // mode 100 switches its view between orbiting and walking look; other
  // modes install a camera tool with them.
  void api_set_mt_rotate(int mode, int second_mode);
  // Writes every picture of a video file the user chooses ("*.avi", then
  // all files) into a folder the user chooses, in order, as
  // "<video name>_0000.jpg" upward, with progress on the core's status
  // sink. Existing files go through the overwrite question; a file the
  // player refuses is explained in a box and nothing is written. A picture
  // that cannot be written stops the export with a box naming it and the
  // system's reason; the pictures it had added to the folder go again (those
  // it replaced with the user's leave are whole new ones). The number of
  // pictures written and kept.
  int api_exp_avi_frames(QWidget* parent = nullptr);
  // A pick tool (named `name`, "MtPick" by default): each click hands the
  // picked object (or null) to the callback, whose nonzero answer ends the
  // tool after the click.
  void api_set_mt_pick(std::function<int(void* owner, IVisItem* picked)> callback, void* owner,
                       const char* name = nullptr);
};
