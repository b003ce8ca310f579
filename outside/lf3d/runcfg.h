// What the player uses when it runs the scene: the run configuration (window
// and first camera, start-up event) and the start-up window's information.
#pragma once

#include <string>
#include <vector>

#include "core/math/guid.h"
#include "outside/lf3d/event.h"
#include "render/items/mycom.h"

class CBaseLog;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;

class CRunCfg {
 public:
  CRunCfg() = default;
  // The start-up event is shared between copies (it is never changed in
  // place: a new event replaces it).
  CRunCfg(const CRunCfg&) = default;
  CRunCfg& operator=(const CRunCfg&) = default;

  const std::string& get_wnd_title() const { return wnd_title; }
  void set_wnd_title(const std::string& t) { wnd_title = t; }
  IBaseEvent* get_startup_event() const { return startup_event; }
  void set_startup_event(IBaseEvent* e) { startup_event = e; }
  void set_default() { *this = CRunCfg(); }

  // A directory "LfRunCfg" node.
  CPakNode* save_to_node(CPakNode* parent, const char* name) const;
  // 1 when read (missing keys keep their defaults); 0 for a damaged node.
  int load_from_node(CPakNode* node);

  std::string wnd_title = "LFD";
  int full_screen = 0;
  int width = 800;
  int height = 600;
  CGuid init_cam;  // zero: the current view
  CMyComPtr<IBaseEvent> startup_event;
};

class CStartupInfo {
 public:
  static std::string get_def_readme_text();
  static std::string get_def_hw_info_text();

  // A tpk file holding the information (node "startup_info") and, when the
  // picture exists, its bytes ("picture_data"); 1 on success. Otherwise the
  // failure is logged at level 4, nothing written is left at path, and
  // `error` (when given) gets the system's reason (an errno). The flag is
  // not used.
  int save_startup_info_to_tpk_file(CBaseLog* log, const std::string& path, int flag, int* error = nullptr) const;
  // Reads such a file; picture_data (when given) gets the picture's bytes
  // ("" when the file carries none).
  int load_startup_info_from_tpk_file(CBaseLog* log, const std::string& path, std::string* picture_data = nullptr);

  // The picture is a file the scene names: with save options it is kept as
  // the save keeps texture files (CSaveOpt::keep_named_file), so a scene
  // saved with its files finds it beside itself on any machine.
  CPakNode* save_to_node(CPakNode* parent, const char* name, CSaveOpt* opt = nullptr, CBaseLog* log = nullptr) const;
  // A picture stored by its name alone lies in the folder of `where` (the
  // scene's texture folder) and is read back with that folder.
  int load_from_node(CPakNode* node, const CTexPathInfo* where = nullptr);
  void set_default() { *this = CStartupInfo(); }

  std::string title;
  std::string picture;
  std::string description;
  std::string hardware;
  std::string password;
  int show = 0;
  // The list part: lines about the scene's contents that the window lists
  // (CBaseWorld::get_startup_list), refreshed by the editor before a test.
  std::vector<std::string> info_list;
};
