// Texture files: one file on disk as the render core knows it, shared by
// every handle that names it, and the graphics textures built from it (one
// for a picture, one per frame for an animated ".atx" texture).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "platform/gfx/d3dtexture.h"
#include "render/items/mycom.h"
#include "render/texture/texopt.h"

class gCore;
class CTimer;
class ITexture;
class ITexAnimPars;
class ITexFrameTiming;
class CTexFileMan;
class CTexStrategy;

// One graphics texture built from one image file.
class CD3Tex {
 public:
  explicit CD3Tex(gCore* core);
  ~CD3Tex();
  // Copies share the texture (one more reference).
  CD3Tex(const CD3Tex& o);
  CD3Tex& operator=(const CD3Tex& o);

  // Builds `out` from the image file with the options: a missing file adds
  // the level 4 log line (file, ", 贴图文件未找到") and gives 0. Builds with
  // the colour adjustment when it is on and has an effect.
  static int create_d3d_tex(const std::string& file, const CTexFileCreateOpt* opt, CD3Tex& out);

  // The size a picture of width x height is built at with the options:
  // each axis rounded to a power of two near it (GetNearSize), then limited
  // by the desired size when both of its sides are set, else divided by
  // 2^auto size factor; then the max and min clamps when switched on; never
  // below 8.
  static ISize cal_tex_size(int image_width, int image_height, const CTexFileCreateOpt& opt);

  // create_d3d_tex for a file known to be there.
  static int create_existing(const std::string& file, const CTexFileCreateOpt* opt, CD3Tex& out);

  // Building in two steps, so that the pixel work of several files can run
  // on worker threads: what the build needs from the core (read on the
  // core's thread), the pixel work (any thread; touches nothing shared),
  // and the upload with the log lines of a failure (the core's thread).
  struct Target {
    gfx::Format format = gfx::FMT_UNKNOWN;
    int max_width = 0, max_height = 0;  // the device's limits; 0: none
    std::uint32_t max_side = 16384;
  };
  struct Prepared {
    std::string file;
    bool ok = false;
    gfx::TextureLevels levels;
    file_status status;
    const char* error_text = nullptr;  // the log line's text on failure
    long error_code = 0;               // with an error code, when not 0
    bool missing = false;              // the file is not there
    std::string why;                   // the reader's words when it could not be read
  };
  static Target target_of(gCore* core, const CTexFileCreateOpt& opt);
  // The size a picture is built at for the target: its size by the options
  // (cal_tex_size) within the device's limits.
  static ISize built_size(int image_width, int image_height, const CTexFileCreateOpt& opt, const Target& target);
  // Buffers the pixel work reuses from one file to the next.
  struct Scratch {
    std::vector<std::uint8_t> bytes;
    platform::imageio::Image image;
  };
  static void prepare(const std::string& file, const CTexFileCreateOpt& opt, const Target& target, Prepared& prep,
                      Scratch* scratch = nullptr);
  // The texture takes the prepared levels, or a copy of them with
  // `keep_levels` (their memory can then be built into again).
  static int finish(Prepared& prep, CD3Tex& out, bool keep_levels = false);

  gfx::D3DTexture* get_texture() const { return tex.get(); }
  const std::string& get_filename() const { return filename; }
  const file_status& get_status() const { return status; }
  void release();

 private:
  CMyComPtr<gfx::D3DTexture> tex;
  std::string filename;
  file_status status;
  gCore* core = nullptr;
};

class CTexFile {
 public:
  explicit CTexFile(gCore* core);
  // Copies every field, the textures by reference, but the handles: they
  // name the original, and stay its users. The copy is not in any
  // manager's set; an assigned file keeps its own users.
  CTexFile(const CTexFile& o);
  CTexFile& operator=(const CTexFile& o);

  // No frames, name "", no snapshot, no handles, default options, flag 0.
  // Handles that named the file are no longer counted as its users.
  void reset_default();

  // The handles naming the file, in the order they came to it.
  const std::list<ITexture*>& get_ref_textures() const { return ref_textures; }
  const std::string& get_abs_tex_filename() const { return abs_filename; }
  void set_abs_tex_filename(const std::string& name);
  const CTexFileCreateOpt& get_create_opt() const { return create_opt; }
  void set_create_opt(const CTexFileCreateOpt& opt) { create_opt = opt; }
  const std::vector<CD3Tex>& get_d3d_texs() const { return d3d_texs; }
  // The frame timing of a loaded animation; null otherwise.
  const ITexFrameTiming* get_tman() const { return tman.get(); }
  const gfx::SurfaceDesc& get_sur_desc() const { return sur_desc; }
  int get_mipcount() const { return mipcount; }
  // Bytes of every level of every frame (saturated at the int range).
  int get_size_in_byte() const { return size_in_byte; }
  int get_flag() const { return flag; }
  void set_flag(int f) { flag = f; }
  const file_status& get_file_status() const { return status; }

  // Holds at least one graphics texture.
  int is_loaded() const;
  // At least one referencing handle is enabled (kept as a count, so that
  // asking costs the same for a picture of one user or of a million).
  int is_enable() const { return enabled_users > 0 ? 1 : 0; }

  // Compares the file (and each frame's image) with the snapshot of the last
  // build. A file replaced by an image of the same name with another
  // extension gives fs_other_ext and that name in `new_name`.
  file_status_compare check_disk_file_updated(std::string& new_name);

  // The texture to draw now: the frame for the timer and the handle's
  // animation parameters (no reference added; valid while loaded).
  gfx::D3DTexture* get_current_d3d_tex(const CTimer* timer, const ITexAnimPars* pars) const;

  // Stores the options; 1 when the textures must be rebuilt for them.
  // Never rebuilds itself.
  int apply_new_format(const CTexFileCreateOpt& opt);
  // 0 when the name equals the current one without regard to case; else
  // stores it and gives 1. Never rebuilds itself.
  int apply_new_filename(const std::string& name);
  // Loads when an enabled handle refers to the file (again when `force`),
  // releases the textures otherwise.
  void update_loaded_status_by_ref_parents(int force);

  // Creation order in the process: the manager lists files in this order.
  std::uint64_t get_serial() const { return serial; }

 protected:
  virtual ~CTexFile();
  int rebuild_all_texs();
  void release_all_d3texs();
  // release_all_d3texs for a build, which describes the file again itself
  // once it is done: no status query for the textures just dropped.
  void drop_d3texs();
  void fill_desc_after_build();
  void reload_or_unload(int enabled, int force);

 private:
  friend class CTexFileMan;
  friend class ITexture;
  int build_single_image();
  int build_animation();
  // rebuild_all_texs would build one picture from an existing file: its
  // pixel work can be done apart (CD3Tex::prepare).
  bool builds_single_image() const;
  // rebuild_all_texs with the pixel work done (finish's keep_levels).
  int build_from_prepared(CD3Tex::Prepared& prep, bool keep_levels);

  // A handle comes to the end and leaves from where it stands (each knows
  // its place in the list), so a scene's release costs the same for every
  // handle however many share the picture.
  void add_user(ITexture* handle);
  // False when the handle is not a user of this file.
  bool remove_user(ITexture* handle);
  // A user's enabled state changed from `was` to `now`.
  void user_enabled_changed(bool was, bool now);

  std::list<ITexture*> ref_textures;
  int enabled_users = 0;  // users whose handle is enabled
  file_status status;
  std::string abs_filename;
  CTexFileCreateOpt create_opt;
  std::vector<CD3Tex> d3d_texs;
  std::shared_ptr<ITexFrameTiming> tman;
  gfx::SurfaceDesc sur_desc;
  int mipcount = 0;
  int size_in_byte = 0;
  int flag = 0;
  gCore* core = nullptr;
  std::uint64_t serial = 0;
  CTexFileMan* owner = nullptr;  // the manager whose set holds the file
};
