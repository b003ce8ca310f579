// Where animated textures (".atx" files: frame images with durations) plug
// into texture files and handles.
//
// The texture layer builds one texture per frame and picks the frame to draw
// from a timer; what an ".atx" file holds, how its frames are timed and how
// each handle offsets and scales the time belong to the animated-texture
// module. It connects by implementing ITexAnimation and installing it with
// set_tex_animation (once, at start-up, before textures load); its per-use
// parameters derive from ITexAnimPars and its frame timing from
// ITexFrameTiming.
//
// Until an implementation is installed, a built-in one stands in: handles
// keep their "random_flag" through load and save with no offset and speed 1,
// an ".atx" file cannot be loaded (its texture stays unloaded, with a log
// line), and copying one copies the ".atx" file alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/filedlg/filedlg.h"

class CPakNode;

// Per-use parameters of an animation, held by every texture handle.
class ITexAnimPars {
 public:
  virtual ~ITexAnimPars() = default;
  virtual std::unique_ptr<ITexAnimPars> clone() const = 0;
  // Back to the defaults of a new handle.
  virtual void reset_default() = 0;
  // Milliseconds added to the elapsed time, and the speed applied to it.
  virtual int get_elapse_offset() const = 0;
  virtual float get_elapse_scale() const = 0;
  // The handle's "atx_pars" child.
  virtual int load_from_node(CPakNode* node) = 0;
  virtual void save_to_node(CPakNode* parent, const char* name) const = 0;
};

// The timing of one loaded animation.
class ITexFrameTiming {
 public:
  virtual ~ITexFrameTiming() = default;
  // The frame shown `t` milliseconds into the animation; -1 when none is
  // (no frames, or a cycle of length 0).
  virtual int find_frame_index(int t) const = 0;
};

// What loading an animated texture file gives the texture layer.
struct tex_anim_frames {
  std::vector<std::string> frame_files;  // full names, in frame order
  std::unique_ptr<ITexFrameTiming> timing;
};

class ITexAnimation {
 public:
  virtual ~ITexAnimation() = default;
  // The parameters of a new handle.
  virtual std::unique_ptr<ITexAnimPars> create_pars() = 0;
  // Loads an ".atx" file. 0 with an error text (the file refused); missing
  // frame files do not refuse it (the implementation tells the user).
  virtual int load_frames(const std::string& path, tex_anim_frames& out, std::string& error) = 0;
  // Copies an ".atx" file with its frame files and preview image into
  // `folder`; 1 on success.
  virtual int copy_to_folder(const std::string& path, const std::string& folder, file_overwrite_flag& flag) = 0;
  // The files that travel with an ".atx" file under their own names: its
  // frame files and its preview image (full names, only those that exist).
  // Reads the file quietly. By default none.
  virtual std::vector<std::string> companion_files(const std::string& path) {
    (void)path;
    return {};
  }
};

// Installs the animation side (not owned; null puts the stand-in back) and
// returns the one installed before (null when it was the stand-in).
ITexAnimation* set_tex_animation(ITexAnimation* animation);
// The one in use: the installed one or the stand-in; never null.
ITexAnimation* get_tex_animation();

// Copies any texture file into a folder: a name ending exactly in ".atx"
// goes to the animation side (frames and preview come along), any other file
// is copied as it is (filefun::copy_file_to_a_folder, reporting failures).
int copy_texture_to_a_folder(const std::string& src, const std::string& folder, file_overwrite_flag& flag);
