// Reading and writing material library entries (layout in README.md).
#include "outside/lf3d/matlib.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "platform/folders/folders.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"

namespace {

const char kInfoNode[] = "mtl_info";
const char kInfoType[] = "LfMtlFile";
const char kMtlNode[] = "material";
constexpr int kMtlFileVersion = 1;

// The keys lfcore's material reader looks at, with their node types. The
// reader asks the pak layer for each value by the type it expects, and a
// mismatch there is told to the user in a message box: a file whose keys
// have other types is refused here first, with the reason logged.
struct KeySpec {
  const char* key;
  int type;
  const KeySpec* children;  // for NODE_DIR: the keys inside; ended by a null key
};

const KeySpec kColorAdjKeys[] = {
    {"LF_TYPE", NODE_STR32, nullptr}, {"gamma", NODE_FLOAT4, nullptr},    {"scale", NODE_FLOAT4, nullptr},
    {"brightness", NODE_FLOAT4, nullptr}, {"contrast", NODE_FLOAT4, nullptr}, {"gamma_coe", NODE_FLOAT, nullptr},
    {nullptr, 0, nullptr},
};

const KeySpec kCreateOptKeys[] = {
    {"LF_TYPE", NODE_STR32, nullptr},
    {"tex_type", NODE_INT, nullptr},
    {"user_fmt", NODE_INT, nullptr},
    {"size", NODE_CSIZE, nullptr},
    {"mipcount", NODE_INT, nullptr},
    {"auto_size_factor", NODE_INT, nullptr},
    {"use_max_clamp", NODE_INT, nullptr},
    {"use_min_clamp", NODE_INT, nullptr},
    {"max_clamp_value", NODE_INT, nullptr},
    {"min_clamp_value", NODE_INT, nullptr},
    {"enable_col_adj", NODE_INT, nullptr},
    {"color_adj_data", NODE_DIR, kColorAdjKeys},
    {nullptr, 0, nullptr},
};

const KeySpec kAtxParsKeys[] = {
    {"random_flag", NODE_INT, nullptr},
    {nullptr, 0, nullptr},
};

const KeySpec kTextureKeys[] = {
    {"LF_TYPE", NODE_STR32, nullptr},
    {"FILENAME", NODE_FILENAME, nullptr},
    {"ENABLE", NODE_INT, nullptr},
    {"MAP_CHANNEL", NODE_INT, nullptr},
    {"MAP_CHANNEL_IN_RENDER", NODE_INT, nullptr},
    {"TEX_STAGE_IN_RENDER", NODE_INT, nullptr},
    {"FILTER_TYPE", NODE_INT, nullptr},
    {"Create_Opt", NODE_DIR, kCreateOptKeys},
    {"atx_pars", NODE_DIR, kAtxParsKeys},
    {nullptr, 0, nullptr},
};

const KeySpec kMaterialKeys[] = {
    {"LF_TYPE", NODE_STR32, nullptr},
    {"MAX_TYPE", NODE_STR32, nullptr},
    {"VERSION", NODE_INT, nullptr},
    {"CATEGORY", NODE_INT, nullptr},
    {"TWO_SIDED", NODE_INT, nullptr},
    {"FILL_MODE", NODE_INT, nullptr},
    {"USE_LIGHT", NODE_INT, nullptr},
    {"COLOR_AMB", NODE_D3DXCOLOR, nullptr},
    {"COLOR_DIF", NODE_D3DXCOLOR, nullptr},
    {"COLOR_SPE", NODE_D3DXCOLOR, nullptr},
    {"COLOR_EMI", NODE_D3DXCOLOR, nullptr},
    {"COLOR_SPE_POWER", NODE_FLOAT, nullptr},
    {"SYNC_AMB_DIF", NODE_INT, nullptr},
    {"ENABLE_TRANSP", NODE_INT, nullptr},
    {"TRANS_FACTOR", NODE_INT, nullptr},
    {"TRANSP_TYPE", NODE_INT, nullptr},
    {"ALPHA_REF", NODE_INT, nullptr},
    {"SRC_BLD", NODE_INT, nullptr},
    {"DST_BLD", NODE_INT, nullptr},
    {"ZWRITE", NODE_INT, nullptr},
    {"TRANSP_PRIORITY", NODE_INT, nullptr},
    {"LIGHTMAP_OP", NODE_INT, nullptr},
    {"LIGHTMAP_ALPHA", NODE_INT, nullptr},
    {"ENV_OP", NODE_INT, nullptr},
    {"ENV_ALPHA", NODE_INT, nullptr},
    {"BUMP_FACTOR", NODE_INT, nullptr},
    {"TEX_DIFFUSE", NODE_DIR, kTextureKeys},
    {"TEX_LIGHTMAP", NODE_DIR, kTextureKeys},
    {"TEX_ENVMAP", NODE_DIR, kTextureKeys},
    {"TEX_BUMPMAP", NODE_DIR, kTextureKeys},
    {nullptr, 0, nullptr},
};

// Floats of the value that must be finite (a colour or power that is not a
// number would spread through every lighting computation).
int float_count(int type) {
  switch (type) {
    case NODE_FLOAT:
      return 1;
    case NODE_D3DXCOLOR:
    case NODE_FLOAT4:
      return 4;
    default:
      return 0;
  }
}

// True when every key of `dir` that the reader looks at has its type (and
// finite floats); `where` names the first damaged key.
bool keys_sound(CPakNode* dir, const KeySpec* keys, std::string& where) {
  for (const KeySpec* s = keys; s->key; ++s) {
    CPakNode* n = dir->find(s->key);
    if (!n) continue;
    if (n->get_node_type() != s->type) {
      where = s->key;
      return false;
    }
    if (s->children && !keys_sound(n, s->children, where)) {
      where = std::string(s->key) + "/" + where;
      return false;
    }
    if (const int count = float_count(s->type)) {
      float f[4] = {};
      if (!n->get_data(s->type, f) || !lf3dio::is_finite(f, count)) {
        where = s->key;
        return false;
      }
    }
  }
  return true;
}

bool is_typed_dir(CPakNode* node, const char* type) {
  if (!node || node->get_node_type() != NODE_DIR) return false;
  CPakNode* t = node->find("LF_TYPE");
  return t && t->get_node_type() == NODE_STR32 && node->is_type("LF_TYPE", type);
}

void log_refusal(gCore* core, const std::string& file, const std::string& reason) {
  if (core && core->log) core->log->add_log(log_error, "材质文件打开失败: ", file.c_str(), (", " + reason + "!").c_str());
}

}  // namespace

int matlib::save_mtl_to_mtl_file(IMaterial* mtl, const std::string& file) {
  namespace fs = std::filesystem;
  if (!mtl || file.empty()) return 0;
  const std::string folder = filefun::get_file_path(file);
  // The pak layer tells the user about a file it cannot make; a missing
  // folder is the caller's to report.
  if (!folder.empty() && !filefun::path_exist(folder)) return 0;

  CSaveOpt opt;
  opt.copy_textures = 1;
  // Every texture goes with the entry, loaded or not; two pictures of one
  // name from two folders get a name each (the save's placer).
  opt.only_loaded = 0;
  opt.tex_path = appinfo::get_lfd_texture_path(file);
  std::error_code ec;
  opt.placer.prepare_folder(opt.tex_path);

  CPakFile pak;
  if (!pak.create(file)) return 0;
  CPakNode* root = pak.get_root();
  CPakNode* info = root ? root->create_dir_node(kInfoNode) : nullptr;
  bool ok = info != nullptr;
  if (ok) {
    lf3dio::put_str32(info, "LF_TYPE", kInfoType);
    lf3dio::put_int(info, "version", kMtlFileVersion);
    mtl->save_mtl_to_node(root, kMtlNode, &opt);
    ok = root->find(kMtlNode) != nullptr;
  }
  if (!pak.close_file()) ok = false;
  // An entry without one of its textures is not stored.
  if (!opt.placer.failures().empty()) ok = false;
  if (!ok) {
    fs::remove(file, ec);
    opt.placer.remove_created();
    return 0;
  }
  return 1;
}

namespace {

CMyComPtr<IMaterial> load_mtl(gCore* core, const std::string& file, const CTexPathInfo& tex_info);

}  // namespace

CMyComPtr<IMaterial> matlib::load_mtl_from_mtl_file(gCore* core, const std::string& file) {
  return load_mtl(core, file, CTexPathInfo(file, 1));
}

namespace {

CMyComPtr<IMaterial> load_mtl(gCore* core, const std::string& file, const CTexPathInfo& tex_info) {
  if (!filefun::file_exist(file)) {
    log_refusal(core, file, "文件不存在");
    return nullptr;
  }
  CPakFile pak;
  if (!pak.open(file, 1)) {
    log_refusal(core, file, "不是有效的 tpk 文件");
    return nullptr;
  }
  CPakNode* root = pak.get_root();
  CPakNode* info = root ? root->find(kInfoNode) : nullptr;
  if (!is_typed_dir(info, kInfoType)) {
    log_refusal(core, file, "不是材质文件");
    return nullptr;
  }
  int version = 0;
  if (!lf3dio::get_int(info, "version", version) || version < 1) {
    log_refusal(core, file, "材质文件头损坏");
    return nullptr;
  }
  if (version > kMtlFileVersion) {
    log_refusal(core, file, "材质文件版本 " + std::to_string(version) + " 太新, 无法读取");
    return nullptr;
  }
  CPakNode* node = root->find(kMtlNode);
  std::string where;
  if (!is_typed_dir(node, "LfMaterial")) {
    log_refusal(core, file, "没有材质节点");
    return nullptr;
  }
  if (!keys_sound(node, kMaterialKeys, where)) {
    log_refusal(core, file, "材质节点 \"" + where + "\" 损坏");
    return nullptr;
  }
  auto mtl = IMaterial::create_empty(core);
  gfx::Device* dev = core && core->device ? core->device->get_dev() : nullptr;
  if (!mtl->load_mtl_from_node(dev, node, &tex_info)) {
    log_refusal(core, file, "材质节点损坏");
    return nullptr;
  }
  return mtl;
}

}  // namespace

// ---- renaming and removing an entry ----

namespace {

struct EntryParts {
  std::string material, preview, textures;  // "" for a part that does not exist
};

// The entry's parts as they are spelled on the disk.
EntryParts find_entry_parts(const std::string& file) {
  EntryParts p;
  p.material = filefun::find_real_path(file);
  const std::string base = filefun::get_rename_ext_file(p.material.empty() ? file : p.material, "");
  p.preview = filefun::find_real_path(base + ".jpg");
  p.textures = filefun::find_real_path(base + "_textures");
  return p;
}

bool exists_no_follow(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

int matlib::rename_mtl_file(const std::string& file, const std::string& target) {
  const EntryParts from = find_entry_parts(file);
  if (from.material.empty() || target.empty()) return 0;
  const std::string base = filefun::get_rename_ext_file(target, "");
  const std::pair<std::string, std::string> moves[] = {
      {from.material, target}, {from.preview, base + ".jpg"}, {from.textures, base + "_textures"}};
  for (const auto& [src, dst] : moves)
    if (!src.empty() && exists_no_follow(dst)) return 0;
  std::vector<std::pair<std::string, std::string>> done;
  for (const auto& [src, dst] : moves) {
    if (src.empty()) continue;
    std::error_code ec;
    std::filesystem::rename(src, dst, ec);
    if (ec) {
      // Back to how it was: the entry stays whole under its old name.
      for (auto it = done.rbegin(); it != done.rend(); ++it) std::filesystem::rename(it->second, it->first, ec);
      return 0;
    }
    done.emplace_back(src, dst);
  }
  return 1;
}

int matlib::remove_mtl_file(const std::string& file) {
  const EntryParts p = find_entry_parts(file);
  int ok = 1;
  for (const std::string& part : {p.material, p.preview}) {
    if (part.empty()) continue;
    std::error_code ec;
    // remove() deletes a link itself, never what it points at.
    std::filesystem::remove(part, ec);
    if (ec) ok = 0;
  }
  if (!p.textures.empty() && !filefun::delete_file_or_dir(p.textures, 0)) ok = 0;
  return ok;
}

// ---- storing an entry in place of another ----

namespace {

matlib::StoreFaultHook& store_hook() {
  static matlib::StoreFaultHook hook;
  return hook;
}

bool store_step_fails(matlib::StoreStep step) {
  const matlib::StoreFaultHook& hook = store_hook();
  return hook && hook(step) != 0;
}

// A base name in `folder` (no extension) of which no part of an entry exists.
std::string free_temp_base(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    const std::string base =
        folder + "~mtl-" + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(counter++);
    bool taken = false;
    for (const char* part : {".material", "_textures", "_old_textures"})
      if (exists_no_follow(base + part)) taken = true;
    if (!taken) return base;
  }
}

void drop(const std::string& path) {
  if (exists_no_follow(path)) filefun::delete_file_or_dir(path, 0);
}

bool move(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

}  // namespace

void matlib::set_store_fault_hook(StoreFaultHook hook) { store_hook() = std::move(hook); }

int matlib::store_mtl_entry(IMaterial* mtl, const std::string& file) {
  if (!mtl || file.empty()) return 0;
  const std::string folder = filefun::get_file_path(file);
  if (!folder.empty() && !filefun::path_exist(folder)) return 0;
  const EntryParts old = find_entry_parts(file);
  const std::string target = old.material.empty() ? file : old.material;
  const std::string tex_target =
      old.textures.empty() ? filefun::get_rename_ext_file(target, "") + "_textures" : old.textures;

  // The new entry, textures and all, beside the old one under a free name.
  const std::string stage = free_temp_base(folder);
  const std::string stage_file = stage + ".material";
  const std::string stage_tex = stage + "_textures";
  const std::string backup_tex = stage + "_old_textures";
  bool old_moved = false, new_moved = false;
  auto give_up = [&]() {
    if (new_moved) move(tex_target, stage_tex);
    if (old_moved) move(backup_tex, old.textures);
    drop(stage_file);
    drop(stage_tex);
    return 0;
  };
  if (!save_mtl_to_mtl_file(mtl, stage_file) || store_step_fails(StoreStep::textures_copied)) return give_up();

  // The swap: old folder aside, new folder in, new material file over the
  // old one; each step is undone when a later one fails.
  if (!old.textures.empty()) {
    if (!move(old.textures, backup_tex)) return give_up();
    old_moved = true;
  }
  if (exists_no_follow(stage_tex)) {
    if (!move(stage_tex, tex_target)) return give_up();
    new_moved = true;
  }
  if (store_step_fails(StoreStep::folder_swapped) || !move(stage_file, target)) return give_up();
  drop(backup_tex);
  return 1;
}

// ---- applying an entry ----

std::string matlib::applied_textures_root() {
  const std::string work = platform::folders::private_work_folder();
  if (work.empty()) return {};
  const std::string root = work + "applied_materials/";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return filefun::path_exist(root) ? root : std::string();
}

CMyComPtr<IMaterial> matlib::load_mtl_for_apply(gCore* core, const std::string& file) {
  const EntryParts parts = find_entry_parts(file);
  const std::string material = parts.material.empty() ? file : parts.material;
  // Without a texture folder the entry names no texture of its own.
  if (parts.textures.empty()) return load_mtl_from_mtl_file(core, material);
  const std::string root = applied_textures_root();
  std::string copy = root + "entry-XXXXXX";
  if (root.empty() || !::mkdtemp(copy.data())) {
    log_refusal(core, material, "无法复制材质贴图");
    return nullptr;
  }
  copy += '/';
  file_overwrite_flag flag = fo_overwrite_all;
  if (!filefun::copy_folder(parts.textures, copy, flag)) {
    drop(copy);
    log_refusal(core, material, "无法复制材质贴图");
    return nullptr;
  }
  CMyComPtr<IMaterial> mtl = load_mtl(core, material, CTexPathInfo(copy, 0));
  if (!mtl) drop(copy);
  return mtl;
}
