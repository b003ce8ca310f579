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
  // overwrite state "ask", selected only 0; for no other file; no folders to
  // keep from, nothing placed yet.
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
  // The file a save under a temporary name is for (it takes that file's
  // place once complete): the scene's texture folder, its messages and
  // whether the open scene is saved now go by it. "": the file saved to.
  std::string saved_for;

  // Folders whose texture files this save puts into the texture folder
  // even when it does not copy textures, loaded or not: places that may
  // change or vanish after the save (library folders, private working
  // copies). Empty: none.
  std::vector<std::string> keep_from;

  // What this save has put into the texture folder, and what it could not.
  CTexPlacer placer;

  // A file the scene names that this save was to put beside it but did not
  // find or could not read: what it is to the user ("介绍图片", "声音文件",
  // "贴图") and its name as the scene gives it. The saved scene goes without
  // it.
  struct Missing {
    std::string what;
    std::string file;
  };
  std::vector<Missing> missing;

  // Notes in `missing` that the saved scene goes without `file`: err is
  // why (ENOENT: it is not there; else the one reader's refusal or the
  // system's reason). A file is noted once, whatever it is to the user and
  // however many objects name it; the first time it is also logged as a
  // warning by what it is and its own name: "贴图不存在, 没有随场景保存:
  // <file> (<reason>)", or for a file that is there but cannot be read
  // "贴图无法读取, 没有随场景保存: <file> (<the reader's words>)".
  void note_missing(const char* what, const std::string& file, int err, CBaseLog* log);
  // 0 when the one reader takes `file`; else why not (ENOENT for no name or
  // a bare name, which is never looked for in the working folder).
  static int read_error(const std::string& file);

  // The name stored for a file that the saved scene names beside its
  // textures (the start-up window's picture, a sound), kept as texture
  // files are kept: with copy_textures it goes into tex_path and is stored
  // by its name there; otherwise, or when it cannot go there, by that name
  // when it lies in tex_path already, else by its own name.
  // `what` is what the file is to the user, for the log and `missing`.
  std::string keep_named_file(const std::string& file, CBaseLog* log, const char* what);

  // The file abs put into folder by the placer: its name there. When it
  // cannot be put there, the failure is logged ("复制文件失败: " with source,
  // folder and the system's reason) and the answer is name_in_folder. A
  // source that is not there is no failure of the save: its name stays and
  // it is noted (note_missing), by its own name, never by the folder it was
  // meant for (a build's private folder, say).
  std::string place_file(const std::string& abs, const std::string& folder, CBaseLog* log,
                         const char* what = "贴图");

  // The name stored for a file that stays where it is: its name without
  // folder when it lies in folder (letter case ignored), else abs.
  static std::string name_in_folder(const std::string& abs, const std::string& folder);
};