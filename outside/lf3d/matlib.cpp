// Reading and writing material library entries (layout in README.md).
#include "outside/lf3d/matlib.h"

#include <cmath>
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

int matlib::save_mtl_to_mtl_file(IMaterial* mtl, const std::string& file, const std::string& owner) {
  namespace fs = std::filesystem;
  if (!mtl || file.empty()) return 0;
  const std::string folder = filefun::get_file_path(file);
  // The pak layer tells the user about a file it cannot make; a missing
  // folder is the caller's to report.
  if (!folder.empty() && !filefun::path_exist(folder)) return 0;

  CSaveOpt opt;
  opt.copy_textures = 1;
  // Every texture goes with the entry, loaded or not, and an entry stored
  // again replaces its own copies without asking.
  opt.only_loaded = 0;
  opt.overwrite = fo_overwrite_all;
  opt.tex_path = appinfo::get_lfd_texture_path(owner.empty() ? file : owner);
  std::error_code ec;
  fs::create_directories(opt.tex_path, ec);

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
  if (!ok) {
    fs::remove(file, ec);
    return 0;
  }
  return 1;
}

CMyComPtr<IMaterial> matlib::load_mtl_from_mtl_file(gCore* core, const std::string& file) {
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
  const CTexPathInfo tex_info(file, 1);
  gfx::Device* dev = core && core->device ? core->device->get_dev() : nullptr;
  if (!mtl->load_mtl_from_node(dev, node, &tex_info)) {
    log_refusal(core, file, "材质节点损坏");
    return nullptr;
  }
  return mtl;
}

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
