// Reading and writing material library entries (layout in README.md).
#include "outside/lf3d/matlib.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "platform/folders/folders.h"
#include "platform/folders/processfolder.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"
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

namespace {

// How a reason names a file or folder of an entry: by its own name, without
// the folders above it ("t1.material", "t1_textures/").
std::string own_name(const std::string& path) {
  std::string p = path;
  const bool folder = !p.empty() && p.back() == '/';
  while (!p.empty() && p.back() == '/') p.pop_back();
  const std::string name = filefun::get_pure_filename(p, 1);
  return folder ? name + "/" : name;
}

// Writes the material file `file`; `shown` is the entry it is written for,
// whose names the reason uses (a store writes under a stage name).
int write_mtl_file(IMaterial* mtl, const std::string& file, const std::string& shown, std::string* reason) {
  namespace fs = std::filesystem;
  const std::string name = own_name(shown);
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return 0;
  };
  if (!mtl || file.empty()) return fail("无法创建文件" + filefun::failure_note(name, EINVAL));
  const std::string folder = filefun::get_file_path(file);
  if (!folder.empty() && !filefun::path_exist(folder))
    return fail("无法创建文件" + filefun::failure_note(name, ENOENT));

  CSaveOpt opt;
  opt.copy_textures = 1;
  // Every texture goes with the entry, loaded or not; two pictures of one
  // name from two folders get a name each (the save's placer).
  opt.only_loaded = 0;
  opt.tex_path = appinfo::get_lfd_texture_path(file);
  std::error_code ec;
  opt.placer.prepare_folder(opt.tex_path);

  CPakFile pak;
  if (!pak.create(file)) return fail("无法创建文件" + filefun::failure_note(name, pak.get_write_error()));
  CPakNode* root = pak.get_root();
  CPakNode* info = root ? root->create_dir_node(kInfoNode) : nullptr;
  bool ok = info != nullptr;
  if (ok) {
    lf3dio::put_str32(info, "LF_TYPE", kInfoType);
    lf3dio::put_int(info, "version", kMtlFileVersion);
    mtl->save_mtl_to_node(root, kMtlNode, &opt);
    ok = root->find(kMtlNode) != nullptr;
  }
  const bool written = pak.close_file() != 0;
  // An entry without one of its textures is not stored.
  if (written && ok && opt.placer.failures().empty()) return 1;
  fs::remove(file, ec);
  if (!written || !ok) {
    const int err = pak.get_write_error();
    fail("写入文件失败" + filefun::failure_note(name, err ? err : EIO));
  } else {
    fail(matlib::texture_failure_text(opt.placer.failures().front(),
                                      own_name(appinfo::get_lfd_texture_path(shown))));
  }
  opt.placer.remove_created();
  return 0;
}

}  // namespace

int matlib::save_mtl_to_mtl_file(IMaterial* mtl, const std::string& file, std::string* reason) {
  return write_mtl_file(mtl, file, file, reason);
}

std::string matlib::texture_failure_text(const CTexPlacer::Failure& f, const std::string& folder) {
  return "贴图无法保存: " + filefun::copy_failure_text(known_texture_name(f.file), folder, f.error);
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

// True for the name of a part of a store in progress (below).
bool looks_like_stage(const std::string& path);

}  // namespace

int matlib::preview_written(const std::function<int()>& write) {
  platform::imageio::clear_last_write_error();
  if (write()) return 1;
  const int err = platform::imageio::last_write_error();
  return -(err ? err : EIO);
}

int matlib::rename_mtl_file(const std::string& file, const std::string& target, std::string* reason) {
  // The reason names a part of the entry by its own name ("t1_textures/").
  auto say = [reason](const std::string& part, bool folder, int err) {
    if (reason) *reason = "无法重命名" + filefun::failure_note(own_name(part) + (folder ? "/" : ""), err ? err : EIO);
    return 0;
  };
  const EntryParts from = find_entry_parts(file);
  if (from.material.empty()) return say(file, false, ENOENT);
  // A name that looks like a store's own would be cleared away as one.
  if (target.empty() || looks_like_stage(target)) return say(from.material, false, EINVAL);
  const std::string base = filefun::get_rename_ext_file(target, "");
  struct Move {
    std::string from, to;
    bool folder;
  };
  const Move moves[] = {
      {from.material, target, false}, {from.preview, base + ".jpg", false}, {from.textures, base + "_textures", true}};
  for (const Move& m : moves)
    if (!m.from.empty() && exists_no_follow(m.to)) return say(m.to, m.folder, EEXIST);
  // A part that cannot take its name leaves the entry whole under its old one.
  std::vector<std::pair<std::string, std::string>> renames;
  for (const Move& m : moves) renames.emplace_back(m.from, m.to);
  int err = 0;
  const int failed = filefun::rename_all_or_none(renames, err);
  if (failed >= 0) return say(moves[failed].from, moves[failed].folder, err);
  return 1;
}

// ---- storing an entry in place of another ----
//
// A store builds the new entry beside the old one under a stage name
// "~mtl-<pid>-<n>": "<stage>.material", "<stage>_textures/" and
// "<stage>.jpg". Once they are complete (and on the disk), the record
// "<stage>.store" names the entry's three parts; from then on the store is
// finished, by this process or, when it is cut short, by the next
// recovery of the folder:
//   1. the old texture folder is moved aside to "<stage>_old_textures/";
//   2. "<stage>_textures/" takes the entry's texture folder name;
//   3. "<stage>.jpg" replaces the entry's preview (the old one kept as the
//      link "<stage>_old_preview" until the end, to undo a failure);
//   4. "<stage>.material" replaces the entry's material file;
//   5. what was moved aside goes, then the record.
// Recovery looks only at the stage: a stage without a record is removed
// (the entry is still the old one), a stage with one is driven through the
// steps that remain. Every store and recovery in a folder holds a lock on
// the folder, so a stage met under the lock belongs to no running store.

namespace {

constexpr char kStagePrefix[] = "~mtl-";
constexpr char kStageMaterial[] = ".material";
constexpr char kStageTextures[] = "_textures";
constexpr char kStagePreview[] = ".jpg";
constexpr char kOldTextures[] = "_old_textures";
constexpr char kOldPreview[] = "_old_preview";
constexpr char kRecord[] = ".store";
constexpr char kRecordNew[] = ".store-new";
const char* const kStageParts[] = {kStageMaterial, kStageTextures, kStagePreview, kOldTextures,
                                   kOldPreview,    kRecord,        kRecordNew};
constexpr char kRecordHead[] = "LfMtlStore 1";
constexpr char kRecordEnd[] = "end";

matlib::StoreFaultHook& store_hook() {
  static matlib::StoreFaultHook hook;
  return hook;
}

bool store_step_fails(matlib::StoreStep step) {
  const matlib::StoreFaultHook& hook = store_hook();
  return hook && hook(step) != 0;
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits a name of a stage part ("~mtl-<pid>-<n><part>") into its stage and
// part; false for any other name.
bool parse_stage_name(const std::string& name, std::string& stage, std::string& part, long& pid) {
  const std::size_t prefix = sizeof(kStagePrefix) - 1;
  if (name.compare(0, prefix, kStagePrefix) != 0) return false;
  const std::size_t dash = name.find('-', prefix);
  if (dash == std::string::npos) return false;
  std::size_t end = dash + 1;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  const std::string pid_text = name.substr(prefix, dash - prefix);
  if (!all_digits(pid_text) || pid_text.size() > 9 || end == dash + 1) return false;
  part = name.substr(end);
  bool known = false;
  for (const char* p : kStageParts) known |= part == p;
  if (!known) return false;
  stage = name.substr(0, end);
  pid = std::stol(pid_text);
  return true;
}

bool looks_like_stage(const std::string& path) {
  std::string stage, part;
  long pid = 0;
  return parse_stage_name(filefun::get_pure_filename(path, 1), stage, part, pid);
}

// A name in `folder` (no extension) of which no stage part exists.
std::string free_temp_base(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    const std::string base =
        folder + kStagePrefix + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(counter++);
    bool taken = false;
    for (const char* part : kStageParts)
      if (exists_no_follow(base + part)) taken = true;
    if (!taken) return base;
  }
}

void drop(const std::string& path) {
  if (exists_no_follow(path)) filefun::delete_file_or_dir(path, 0);
}

// Renames; false (with the errno in *err when given) when it failed.
bool move(const std::string& from, const std::string& to, int* err = nullptr) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec && err) *err = ec.value();
  return !ec;
}

// Puts a file or folder on the disk (a link is not followed).
void sync_path(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void sync_tree(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    sync_path(it->path().string());
  sync_path(folder);
}

std::string folder_or_here(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

// The names of an entry's three parts in its folder, as a store writes them.
struct StoreRecord {
  std::string material, textures, preview;
};

bool leaf_sound(const std::string& leaf) {
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  for (char c : leaf)
    if (c == '/' || c == '\n' || c == '\0') return false;
  return !looks_like_stage(leaf);
}

bool record_sound(const StoreRecord& r) {
  return leaf_sound(r.material) && leaf_sound(r.textures) && leaf_sound(r.preview);
}

// Written under a name of its own first: a record is there whole or not at
// all. 0, or the errno of the step that failed.
int write_record(const std::string& folder, const std::string& stage, const StoreRecord& r) {
  const std::string fresh = stage + kRecordNew;
  const std::string text = std::string(kRecordHead) + '\n' + r.material + '\n' + r.textures + '\n' + r.preview + '\n' +
                           kRecordEnd + '\n';
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = filefun::write_all(fd, text.data(), text.size());
  if (::close(fd) != 0 && !err) err = errno;
  if (!err) {
    sync_path(fresh);
    move(fresh, stage + kRecord, &err);
  }
  if (err) {
    drop(fresh);
    return err;
  }
  sync_path(folder_or_here(folder));
  return 0;
}

bool read_record(const std::string& file, StoreRecord& r) {
  std::ifstream in(file, std::ios::binary);
  std::string lines[5];
  for (std::string& line : lines)
    if (!std::getline(in, line)) return false;
  std::string extra;
  if (std::getline(in, extra) || lines[0] != kRecordHead || lines[4] != kRecordEnd) return false;
  r = StoreRecord{lines[1], lines[2], lines[3]};
  return record_sound(r);
}

// The lock every store and recovery in a folder holds (on the folder
// itself; the lock goes with the process however it ends).
class FolderLock {
 public:
  enum State { held, busy, no_locks };

  // With `wait` another holder is waited for a while (a store takes a
  // moment); without it a held lock answers busy at once.
  FolderLock(const std::string& folder, bool wait) {
    m_fd = ::open(folder_or_here(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    for (int tries = 0;; ++tries) {
      if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = held;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;
      m_state = busy;
      if (!wait || tries >= 500) return;
      const struct timespec pause = {0, 10 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ~FolderLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return m_state; }

 private:
  int m_fd = -1;
  State m_state = no_locks;
};

// Without locks a stage is left to its process while that one runs.
bool process_running(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Drives a stage with a record through the steps that remain. False when a
// step cannot be done (the stage stays for a later try).
bool finish_store(const std::string& folder, const std::string& stage, const StoreRecord& r) {
  const std::string s = folder + stage;
  const std::string material = folder + r.material, textures = folder + r.textures, preview = folder + r.preview;
  if (exists_no_follow(s + kStageMaterial)) {
    if (exists_no_follow(s + kStageTextures)) {
      if (exists_no_follow(textures)) {
        if (exists_no_follow(s + kOldTextures) || !move(textures, s + kOldTextures)) return false;
      }
      if (!move(s + kStageTextures, textures)) return false;
    }
    if (exists_no_follow(s + kStagePreview) && !move(s + kStagePreview, preview)) return false;
    if (!move(s + kStageMaterial, material)) return false;
    sync_path(folder_or_here(folder));
  }
  // The entry is the new one: the rest of the stage goes, the record last.
  bool left = false;
  for (const char* part : kStageParts) {
    if (std::strcmp(part, kRecord) == 0) continue;
    drop(s + part);
    left |= exists_no_follow(s + part);
  }
  if (!left) drop(s + kRecord);
  return true;
}

// Puts right the stages of `folder` that no store is working on (all of
// them under the lock; without locks those of processes that ended).
int recover_stages(const std::string& folder, bool locked) {
  struct Stage {
    bool record = false;
    std::vector<std::string> parts;
  };
  std::map<std::string, Stage> stages;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_or_here(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string stage, part;
    long pid = 0;
    if (!parse_stage_name(it->path().filename().string(), stage, part, pid)) continue;
    if (!locked && process_running(pid)) continue;
    Stage& st = stages[stage];
    st.record |= part == kRecord;
    st.parts.push_back(part);
  }
  int fixed = 0;
  for (const auto& [stage, st] : stages) {
    if (st.record) {
      StoreRecord r;
      // A record that cannot be read is left alone: what it names is unknown.
      if (read_record(folder + stage + kRecord, r) && finish_store(folder, stage, r)) ++fixed;
      continue;
    }
    // Cut short before the new entry was complete: the entry is the old
    // one. An old texture folder without a record is not a stage of ours
    // to judge (an entry's only pictures may be in it): it stays.
    bool dropped = false;
    for (const std::string& part : st.parts) {
      if (part == kOldTextures) continue;
      drop(folder + stage + part);
      dropped = true;
    }
    if (dropped) ++fixed;
  }
  return fixed;
}

}  // namespace

void matlib::set_store_fault_hook(StoreFaultHook hook) { store_hook() = std::move(hook); }

int matlib::recover_interrupted_stores(const std::string& folder) {
  if (folder.empty() || !filefun::path_exist(folder)) return 0;
  FolderLock lock(folder, false);
  if (lock.state() == FolderLock::busy) return 0;
  return recover_stages(folder, lock.state() == FolderLock::held);
}

int matlib::store_mtl_entry(IMaterial* mtl, const std::string& file, const PreviewWriter& preview,
                            std::string* reason) {
  // The reason names the entry's own files, never a stage's.
  auto say = [reason](const std::string& what, const std::string& path, int err) {
    if (reason) *reason = what + filefun::failure_note(own_name(path), err ? err : EIO);
    return 0;
  };
  if (!mtl || file.empty()) return say("无法创建文件", file, EINVAL);
  const std::string folder = filefun::get_file_path(file);
  if (!folder.empty() && !filefun::path_exist(folder)) return say("无法创建文件", file, ENOENT);
  FolderLock lock(folder, true);
  if (lock.state() == FolderLock::busy) return say("材质库正被另一个程序写入", folder, EWOULDBLOCK);
  // An earlier store of this entry cut short is settled first.
  recover_stages(folder, lock.state() == FolderLock::held);

  const EntryParts old = find_entry_parts(file);
  const std::string target = old.material.empty() ? file : old.material;
  const std::string base = filefun::get_rename_ext_file(target, "");
  const std::string tex_target = old.textures.empty() ? base + "_textures" : old.textures;
  const std::string jpg_target = old.preview.empty() ? base + ".jpg" : old.preview;
  const StoreRecord record{filefun::get_pure_filename(target, 1), filefun::get_pure_filename(tex_target, 1),
                           filefun::get_pure_filename(jpg_target, 1)};
  // A name the record cannot hold, or one recovery would take for a stage.
  if (!record_sound(record)) return say("无法创建文件", target, EINVAL);

  const std::string stage = free_temp_base(folder);
  const std::string stage_name = filefun::get_pure_filename(stage, 1);
  const std::string stage_file = stage + kStageMaterial;
  const std::string stage_tex = stage + kStageTextures;
  const std::string stage_jpg = stage + kStagePreview;
  const std::string backup_tex = stage + kOldTextures;
  const std::string backup_jpg = stage + kOldPreview;
  const std::string tex_shown = tex_target + "/";
  bool committed = false, old_moved = false, new_moved = false, had_preview = false, preview_moved = false;
  auto give_up = [&]() {
    // Each step undone, the last first; while any is not, the record stays
    // and the next recovery finishes the store instead.
    bool undone = true;
    if (preview_moved) {
      undone = move(jpg_target, stage_jpg);
      if (undone && had_preview) undone = move(backup_jpg, jpg_target);
    }
    if (undone && new_moved) undone = move(tex_target, stage_tex);
    if (undone && old_moved) undone = move(backup_tex, tex_target);
    if (!undone) return 0;
    if (committed) {
      drop(stage + kRecord);
      sync_path(folder_or_here(folder));
    }
    for (const char* part : kStageParts) drop(stage + part);
    return 0;
  };
  auto fail = [&](const std::string& what, const std::string& path, int err) {
    say(what, path, err);
    return give_up();
  };

  // The new entry, whole, under the stage name.
  if (!write_mtl_file(mtl, stage_file, target, reason)) return give_up();
  std::error_code ec;
  std::filesystem::create_directory(stage_tex, ec);
  if (!filefun::path_exist(stage_tex)) return fail("无法创建贴图目录", tex_shown, ec ? ec.value() : ENOTDIR);
  bool has_preview = false;
  if (preview) {
    const int drawn = preview(stage_jpg);
    // A preview that could not be written fails the store, as a texture does.
    if (drawn < 0) return fail("预览图无法保存", jpg_target, -drawn);
    has_preview = drawn > 0 && filefun::file_exist(stage_jpg);
    if (!has_preview) drop(stage_jpg);
  }
  sync_tree(stage_tex);
  sync_path(stage_file);
  if (has_preview) sync_path(stage_jpg);
  if (store_step_fails(StoreStep::textures_copied)) return fail("写入文件失败", target, EIO);

  if (const int err = write_record(folder, stage, record)) return fail("写入文件失败", target, err);
  committed = true;
  if (store_step_fails(StoreStep::committed)) return fail("写入文件失败", target, EIO);

  // The swap, each step undone when a later one fails.
  int err = 0;
  if (exists_no_follow(tex_target)) {
    if (!move(tex_target, backup_tex, &err)) return fail("无法替换", tex_shown, err);
    old_moved = true;
  }
  if (store_step_fails(StoreStep::old_folder_aside)) return fail("无法替换", tex_shown, EIO);
  if (!move(stage_tex, tex_target, &err)) return fail("无法替换", tex_shown, err);
  new_moved = true;
  if (store_step_fails(StoreStep::folder_swapped)) return fail("无法替换", tex_shown, EIO);
  if (has_preview) {
    if (exists_no_follow(jpg_target)) {
      // The old preview stays in place until the new one replaces it.
      if (::link(jpg_target.c_str(), backup_jpg.c_str()) != 0 &&
          !std::filesystem::copy_file(jpg_target, backup_jpg, ec))
        return fail("无法替换", jpg_target, ec.value());
      had_preview = true;
    }
    if (!move(stage_jpg, jpg_target, &err)) return fail("无法替换", jpg_target, err);
    preview_moved = true;
  }
  if (store_step_fails(StoreStep::preview_swapped)) return fail("无法替换", jpg_target, EIO);
  if (!move(stage_file, target, &err)) return fail("无法替换", target, err);
  sync_path(folder_or_here(folder));
  // The entry is the new one from here on, whatever the hook answers.
  store_step_fails(StoreStep::material_swapped);

  finish_store(folder, stage_name, record);
  return 1;
}

int matlib::remove_mtl_file(const std::string& file, std::string* reason) {
  const EntryParts p = find_entry_parts(file);
  if (p.material.empty() && p.preview.empty() && p.textures.empty()) return 1;
  auto say = [reason](const std::string& what, const std::string& path, int err) {
    if (reason) *reason = what + filefun::failure_note(own_name(path), err ? err : EIO);
    return 0;
  };
  const std::string folder = filefun::get_file_path(file);
  FolderLock lock(folder, true);
  if (lock.state() == FolderLock::busy) return say("材质库正被另一个程序写入", folder, EWOULDBLOCK);
  // Every part moves aside first: a part that cannot go leaves the entry
  // whole. Parts moved aside are a stage without a record, which recovery
  // clears should this process end before they are removed.
  const std::string stage = free_temp_base(folder);
  const struct {
    std::string from, aside;
    bool folder;
  } parts[] = {{p.preview, stage + kStagePreview, false},
               {p.material, stage + kStageMaterial, false},
               {p.textures, stage + kStageTextures, true}};
  std::vector<std::pair<std::string, std::string>> moves;
  for (const auto& part : parts) moves.emplace_back(part.from, part.aside);
  int err = 0;
  const int failed = filefun::rename_all_or_none(moves, err);
  if (failed >= 0) {
    const auto& part = parts[failed];
    return say("无法删除", part.folder ? part.from + "/" : part.from, err);
  }
  sync_path(folder_or_here(folder));
  for (const auto& m : moves)
    if (!m.first.empty()) drop(m.second);
  return 1;
}

// ---- applying an entry ----

namespace {

// This process's working copies: copy folder -> the library folder it was
// copied from, both normalised and ending with '/'.
struct AppliedOrigins {
  std::mutex mutex;
  std::map<std::string, std::string> from;
};
AppliedOrigins& applied_origins() {
  static AppliedOrigins origins;
  return origins;
}

std::string as_normal_folder(const std::string& folder) {
  std::string f = std::filesystem::path(filefun::normalize_path(folder)).lexically_normal().generic_string();
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

// Forgets the working copies in the folder (and below it).
void forget_applied_copies(const std::string& folder) {
  const std::string f = as_normal_folder(folder);
  if (f.empty()) return;
  AppliedOrigins& o = applied_origins();
  std::lock_guard<std::mutex> lock(o.mutex);
  for (auto it = o.from.begin(); it != o.from.end();)
    it = it->first.compare(0, f.size(), f) == 0 ? o.from.erase(it) : std::next(it);
}

}  // namespace

std::string matlib::applied_copies_root(const std::string& kind) {
  const std::string work = platform::folders::private_work_folder();
  if (work.empty()) return {};
  const std::string root = work + kind + "/";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return filefun::path_exist(root) ? root : std::string();
}

void matlib::remove_applied_copies(const std::string& kind) {
  const std::string root = applied_copies_root(kind);
  if (root.empty()) return;
  forget_applied_copies(root);
  platform::folders::remove_process_folder(root);
}

std::string matlib::make_applied_copy(const std::string& kind, const std::string& prefix, const std::string& from,
                                      int* err) {
  if (err) *err = 0;
  const std::string root = applied_copies_root(kind);
  // This process's copies sit together, so that they can go when it ends.
  const std::string copy = root.empty() ? std::string() : platform::folders::new_folder_in_process_folder(root, prefix);
  if (copy.empty()) return {};
  // The fresh folder's name is taken by the whole copy, made beside it: a
  // copy cut short (a full disk) must never be read as the entry's textures.
  const std::string bare = copy.substr(0, copy.size() - 1);
  std::error_code ec;
  if (::rmdir(bare.c_str()) != 0) ec = platform::userfile::error_code(errno);
  if (!ec) filefun::copy_tree_as_new(from, bare, bare + "-part", ec);
  if (ec) {
    if (err) *err = ec.value();
    drop(copy);
    return {};
  }
  AppliedOrigins& o = applied_origins();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.from[as_normal_folder(copy)] = as_normal_folder(from);
  return copy;
}

void matlib::drop_applied_copy(const std::string& copy) {
  forget_applied_copies(copy);
  drop(copy);
}

std::string matlib::known_texture_name(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(filefun::normalize_path(file), ec);
  const std::string f = (ec ? std::filesystem::path(file) : abs).lexically_normal().generic_string();
  AppliedOrigins& o = applied_origins();
  std::lock_guard<std::mutex> lock(o.mutex);
  // The copy folder at or before f in order is the only one f can lie in
  // (copies are never nested).
  auto it = o.from.upper_bound(f);
  if (it == o.from.begin()) return file;
  --it;
  if (f.size() <= it->first.size() || f.compare(0, it->first.size(), it->first) != 0) return file;
  return it->second + f.substr(it->first.size());
}

void matlib::remove_abandoned_applied_copies(const std::string& kind, const std::string& loose_prefix) {
  const std::string root = applied_copies_root(kind);
  if (root.empty()) return;
  platform::folders::remove_abandoned_process_folders(root);
  // Before each process kept a folder of its own, the copies lay right
  // under the root as "<loose_prefix>XXXXXX/".
  std::error_code ec;
  std::vector<std::filesystem::path> loose;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code link_ec;
    if (name.size() == loose_prefix.size() + 6 && name.compare(0, loose_prefix.size(), loose_prefix) == 0 &&
        !it->is_symlink(link_ec) && !link_ec)
      loose.push_back(it->path());
  }
  for (const std::filesystem::path& path : loose) std::filesystem::remove_all(path, ec);  // never follows a link
}

std::string matlib::applied_textures_root() { return applied_copies_root(kAppliedMaterials); }
void matlib::remove_applied_copies() { remove_applied_copies(kAppliedMaterials); }
void matlib::remove_abandoned_applied_copies() { remove_abandoned_applied_copies(kAppliedMaterials, "entry-"); }

std::string matlib::applied_copy_or_say(const std::string& kind, const std::string& prefix, const std::string& from,
                                        const std::string& entry, const std::string& what, CBaseLog* log,
                                        QWidget* owner) {
  int err = 0;
  const std::string copy = make_applied_copy(kind, prefix, from, &err);
  if (!copy.empty()) return copy;
  // The copy goes into the editor's own folder in the temporary folder:
  // the user knows the temporary folder. Where the working folder itself
  // could not be had, the system's reason is found by trying the
  // textures' size there.
  const std::string temp = platform::folders::without_slash(platform::folders::temp_folder());
  std::string why =
      err ? filefun::error_text(err) : platform::folders::write_failure_reason(temp, filefun::tree_bytes(from));
  if (why.empty()) why = platform::userfile::error_text(EIO);
  const std::string head = entry + ", " + what + "未应用:";
  const std::string reason = "无法复制" + what + "贴图到临时文件夹 " + temp + ": " + why;
  if (log) log->add_log(log_error, head.c_str(), " ", reason.c_str());
  platform::ui::message_box(head + "\n" + reason, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Error, owner);
  return {};
}

CMyComPtr<IMaterial> matlib::load_mtl_for_apply(gCore* core, const std::string& file) {
  const EntryParts parts = find_entry_parts(file);
  const std::string material = parts.material.empty() ? file : parts.material;
  // Without a texture folder the entry names no texture of its own.
  if (parts.textures.empty()) return load_mtl_from_mtl_file(core, material);
  const std::string copy =
      applied_copy_or_say(kAppliedMaterials, "entry-", parts.textures, material, "材质", core ? core->log : nullptr);
  if (copy.empty()) return nullptr;
  CMyComPtr<IMaterial> mtl = load_mtl(core, material, CTexPathInfo(copy, 0));
  if (!mtl) drop_applied_copy(copy);
  return mtl;
}
