// Animated texture files (".atx"): an ini text with the section
// "LFD_ATX_SETTING" that lists frame images lying beside it, each with a
// duration in milliseconds:
//   ver=1.000000          format version; missing or 0 refuses the file
//   time_scale=1.000000   factor on every duration (0 or less: 1)
//   file_count=<n>        number of frames (0 or less refuses the file)
//   file<i>=<name>        pure file name of frame i, in the atx file's folder
//   time<i>=<ms>          duration of frame i
// for i from 0 to n - 1, each "file" key before its "time" key. Next to the
// file lies a preview image, a copy of the first frame named like the atx
// file followed by the frame's extension (x.atx.jpg for a first frame a.jpg).
//
// Stored frame names never lead out of the atx file's folder: a name with a
// folder part is taken as a missing frame. The frame count is held to the
// frame keys present ("file<i>" and "time<i>", and none past the last of
// them), and durations below 0 read as 0.
#pragma once

#include <string>
#include <vector>

#include "core/filedlg/filedlg.h"
#include "render/atx/frametime.h"

class CAtxFile {
 public:
  CAtxFile() { unload_atx(); }

  // Name "", no frames, timing cleared, not loaded.
  void unload_atx();

  // Reads the file. A refused file (missing, not an animated texture, no
  // frames) gives 0 and puts "<path>, <reason>" into *error when given,
  // showing nothing. Missing frame files do not refuse the file: with
  // show_msg they are listed in one message box (the first 15 of them).
  int load_atx_from_disk(const std::string& path, std::string* error, int show_msg);
  // The same from the file's bytes; `path` names the file for its folder and the texts.
  int load_atx_from_bytes(const std::string& path, const std::string& bytes, std::string* error, int show_msg);

  // Writes the frames as an atx file at `path` (replacing an old one only
  // when the new one is complete), copies every frame file into its folder
  // (asking about existing files as `state` says) and the first frame to the
  // preview image. 0 (with a message) when there are no frames or the file
  // cannot be written; frame problems are reported in one message box and
  // do not fail the save.
  int save_atx_to_disk(const std::string& path, file_overwrite_flag& state) const;

  // Loads src (messages on) and saves it as the folder followed by its pure
  // name, which copies its frames and preview image along. 0 when the load fails.
  static int copy_atx_to_a_folder(const std::string& src, const std::string& folder, file_overwrite_flag& state);

  // x.atx with first frame a.jpg gives x.atx.jpg.
  static std::string get_preview_img_filename_from_atx(const std::string& atx, const std::string& first_frame);
  // x.atx.jpg gives x.atx.
  static std::string get_atx_filename_from_preview_img(const std::string& img);
  // 1 when the lower-cased pure file name holds ".atx." after its first character.
  static int is_atx_preview_img_file(const std::string& name);

  const std::string& get_atx_filename() const { return m_atx_filename; }
  void set_atx_filename(const std::string& name) { m_atx_filename = name; }
  // Full names of the frame files, in frame order.
  std::vector<std::string>& get_child_files() { return m_child_files; }
  const std::vector<std::string>& get_child_files() const { return m_child_files; }
  CFrameTimeMan& get_tman() { return m_tman; }
  const CFrameTimeMan& get_tman() const { return m_tman; }
  int is_loaded() const { return m_loaded; }

 private:
  std::string m_atx_filename;
  std::vector<std::string> m_child_files;
  CFrameTimeMan m_tman;
  int m_loaded = 0;
};
