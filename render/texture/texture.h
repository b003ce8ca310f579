// Texture handles: what a material slot, a panel or a sky-box face holds. A
// handle names one shared texture file and says how it is drawn (stage,
// channels, filter, enabled, animation parameters); handles that name the
// same file (absolute name, letter case ignored) share one CTexFile kept by
// the core's texture file manager.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "render/items/mycom.h"
#include "render/rsman/rsman.h"
#include "render/texture/texanim.h"
#include "render/texture/texfile.h"
#include "render/texture/texopt.h"

class gCore;
class CPakNode;
class CSaveOpt;
class CTimer;

// Where a scene's textures lie, and whether a missing file may be replaced.
class CTexPathInfo {
 public:
  CTexPathInfo() = default;
  // is_scene nonzero: `path` is a scene file and the folder is its texture
  // folder ("<scene without extension>_textures/"); 0: `path` is the folder.
  CTexPathInfo(const std::string& path, int is_scene);

  const std::string& get_tex_path() const { return tex_path; }
  void set_tex_path(const std::string& p) { tex_path = p; }
  int can_change_is_not_exist() const { return change_if_not_exist; }
  void set_change_if_not_exist(int on) { change_if_not_exist = on; }

  // The folder followed by `name` when the folder is set and `name` is a
  // pure file name; `name` otherwise.
  std::string get_direct_filename(const std::string& name) const;
  // A file to use instead of the missing `name`: an image of the same name
  // with another extension beside it, else the file of that pure name (or an
  // image of its name with another extension) in the texture folder. Every
  // lookup ignores letter case. 1 with the substitute in `result`.
  int find_substt_file(const std::string& name, std::string& result) const;

 private:
  std::string tex_path;  // ends with '/' (file names are appended to it)
  int change_if_not_exist = 1;
};

class ITexture : public IMyCom {
 public:
  // A new handle with its defaults, enabled as given; it names no file.
  static CMyComPtr<ITexture> create_empty(gCore* core, int enabled);

  // Hands the file back to the manager (deleted with its last handle) and
  // names no file.
  void free_tex_file();
  void enable_texture(int on);
  int is_enable() const { return enabled; }
  // 1 when enabled, naming a file that holds a texture, and (with
  // `need_channels`) stage, map channel and coordinate index all set.
  int can_render(int need_channels) const;

  // Names the file `name` resolves to (see the texture path information);
  // null does nothing, "" only frees the file. A file the manager already
  // holds keeps its options unless `apply` is nonzero; a new file takes
  // `opt`. The file is loaded at once when this handle is enabled.
  void create_tex_file(const char* name, const CTexPathInfo* info, const CTexFileCreateOpt& opt, int apply);

  // 0 for a null node or one whose "LF_TYPE" is not "LfTexture" (the file
  // is freed either way); else reads the handle and names its file; 1.
  int reload_texture_from_node(CPakNode* node, const CTexPathInfo* info, const CTexFileCreateOpt* def_opt,
                               int apply);
  // A directory `name` under parent (duplicate names allowed). With copy
  // textures on, or for a file lying in one of the save's keep_from
  // folders, the file is put (or written as DDS) into the save's texture
  // folder through its placer and stored by its name there; see the save
  // options. A file that could not be put there, or a name too long for the
  // file-name field, is recorded in the placer's failures (and logged), so
  // that the save can fail instead of storing a name that leads nowhere.
  void save_texture_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);
  // For a save that takes the pictures along (copy textures on) but leaves
  // this handle's picture behind because it is not loaded (only loaded
  // textures copied, or only what renders written): when the handle is
  // enabled (with `need_channels`, its stage and channels set as well) and
  // the one reader refuses its file (not there, a folder, a named pipe, a
  // device), the saved scene lacks a picture it needs: noted in the save's
  // `missing` and logged (CSaveOpt::note_missing).
  void note_unreadable_picture(CSaveOpt* opt, int need_channels) const;

  // The texture to draw now; null without a file or while unloaded.
  gfx::D3DTexture* get_current_d3tex(const CTimer* timer) const;
  // The file's absolute name; "" without a file.
  std::string get_tex_filename() const;
  // Resets, then copies every field of `other` and registers with its file
  // (whose loaded state is not touched).
  void clone_itexture_from(const ITexture* other);

  CTexFile* get_tex_file() const { return tex_file; }
  int get_tex_stage_in_render() const { return tex_stage; }
  void set_tex_stage_in_render(int s) { tex_stage = s; }
  int get_map_channel_in_origin_data() const { return map_channel; }
  void set_map_channel_in_origin_data(int c) { map_channel = c; }
  int get_tex_coord_inex_in_render() const { return coord_index; }
  void set_tex_coord_inex_in_render(int i) { coord_index = i; }
  TEX_FILTER_TYPE get_filter_type() const { return filter_type; }
  void set_filter_type(TEX_FILTER_TYPE t) { filter_type = t; }
  ITexAnimPars& get_atx_pars() { return *atx_pars; }
  const ITexAnimPars& get_atx_pars() const { return *atx_pars; }
  gCore* get_core() const { return core; }

 protected:
  explicit ITexture(gCore* core);
  ~ITexture() override;
  // A copy names the same file and is registered with it like a clone, so
  // that either may be released first.
  ITexture(const ITexture& o);
  ITexture& operator=(const ITexture& o);

  // Disabled, no file, channels, coordinate index and stage -1, filter 2,
  // animation parameters reset.
  void set_default();

 private:
  // set_default but the animation parameters.
  void set_default_but_pars();
  // can_render but for the file holding a texture.
  bool would_render(int need_channels) const;
  friend class IMaterial;
  friend class CTexFile;
  // Every change of `enabled` goes here: the file counts its enabled users.
  void set_enabled(int on);
  void copy_fields(const ITexture& o);
  void attach_to(CTexFile* file);
  // The name "FILENAME" stores for this save (see save_texture_to_node).
  std::string saved_filename(CSaveOpt* opt, bool& wrote_dds);
  // The name of the file's copy (or DDS conversion) in the save's folder;
  // the name as it is when no copy could be made.
  std::string copied_name(const std::string& abs, const std::string& folder, bool to_dds, CSaveOpt& opt,
                          bool& wrote_dds);

  CTexFile* tex_file = nullptr;
  // The file whose users this handle is among, and its place there.
  CTexFile* user_of = nullptr;
  std::list<ITexture*>::iterator user_pos;
  int tex_stage = -1;
  int map_channel = -1;
  int coord_index = -1;
  TEX_FILTER_TYPE filter_type = TEX_FILTER_MIPMAP;
  int enabled = 0;
  std::unique_ptr<ITexAnimPars> atx_pars;
  gCore* core = nullptr;
};
