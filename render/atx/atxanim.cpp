/*
 * Connects CAtxFile to the texture layer through one stateless ITexAnimation object. Each load,
 * copy or companion listing parses the .atx file afresh into a local CAtxFile, so nothing is
 * cached between calls. Frame names and timing are copied out before that local goes.
 */
#include "render/atx/atxanim.h"

#include "core/file/filefun.h"

#include "render/atx/atxfile.h"
#include "render/atx/atxpars.h"
#include "render/texture/texanim.h"

namespace {

class AtxTiming : public ITexFrameTiming {
 public:
  explicit AtxTiming(const CFrameTimeMan& t) : t_(t) {}
  int find_frame_index(int t) const override { return t_.find_frame_index(t); }

 private:
  // Held by value, since the CAtxFile it comes from ends with load_frames.
  CFrameTimeMan t_;
};

class AtxAnimation : public ITexAnimation {
 public:
  std::unique_ptr<ITexAnimPars> create_pars() override { return std::make_unique<CAtxPars>(); }

  // Missing frames are listed in a message box; the texture layer builds
  // every frame that is there.
  int load_frames(const std::string& path, tex_anim_frames& out, std::string& error) override {
    out = tex_anim_frames{};
    CAtxFile atx;
    if (!atx.load_atx_from_disk(path, &error, 1)) return 0;
    // Missing frames keep their entry, so index i here still matches time i in the timing.
    out.frame_files = atx.get_child_files();
    out.timing = std::make_unique<AtxTiming>(atx.get_tman());
    return 1;
  }

  int copy_to_folder(const std::string& path, const std::string& folder, file_overwrite_flag& flag) override {
    // Still 1 when single frames fail to copy; a message box names those.
    return CAtxFile::copy_atx_to_a_folder(path, folder, flag);
  }

  std::vector<std::string> companion_files(const std::string& path) override {
    std::vector<std::string> out;
    CAtxFile atx;
    if (!atx.load_atx_from_disk(path, nullptr, 0)) return out;
    for (const std::string& frame : atx.get_child_files())
      if (filefun::file_exist(frame)) out.push_back(frame);
    if (!atx.get_child_files().empty()) {
      // For walk.atx with first frame a.png this is walk.atx.png.
      const std::string preview = CAtxFile::get_preview_img_filename_from_atx(path, atx.get_child_files().front());
      if (filefun::file_exist(preview)) out.push_back(preview);
    }
    return out;
  }
};

AtxAnimation g_animation;

}  // namespace

void install_atx_animation() {
  if (get_tex_animation() != &g_animation) set_tex_animation(&g_animation);
}
