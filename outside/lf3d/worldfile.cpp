// Reading and writing the scene file and its side files (layout in
// README.md).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/ini/inifile.h"
#include "core/log/busywork.h"
#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "platform/codepage/codepage.h"
#include "platform/userfile/userfile.h"
#include "render/core/core.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"

using namespace lf3dio;

namespace {

const char kSceneType[] = "LfdScene";
const char kEnvType[] = "LfEnvScene";
const char kCollideType[] = "LfCollideScene";
constexpr int kSceneVersion = 1;

bool is_typed_dir(CPakNode* node, const char* type) {
  if (!node || node->get_node_type() != NODE_DIR) return false;
  CPakNode* t = node->find("LF_TYPE");
  return t && t->get_node_type() == NODE_STR32 && node->is_type("LF_TYPE", type);
}

// The section `name` of the root: null when missing (an empty section);
// `bad` set when it is there but not a directory.
CPakNode* section(CPakNode* root, const char* name, bool& bad) {
  CPakNode* n = root->find(name);
  if (n && n->get_node_type() != NODE_DIR) bad = true;
  return n && n->get_node_type() == NODE_DIR ? n : nullptr;
}

// The target a save to path stands for: the file the options name, else a
// temporary name "<stem>-temp-<n>.lfd" (how the editor's safe save names its
// file) stands for "<stem>.lfd" in the same folder; any other path for itself.
std::string save_target(const std::string& path, const CSaveOpt* opt) {
  namespace fs = std::filesystem;
  if (opt && !opt->saved_for.empty()) return fs::path(opt->saved_for).lexically_normal().string();
  const fs::path p(path);
  static const std::regex temp_name("^(.+)-temp--?[0-9]+\\.lfd$", std::regex::icase);
  std::smatch m;
  const std::string name = p.filename().string();
  if (std::regex_match(name, m, temp_name)) return (p.parent_path() / (m[1].str() + ".lfd")).lexically_normal().string();
  return p.lexically_normal().string();
}

// The formats a strategy may give a kind of texture: those of colour, bump
// and compressed textures (never a depth, vertex or index format).
bool is_texture_format(gfx::Format f) {
  switch (f) {
    case gfx::FMT_R8G8B8: case gfx::FMT_A8R8G8B8: case gfx::FMT_X8R8G8B8: case gfx::FMT_R5G6B5:
    case gfx::FMT_X1R5G5B5: case gfx::FMT_A1R5G5B5: case gfx::FMT_A4R4G4B4: case gfx::FMT_R3G3B2:
    case gfx::FMT_A8: case gfx::FMT_A8R3G3B2: case gfx::FMT_X4R4G4B4: case gfx::FMT_A2B10G10R10:
    case gfx::FMT_G16R16: case gfx::FMT_A8P8: case gfx::FMT_P8: case gfx::FMT_L8: case gfx::FMT_A8L8:
    case gfx::FMT_A4L4: case gfx::FMT_V8U8: case gfx::FMT_L6V5U5: case gfx::FMT_X8L8V8U8:
    case gfx::FMT_Q8W8V8U8: case gfx::FMT_V16U16: case gfx::FMT_W11V11U10: case gfx::FMT_A2W10V10U10:
    case gfx::FMT_DXT1: case gfx::FMT_DXT2: case gfx::FMT_DXT3: case gfx::FMT_DXT4: case gfx::FMT_DXT5:
      return true;
    default:
      return false;
  }
}

// The texture load strategy a scene keeps ("tex_man": the texture
// manager's node, README.md): false for a damaged node (a key of another
// type, a format no texture takes, a clamp that is no size).
bool read_tex_strategy(CPakNode* node, CTexStrategy& out) {
  if (!is_typed_dir(node, "TexMan")) return false;
  out.set_default();
  CPakNode* s = node->find("TexStrategy");
  if (!s) return true;
  if (!is_typed_dir(s, "TexStrategy")) return false;
  for (CPakNode* c : s->get_children()) {
    const std::string& key = c->get_name();
    if (key == "LF_TYPE" || key.rfind("tex_fmt_name", 0) == 0) continue;
    if (c->get_node_type() != NODE_INT) return false;
  }
  out.load_strategy_from_node(nullptr, s);
  for (int i = 0; i < CTexStrategy::format_slots; ++i)
    if (!is_texture_format(out.get_format(static_cast<TEX_TYPE>(i), gfx::FMT_UNKNOWN))) return false;
  return out.width >= 0 && out.height >= 0 && out.max_clamp_value > 0 && out.min_clamp_value > 0 &&
         out.mipcount >= 0;
}

// Field 8 of the save options.
int save_opt_selected_only(const CSaveOpt* opt) { return opt ? opt->selected_only : 0; }

// The reason a save gives for a file it could not keep beside the scene:
// what the file is to the user (a texture, unless `kinds` says otherwise),
// the file as the user knows it, where it was to go (a folder beside the
// scene by its name there) and the system's reason.
std::string keep_failure(const CTexPlacer::Failure& f, const std::string& scene,
                         const std::map<std::string, const char*>& kinds) {
  std::string folder = filefun::normalize_path(f.folder);
  const std::string beside = filefun::get_file_path(filefun::normalize_path(scene));
  if (!beside.empty() && folder.size() > beside.size() && folder.compare(0, beside.size(), beside) == 0)
    folder.erase(0, beside.size());
  const auto kind = kinds.find(filefun::normalize_path(f.file));
  if (kind == kinds.end()) return matlib::texture_failure_text(f, folder);
  return std::string(kind->second) + "无法保存: " + filefun::copy_failure_text(f.file, folder, f.error);
}

}  // namespace

// Everything a scene file holds, read into one set before the world takes it.
struct CBaseWorld::SceneSet {
  explicit SceneSet(CBaseWorld* w)
      : model_scene(w),
        cam_scene(w),
        skybox_scene(w),
        env_scene(w),
        collide_scene(w),
        config_scene(w),
        ui_scene(w),
        music_man(w) {}
  CModelScene model_scene;
  CCamScene cam_scene;
  CSkyboxScene skybox_scene;
  CEnvScene env_scene;
  CCollideScene collide_scene;
  CConfigScene config_scene;
  CUiScene ui_scene;
  CAeraCfg ui_aera_cfg;  // defaults when the file has none
  std::vector<CMyComPtr<IGroupItem>> groups;
  CMusicMan music_man;
  CRunCfg run_cfg;
  CStartupInfo startup;
  CUnit unit;  // centimetres unless the file says otherwise
  CTexStrategy tex_strategy;  // the default unless the file keeps one
};

// ---------------------------------------------------------------- reading

int CBaseWorld::read_scene_file(const std::string& path, SceneSet& set, std::string& reason, CBusyWork* work) {
  // A file that is not there is said as such. Anything else that cannot be
  // read as a file (a folder, a named pipe or a device by the scene's name)
  // is refused by the scene file's reader in the same box as a file that is
  // no scene file, with the one reader's words.
  const int err = filefun::is_pure_filename(path) ? ENOENT : platform::userfile::check(path);
  if (err == ENOENT) {
    reason = "文件不存在";
    return 0;
  }
  CPakFile pak;
  if (!pak.open(path, 1)) {
    reason = err ? platform::userfile::reason(err) : std::string("不是有效的 tpk 文件");
    return 0;
  }
  CPakNode* root = pak.get_root();
  CPakNode* info = root ? root->find("lfd_info") : nullptr;
  if (!is_typed_dir(info, kSceneType)) {
    reason = "不是LFD场景文件";
    return 0;
  }
  int version = 0;
  if (!get_int(info, "version", version) || version < 1) {
    reason = "场景文件头损坏";
    return 0;
  }
  if (version > kSceneVersion) {
    reason = "场景文件版本 " + std::to_string(version) + " 太新, 无法读取";
    return 0;
  }

  // Stored texture names are relative to where the scene file really lies:
  // a scene opened through a link finds them beside the linked file.
  const CTexPathInfo tex_info(normal_path(path), 1);
  bool bad = false;
  if (CPakNode* models = section(root, "models", bad)) {
    set.model_scene.models.reserve(models->get_children().size());
    if (work) work->set_steps(static_cast<int>(models->get_children().size() + model_scene.models.size()));
    for (CPakNode* n : models->get_children()) {
      auto m = make_com_ptr(new IModel(this));
      if (!m->load_model_from_node(n, core, &tex_info)) {
        reason = "模型节点 \"" + n->get_name() + "\" 损坏";
        return 0;
      }
      set.model_scene.models.push_back(m);
      if (work) work->step();
    }
  }
  if (CPakNode* cams = section(root, "cameras", bad)) {
    for (CPakNode* n : cams->get_children()) {
      auto c = make_com_ptr(new ICamObj(this));
      if (!c->load_camobj_from_node(n)) {
        reason = "相机节点 \"" + n->get_name() + "\" 损坏";
        return 0;
      }
      set.cam_scene.cams.push_back(c);
    }
  }
  if (CPakNode* sky = section(root, "skybox", bad)) {
    auto box = ISkybox::create_empty(this);
    if (!box->load_from_node(device, sky, &tex_info)) {
      reason = "天空盒节点损坏";
      return 0;
    }
    set.skybox_scene.set_sky_box(box);
  }
  if (CPakNode* env = section(root, "environment", bad)) {
    CEnvScene& e = set.env_scene;
    int color = static_cast<int>(e.fog_color);
    if (!is_typed_dir(env, kEnvType) || !get_int(env, "fog_on", e.fog_on) || !get_int(env, "fog_color", color) ||
        !get_float(env, "fog_start", e.fog_start) || !get_float(env, "fog_end", e.fog_end) ||
        !get_int(env, "auto_fog_start", e.auto_fog_start) || !get_int(env, "auto_fog_end", e.auto_fog_end) ||
        !get_float(env, "sun_height", e.sun_height) || !get_float(env, "sun_dir", e.sun_dir)) {
      reason = "环境节点损坏";
      return 0;
    }
    e.fog_color = static_cast<std::uint32_t>(color);
    if (CPakNode* sun = env->find("sun")) {
      auto s = ISunObj::create_empty(this);
      if (!s->load_sun_from_node(this, sun, &tex_info)) {
        reason = "太阳节点损坏";
        return 0;
      }
      e.set_sun_obj(s);
    }
  }
  if (CPakNode* col = section(root, "collision", bad)) {
    if (!is_typed_dir(col, kCollideType) || !get_int(col, "octree_on", set.collide_scene.octree_on) ||
        !get_int(col, "info_on", set.collide_scene.info_on)) {
      reason = "碰撞节点损坏";
      return 0;
    }
  }
  if (CPakNode* ui = section(root, "ui", bad)) {
    if (!set.ui_scene.load_from_node(ui, &tex_info)) {
      reason = "界面节点损坏";
      return 0;
    }
    if (CPakNode* cfg = ui->find("aera_cfg")) {
      if (!set.ui_aera_cfg.load_aeracfg_from_node(cfg)) {
        reason = "界面节点损坏";
        return 0;
      }
    }
  }
  if (CPakNode* funcs = section(root, "functions", bad)) {
    for (CPakNode* n : funcs->get_children()) {
      auto f = make_com_ptr(new IFunc());
      if (!f->load_func_from_node(n)) {
        reason = "脚本函数节点 \"" + n->get_name() + "\" 损坏";
        return 0;
      }
      set.config_scene.funcs.push_back(f);
    }
  }
  if (CPakNode* groups_node = section(root, "groups", bad)) {
    for (CPakNode* n : groups_node->get_children()) {
      auto g = make_com_ptr(new IGroupItem(this));
      if (!g->load_group_from_node(n)) {
        reason = "物体组节点 \"" + n->get_name() + "\" 损坏";
        return 0;
      }
      set.groups.push_back(g);
    }
  }
  if (CPakNode* musics = section(root, "musics", bad)) {
    for (CPakNode* n : musics->get_children()) {
      auto m = make_com_ptr(new IMusic());
      if (!m->load_music_from_node(n, &tex_info)) {
        reason = "声音节点 \"" + n->get_name() + "\" 损坏";
        return 0;
      }
      set.music_man.musics.push_back(m);
    }
  }
  if (CPakNode* rc = root->find("run_cfg")) {
    if (!set.run_cfg.load_from_node(rc)) {
      reason = "运行参数节点损坏";
      return 0;
    }
  }
  if (CPakNode* si = root->find("startup_info")) {
    if (!set.startup.load_from_node(si, &tex_info)) {
      reason = "启动窗口节点损坏";
      return 0;
    }
  }
  if (CPakNode* u = root->find("unit")) {
    CPakNode* type = u->find("unit_type");
    if ((type && type->get_node_type() != NODE_INT) || !set.unit.load_unit_from_node(u)) {
      reason = "单位节点损坏";
      return 0;
    }
  }
  if (CPakNode* tm = root->find("tex_man")) {
    if (!read_tex_strategy(tm, set.tex_strategy)) {
      reason = "贴图加载格式节点损坏";
      return 0;
    }
  }
  if (bad) {
    reason = "场景节点类型错误";
    return 0;
  }

  // Identifiers must be unique within the scene: a repeated one (a file
  // put together by hand, for instance) gets a fresh identifier. Files
  // almost never repeat one: a sort of the identifiers' bytes tells, and
  // only a file that does goes through its items one by one.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
  bytes.reserve(set.model_scene.models.size() + set.cam_scene.cams.size());
  auto add_bytes = [&](const ILfItem* item) {
    static_assert(sizeof(CGuid) == 16, "an identifier is its 16 bytes");
    std::pair<std::uint64_t, std::uint64_t> b;
    std::memcpy(&b.first, &item->get_id(), 8);
    std::memcpy(&b.second, reinterpret_cast<const unsigned char*>(&item->get_id()) + 8, 8);
    bytes.push_back(b);
  };
  for (auto& m : set.model_scene.models) add_bytes(m);
  for (auto& c : set.cam_scene.cams) add_bytes(c);
  for (CUiStage* s : set.ui_scene.get_all_stages())
    for (IPanel* p : s->get_all_panels()) add_bytes(p);
  std::sort(bytes.begin(), bytes.end());
  if (std::adjacent_find(bytes.begin(), bytes.end()) == bytes.end()) return 1;
  std::unordered_set<CGuid, CGuidHash> seen;
  int renewed = 0;
  auto unique = [&](ILfItem* item) {
    if (!seen.insert(item->get_id()).second) {
      CGuid g;
      do g.regen();
      while (seen.count(g));
      item->set_id(g);
      seen.insert(g);
      ++renewed;
    }
  };
  for (auto& m : set.model_scene.models) unique(m);
  for (auto& c : set.cam_scene.cams) unique(c);
  for (CUiStage* s : set.ui_scene.get_all_stages())
    for (IPanel* p : s->get_all_panels()) unique(p);
  if (renewed && core)
    core->log->add_log(log_warning, "场景中有重复的物体标识, 已重新生成: ", path.c_str());
  return 1;
}

void CBaseWorld::take_scene_set(SceneSet& set) {
  model_scene.swap_content(set.model_scene);
  cam_scene.swap_content(set.cam_scene);
  skybox_scene.swap_content(set.skybox_scene);
  env_scene.swap_content(set.env_scene);
  ui_scene.swap_content(set.ui_scene);
  ui_aera_cfg = set.ui_aera_cfg;
  collide_scene.swap_content(set.collide_scene);
  config_scene.swap_content(set.config_scene);
  groups.swap(set.groups);
  music_man.musics.swap(set.music_man.musics);
  run_cfg = set.run_cfg;
  m_startup = set.startup;
  unit = set.unit;
  for (auto& g : groups) g->set_world(this);
  // The scene's pictures are built in the formats it was saved with.
  if (core && core->tex_man) core->tex_man->install_strategy(set.tex_strategy);
}

namespace {

// A scene's pictures are decoded together once its file is read (several
// at a time on worker threads) instead of one by one as each model comes.
// A caller that already defers them (start-up draws a first frame before
// any picture) keeps them waiting. Declared before the scene set, so that
// a failed read frees its files before deferring ends and none is built.
class BatchedTextures {
 public:
  explicit BatchedTextures(CTexFileMan* man) : m_man(man && !man->is_defer_loading() ? man : nullptr) {
    if (m_man) m_man->set_defer_loading(true);
  }
  ~BatchedTextures() { build(); }
  BatchedTextures(const BatchedTextures&) = delete;
  BatchedTextures& operator=(const BatchedTextures&) = delete;
  void build() {
    if (m_man) m_man->load_deferred_tex_files();
    m_man = nullptr;
  }

 private:
  CTexFileMan* m_man;
};

}  // namespace

int CBaseWorld::open_project(const std::string& path) {
  std::string reason;
  bool read = false;
  // Said at once: the open scene stays in the window until the new one is
  // read, and the status bar must not name it meanwhile.
  if (core && core->status) core->status->msg("正在打开场景: ", path.c_str());
  {
    // A large scene takes a while to read, and the open one to release.
    // The work ends before the outcome is logged: the log's line is the
    // status bar's once the progress has gone.
    CBusyWork work(core ? core->status : nullptr, 0, "打开场景");
    BatchedTextures textures(core ? core->tex_man : nullptr);
    SceneSet set(this);
    read = read_scene_file(path, set, reason, &work);
    if (read) {
      clear_world(&work);
      take_scene_set(set);
      textures.build();
    }
  }
  if (!read) {
    m_read_failure = "场景文件打开失败: " + path + ", " + reason + "!";
    if (core) core->log->add_log(log_error, m_read_failure.c_str());
    return 0;
  }
  m_read_failure.clear();
  m_project_file = path;
  mark_saved();
  for (int i = 0; i < CLayout::kViews; ++i) layout.get(i)->set_cam_obj(nullptr);
  layout.reset_def_cameras(get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0));
  read_side_files(path);
  if (core) core->log->add_log(log_info, "场景文件已打开: ", path.c_str());
  return 1;
}

// ---------------------------------------------------------------- writing

int CBaseWorld::write_scene_file(const std::string& path, int selected_only, CSaveOpt* opt, std::string& reason,
                                 CBusyWork* work) {
  // Texture names are stored relative to the scene's texture folder (that
  // of the file the save stands for, not of a temporary name).
  CSaveOpt own_opt;
  CSaveOpt* const given = opt;
  if (!opt || opt->tex_path.empty()) {
    if (opt) own_opt = *opt;
    own_opt.tex_path = appinfo::get_lfd_texture_path(save_target(path, given));
    opt = &own_opt;
  }
  // What the textures did belongs to the caller's save.
  struct GiveBackPlacer {
    CSaveOpt* from;
    CSaveOpt* to;
    ~GiveBackPlacer() {
      if (to && to != from) {
        to->placer = from->placer;
        to->missing = from->missing;
      }
    }
  } give_back{opt, given};
  const std::size_t failures_before = opt->placer.failures().size();
  CPakFile pak;
  const std::string name = filefun::get_pure_filename(path, 1);
  if (!pak.create(path)) {
    reason = "无法创建文件" + filefun::failure_note(name, pak.get_write_error());
    m_save_error = pak.get_write_error();
    return 0;
  }
  // Copied textures need their folder; a folder that cannot be made leaves
  // each copy to report its own failure.
  if (opt->copy_textures) opt->placer.prepare_folder(opt->tex_path);
  CPakNode* root = pak.get_root();
  CPakNode* info = root->create_dir_node("lfd_info");
  if (!info) {
    pak.close_file();
    reason = "无法写入文件" + filefun::failure_note(name, pak.get_write_error());
    m_save_error = pak.get_write_error();
    return 0;
  }
  put_str32(info, "LF_TYPE", kSceneType);
  put_int(info, "version", kSceneVersion);
  put_int(info, "selected_only", selected_only ? 1 : 0);

  std::unordered_set<const IVisItem*> chosen;
  if (selected_only)
    for (IVisItem* i : selection.get_list()) chosen.insert(i);
  auto wanted = [&](const IVisItem* i) { return !selected_only || chosen.count(i); };

  CPakNode* models = root->create_dir_node("models");
  if (work) {
    std::size_t count = 0;
    for (const auto& m : model_scene.models) count += wanted(m) ? 1 : 0;
    work->set_steps(static_cast<int>(count));
  }
  for (const auto& m : model_scene.models)
    if (wanted(m)) {
      m->save_model_to_node(models, "model", opt);
      if (work) work->step();
    }
  CPakNode* cams = root->create_dir_node("cameras");
  for (const auto& c : cam_scene.cams)
    if (wanted(c)) c->save_camobj_to_node(cams, "camobj");

  // The musics the written events play.
  std::unordered_set<CGuid, CGuidHash> music_used;
  for (const auto& m : model_scene.models)
    if (wanted(m))
      for (IBaseEvent* e : m->get_events())
        if (e && (e->event_type == EVT_PLAY_MUSIC || e->event_type == EVT_STOP_MUSIC)) music_used.insert(e->target);

  if (!selected_only) {
    if (ISkybox* sky = skybox_scene.get_sky_box()) sky->save_to_node(root, "skybox", opt);
    // A section the file could not take (the disk filled before it) is
    // left out: the file has failed, and closing it says so.
    if (CPakNode* env = root->create_dir_node("environment")) {
      const CEnvScene& e = env_scene;
      put_str32(env, "LF_TYPE", kEnvType);
      put_int(env, "fog_on", e.fog_on);
      put_int(env, "fog_color", static_cast<int>(e.fog_color));
      put_float(env, "fog_start", e.fog_start);
      put_float(env, "fog_end", e.fog_end);
      put_int(env, "auto_fog_start", e.auto_fog_start);
      put_int(env, "auto_fog_end", e.auto_fog_end);
      put_float(env, "sun_height", e.sun_height);
      put_float(env, "sun_dir", e.sun_dir);
      if (ISunObj* sun = e.get_sun_obj()) sun->save_sun_to_node(env, "sun", opt);
    }
    if (CPakNode* col = root->create_dir_node("collision")) {
      put_str32(col, "LF_TYPE", kCollideType);
      put_int(col, "octree_on", collide_scene.octree_on);
      put_int(col, "info_on", collide_scene.info_on);
    }

    if (CPakNode* ui = ui_scene.save_to_node(root, "ui", opt)) ui_aera_cfg.save_aeracfg_to_node(ui, "aera_cfg");
    CPakNode* funcs = root->create_dir_node("functions");
    for (const auto& f : config_scene.funcs) f->save_func_to_node(funcs, "func");
    CPakNode* groups_node = root->create_dir_node("groups");
    for (const auto& g : groups) g->save_group_to_node(groups_node, "group");
  }
  // The other files the scene names go with it as its textures do; a
  // failure to keep one is told by what it is to the user.
  CBaseLog* const log = core ? core->log : nullptr;
  std::map<std::string, const char*> kinds;
  CPakNode* musics = root->create_dir_node("musics");
  for (const auto& m : music_man.musics)
    if (!selected_only || music_used.count(m->get_id())) {
      kinds.emplace(filefun::normalize_path(m->get_sound_file()), "声音文件");
      m->save_music_to_node(musics, "music", opt, log);
    }
  if (!selected_only) {
    run_cfg.save_to_node(root, "run_cfg");
    kinds[filefun::normalize_path(m_startup.picture)] = "介绍图片";
    m_startup.save_to_node(root, "startup_info", opt, log);
    unit.save_unit_to_node(root, "unit");
    if (core && core->tex_man) core->tex_man->save_texman_to_node(root, "tex_man", opt);
  }
  if (!pak.close_file()) {
    reason = "写入文件失败" + filefun::failure_note(name, pak.get_write_error());
    m_save_error = pak.get_write_error();
    return 0;
  }
  // A texture that could not be kept beside the scene would be missing the
  // next time the file is opened.
  if (opt->placer.failures().size() > failures_before) {
    reason = keep_failure(opt->placer.failures()[failures_before], save_target(path, opt), kinds);
    m_save_error = opt->placer.failures()[failures_before].error;
    return 0;
  }
  return 1;
}

int CBaseWorld::save_project(const std::string& path, CSaveOpt* opt) {
  const int selected_only = save_opt_selected_only(opt);
  std::string reason;
  m_save_error = 0;
  bool written = false;
  {
    // A large scene takes a while to write. The work ends before the
    // outcome is logged: the log's line is the status bar's once the
    // progress has gone.
    CBusyWork work(core ? core->status : nullptr, 0, "保存场景");
    // A scene whose side files cannot be written is not saved either.
    written = write_scene_file(path, selected_only, opt, reason, &work) && write_side_files(path, selected_only, reason);
  }
  if (!written) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // The texture files this save put beside the scene serve no file now.
    if (opt) opt->placer.remove_created();
    if (core) core->log->add_log(log_error, "场景文件保存失败: ", path.c_str(), (", " + reason + "!").c_str());
    return 0;
  }
  if (!selected_only) {
    const std::string target = normal_path(save_target(path, opt));
    if (!m_project_file.empty() && target == normal_path(m_project_file)) {
      mark_saved();
    } else {
      // A copy: the open scene keeps its state, unless the program names the
      // project after this file next (a save under a new name).
      m_pending_target = target;
      m_pending_position = undo_man.get_position();
      m_pending_flags = change_flags();
      m_pending_valid = true;
    }
  }
  return 1;
}

namespace {

// Writes bytes as the whole file at path: 0 with the reason when any of it
// does not reach the file (a full disk, a size limit, an input/output error);
// the incomplete file is removed then.
int write_whole_file(const std::string& path, const std::string& bytes, std::string& reason, int& error) {
  auto fail = [&](int err) {
    reason = "写入文件失败" + filefun::failure_note(filefun::get_pure_filename(path, 1), err);
    error = err;
    return 0;
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(path.c_str());
      return fail(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    ::unlink(path.c_str());
    return fail(err);
  }
  return 1;
}

}  // namespace

int CBaseWorld::write_side_files(const std::string& path, int selected_only, std::string& reason) {
  namespace fs = std::filesystem;
  fs::path ini = path, script = path;
  ini.replace_extension(".ini");
  script.replace_extension(".script");
  std::ostringstream ini_text;
  ini_text.imbue(std::locale::classic());
  ini_text << "[lfd_scene]\r\n";
  ini_text << "version=" << kSceneVersion << "\r\n";
  ini_text << "selected_only=" << (selected_only ? 1 : 0) << "\r\n";
  write_view_settings(ini_text);
  std::string script_text;
  if (!selected_only) {
    for (const auto& f : config_scene.funcs)
      script_text += platform::codepage::to_file("function " + f->get_name() + "\r\n" + f->get_script() +
                                                 "\r\nend\r\n\r\n");
  }
  return write_whole_file(ini.string(), ini_text.str(), reason, m_save_error) &&
         write_whole_file(script.string(), script_text, reason, m_save_error);
}

// The ".ini" side file keeps what the views showed: the active view and, per
// layout view, its own camera and the placed camera it looks through.
void CBaseWorld::write_view_settings(std::ostream& out) const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(9);
  int active = -1;
  for (int i = 0; i < CLayout::kViews; ++i)
    if (layout.get(i) == active_view) active = i;
  text << "active_view=" << active << "\r\n";
  auto vec = [&](const char* key, const VEC& v) { text << key << "=" << v.x << "," << v.y << "," << v.z << "\r\n"; };
  for (int i = 0; i < CLayout::kViews; ++i) {
    CVport* v = layout.get(i);
    ICamObj* own = v->get_own_cam_obj();
    const CCamera& c = own->cam;
    int cam_index = -1;
    for (std::size_t k = 0; k < cam_scene.cams.size(); ++k)
      if (cam_scene.cams[k] == v->get_def_cam_obj()) cam_index = static_cast<int>(k);
    text << "\r\n[view" << i << "]\r\n";
    text << "position=" << own->get_cam_position() << "\r\n";
    vec("eye", c.get_eye_pos());
    vec("target", c.get_target_pos());
    vec("up", c.get_up_vec(false));
    text << "fov=" << c.get_fov_in_degree() << "\r\n";
    text << "near=" << c.get_near_plane() << "\r\n";
    text << "far=" << c.get_far_plane() << "\r\n";
    text << "ortho=" << c.is_ortho_project() << "\r\n";
    text << "ortho_width=" << c.get_ortho_proj_box_width() << "\r\n";
    text << "speed=" << own->speed << "\r\n";
    text << "cam_index=" << cam_index << "\r\n";
  }
  out << text.str();
}

void CBaseWorld::read_side_files(const std::string& path) {
  // A scene opened through a link has its side files beside the linked file,
  // where saving it writes them.
  std::string file = filefun::follow_links(path);
  if (file.empty()) file = path;
  const std::string ini = std::filesystem::path(file).replace_extension(".ini").string();
  // Through the one reader: a side file that is a named pipe, a folder or a
  // device is never waited on, and is said; a scene without one keeps the
  // views as they are.
  if (const int err = platform::userfile::check(ini)) {
    if (platform::userfile::is_absent(err)) return;
    const std::string line = "场景附属文件读取失败: " + ini + ", " + platform::userfile::reason(err) + "!";
    if (core && core->log) core->log->add_log(log_warning, line.c_str());
    return;
  }
  for (int i = 0; i < CLayout::kViews; ++i) {
    const std::string sec = "view" + std::to_string(i);
    const int position = inifile::get_int_setting(ini, sec, "position", -1);
    if (position < CAMPOS_PERSPECTIVE || position > CAMPOS_OBLIQUE) continue;
    CVport* v = layout.get(i);
    ICamObj* own = v->get_own_cam_obj();
    CCamera c = own->cam;
    const VEC none(0.0f, 0.0f, 0.0f);
    const VEC eye = inifile::get_vec_setting2(ini, sec, "eye", &none);
    const VEC target = inifile::get_vec_setting2(ini, sec, "target", &none);
    const VEC up = inifile::get_vec_setting2(ini, sec, "up", &none);
    const float fov = inifile::get_float_setting(ini, sec, "fov", 90.0f);
    const float nearp = inifile::get_float_setting(ini, sec, "near", 1.0f);
    const float farp = inifile::get_float_setting(ini, sec, "far", 100000.0f);
    const float width = inifile::get_float_setting(ini, sec, "ortho_width", 10.0f);
    const float speed = inifile::get_float_setting(ini, sec, "speed", own->speed);
    // Settings that would give no usable camera are left out.
    const float vals[] = {fov, nearp, farp, width, speed};
    if (!is_finite(eye) || !is_finite(target) || !is_finite(up) || !lf3dio::is_finite(vals, 5) ||
        (target - eye).lensq() <= 0.0f || up.lensq() <= 0.0f || !(nearp > 0.0f) || !(farp > nearp) ||
        !(fov > 0.0f && fov < 180.0f) || !(width > 0.0f) || !(speed > 0.0f))
      continue;
    c.set_view_params(eye, target, up);
    c.set_proj_params(fov, nearp, farp);
    c.set_ortho_project(inifile::get_int_setting(ini, sec, "ortho", 0) ? 1 : 0);
    c.set_ortho_proj_box_width(width);
    own->cam = c;
    own->speed = speed;
    own->set_cam_position(position);
    const int cam_index = inifile::get_int_setting(ini, sec, "cam_index", -1);
    v->set_cam_obj(cam_index >= 0 && cam_index < static_cast<int>(cam_scene.cams.size())
                       ? cam_scene.cams[static_cast<std::size_t>(cam_index)].get()
                       : nullptr);
  }
  const int active = inifile::get_int_setting(ini, "lfd_scene", "active_view", -1);
  if (CVport* v = layout.get(active)) {
    bool shown = shown_views.empty();
    for (CVport* s : shown_views) shown = shown || s == v;
    if (shown) set_active_view(v);
  }
}

// ---------------------------------------------------------------- import

int CBaseWorld::import_objs(const std::string& path, int with_cameras, int select_new) {
  SceneSet set(this);
  std::string reason;
  if (!read_scene_file(path, set, reason)) {
    m_read_failure = "导入物体失败: " + path + ", " + reason + "!";
    if (core) core->log->add_log(log_error, m_read_failure.c_str());
    return 0;
  }
  m_read_failure.clear();
  if (!with_cameras) set.cam_scene.cams.clear();

  // Identifiers already in use in this scene, and the new ones of clashes.
  std::unordered_set<CGuid, CGuidHash> used;
  vis_list all;
  get_all_vis_items(all, 0, 0);
  for (IVisItem* i : all) used.insert(i->get_id());
  for (const auto& g : groups) used.insert(g->get_id());
  std::unordered_map<CGuid, CGuid, CGuidHash> remap;
  auto fresh = [&](ILfItem* item) {
    if (used.insert(item->get_id()).second) return;
    CGuid g;
    do g.regen();
    while (used.count(g));
    used.insert(g);
    remap[item->get_id()] = g;
    item->set_id(g);
  };
  for (auto& m : set.model_scene.models) fresh(m);
  for (auto& c : set.cam_scene.cams) fresh(c);
  for (auto& g : set.groups) fresh(g);

  // Musics: one of the same file is shared, a new one gets a free identifier.
  std::unordered_map<CGuid, CGuid, CGuidHash> music_map;
  std::vector<CMyComPtr<IMusic>> new_musics;
  for (auto& m : set.music_man.musics) {
    if (IMusic* same = music_man.find_music_from_file(m->get_sound_file())) {
      music_map[m->get_id()] = same->get_id();
      continue;
    }
    if (music_man.find_music_from_id(m->get_id())) {
      const CGuid old = m->get_id();
      m->set_id(CGuid::s_gen_new());
      music_map[old] = m->get_id();
    }
    new_musics.push_back(m);
  }

  auto map_id = [&](CGuid& g) {
    auto it = remap.find(g);
    if (it != remap.end()) g = it->second;
  };
  for (auto& m : set.model_scene.models) {
    for (CGuid& g : m->trigger_objs) map_id(g);
    for (IBaseEvent* e : m->get_events()) {
      if (!e) continue;
      if (e->event_type == EVT_PLAY_MUSIC || e->event_type == EVT_STOP_MUSIC) {
        auto it = music_map.find(e->target);
        if (it != music_map.end()) e->target = it->second;
      } else {
        map_id(e->target);
      }
    }
  }
  std::vector<CMyComPtr<IGroupItem>> new_groups;
  for (auto& g : set.groups) {
    std::vector<CGuid> members = g->get_members();
    for (CGuid& id : members) map_id(id);
    auto ng = IGroupItem::create_group(this, g->get_name(), members);
    ng->set_id(g->get_id());
    new_groups.push_back(ng);
  }

  vis_list made;
  for (auto& m : set.model_scene.models) {
    model_scene.models.push_back(m);
    made.push_back(m);
  }
  for (auto& c : set.cam_scene.cams) {
    cam_scene.cams.push_back(c);
    made.push_back(c);
  }
  for (auto& g : new_groups) groups.push_back(g);
  for (auto& m : new_musics) music_man.musics.push_back(m);
  for (auto& f : set.config_scene.funcs)
    if (!config_scene.find_function(f->get_name())) config_scene.funcs.push_back(f);

  set_modified();
  if (select_new) selection.set_by_list(made, 1);
  if (!made.empty()) on_sth_created(made);
  if (core) core->log->add_log(log_info, "已导入物体: ", path.c_str());
  return 1;
}
