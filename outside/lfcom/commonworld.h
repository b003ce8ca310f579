// CCommonWorld: the layer between the world engine and the editor's world.
// It picks the camera-moving tool for the active view and offers the
// commands shared by the family's programs.
#pragma once

#include "outside/lf3d/world.h"

class CCommonWorld : public CBaseWorld {
 public:
  CCommonWorld();
  ~CCommonWorld() override;

  // The slots kept here.
  int execute_cmd(std::uint32_t cmd, std::uint32_t p1, std::uint32_t p2) override;
  int execute_str_cmd(const std::string& text) override;
  void api_close_demo() override;
};
