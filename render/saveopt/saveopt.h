// The options handed down every save-to-node call: whether texture files go
// into a texture folder beside the saved scene (as they are or converted to
// DDS), which files, whether switched-off material features are written,
// and what the save's copies have done so far.
#pragma once

#include <string>
#include <vector>

#include "core/filedlg/filedlg.h"
#include "render/texture/texplace.h"

class CBaseLog;

class CSaveOpt {
 public:
  CSaveOpt() { reset_default(); }
  // Keep objects 1, copy 0, folder "", DDS 0, only loaded 1, write all 1,
  // overwrite state "ask", selected only 0; no folders to keep from, nothing
  // placed yet.
  void reset_default();

  // 0: a save may bring the saved objects in memory into line with what it
  // wrote (the load strategy takes the auto size factor it saved).
  int keep_objects = 1;
  // Copy each texture file into the texture folder and store pure names.
  int copy_textures = 0;
  // Receives copied textures; stored names are made relative to it. Ends
  // with '/' ('\\' accepted).
  std::string tex_path;
  // With copy_textures: write each texture as a ".dds" file instead of
  // copying it (animated textures are copied).
  int convert_to_dds = 0;
  // With copy_textures: copy only texture files that are loaded.
  int only_loaded = 1;
  // 0: material nodes leave out the keys of switched-off features.
  int write_all = 1;
  // The overwrite question's state for the copies of this save. Texture
  // copies never ask: they never write over a file (CTexPlacer).
  file_overwrite_flag overwrite = fo_ask;
  // Read by the world library: save only the selected objects.
  int selected_only = 0;

  // Folders whose texture files this save puts into the texture folder
  // even when it does not copy textures, loaded or not: places that may
  // change or vanish after the save (library folders, private working
  // copies). Empty: none.
  std::vector<std::string> keep_from;

  // What this save has put into the texture folder, and what it could not.
  CTexPlacer placer;

  // The name stored for a file that the saved scene names beside its
  // textures (the start-up window's picture, a sound), kept as texture
  // files are kept: with copy_textures it goes into tex_path and is stored
  // by its name there; otherwise, or when it cannot go there, by that name
  // when it lies in tex_path already, else by its own name.
  std::string keep_named_file(const std::string& file, CBaseLog* log);

  // The file abs put into folder by the placer: its name there. When it
  // cannot be put there, the failure is logged ("复制文件失败: " with source,
  // folder and the system's reason; a warning for a missing source, whose
  // name stays) and the answer is name_in_folder.
  std::string place_file(const std::string& abs, const std::string& folder, CBaseLog* log);

  // The name stored for a file that stays where it is: its name without
  // folder when it lies in folder (letter case ignored), else abs.
  static std::string name_in_folder(const std::string& abs, const std::string& folder);
};