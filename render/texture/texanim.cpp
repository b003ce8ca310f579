/*
 * Routes animated-texture work to an installed implementation, or to a built-in fallback while
 * none is installed. The pointer g_installed decides: get_tex_animation reads it at each call, so
 * a change takes effect from the next call on. copy_texture_to_a_folder makes the same choice for
 * .atx names and copies other files directly.
 */
#include "render/texture/texanim.h"

#include "core/file/filefun.h"
#include "core/pak/pakfile.h"

namespace {

// Keeps the stored flag so a save writes back what a load read.
class StandInPars : public ITexAnimPars {
 public:
  std::unique_ptr<ITexAnimPars> clone() const override { return std::make_unique<StandInPars>(*this); }
  void reset_default() override { flag_ = 8; }
  int get_elapse_offset() const override { return 0; }
  float get_elapse_scale() const override { return 1.0f; }
  int load_from_node(CPakNode* node) override {
    // The reset comes first so that a null node leaves the default 8, not the flag this object
    // held before.
    reset_default();
    if (node) node->find_data("random_flag", NODE_INT, &flag_, 0);
    return 1;
  }
  void save_to_node(CPakNode* parent, const char* name) const override {
    if (!parent) return;
    if (CPakNode* dir = parent->create_dir_node(name, 1)) dir->create_data_node("random_flag", NODE_INT, &flag_);
  }

 private:
  int flag_ = 8;
};

class StandInAnimation : public ITexAnimation {
 public:
  std::unique_ptr<ITexAnimPars> create_pars() override { return std::make_unique<StandInPars>(); }
  int load_frames(const std::string&, tex_anim_frames& out, std::string& error) override {
    // Clears frames and timing the caller may have left in the struct, so a refusal hands back
    // nothing to build from.
    out = tex_anim_frames{};
    error = "animated textures are not available";
    return 0;
  }
  int copy_to_folder(const std::string& path, const std::string& folder, file_overwrite_flag& flag) override {
    return filefun::copy_file_to_a_folder(path, folder, "", flag, 1);
  }
};

StandInAnimation g_stand_in;
ITexAnimation* g_installed = nullptr;

}  // namespace

// Passing the returned pointer back later restores the earlier state, null included.
ITexAnimation* set_tex_animation(ITexAnimation* animation) {
  ITexAnimation* old = g_installed;
  g_installed = animation;
  return old;
}

ITexAnimation* get_tex_animation() { return g_installed ? g_installed : &g_stand_in; }

int copy_texture_to_a_folder(const std::string& src, const std::string& folder, file_overwrite_flag& flag) {
  const std::string ext = filefun::get_file_ext(src, 1);
  if (ext == ".atx") return get_tex_animation()->copy_to_folder(src, folder, flag);
  return filefun::copy_file_to_a_folder(src, folder, "", flag, 1);
}
