/*
 * Builds a plain-text report on a scene's contents, its texture files and what could be trimmed.
 * gather_scene and gather_textures walk the world and turn it into plain figures; the functions
 * after them only format those figures and never touch the world or the disk. gather_textures
 * collects the files the objects name, reads headers and hashes from disk, estimates the memory of
 * files not loaded yet, then sorts everything by memory. Duplicate groups hold indices into that
 * sorted list, so the list and the groups must stay together. compose joins the three sections
 * into one string.
 */
#include "outside/lf3d/worldinfo.h"

#include <sys/stat.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/file/filefun.h"
#include "core/image/imgfun.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "platform/gfx/d3dtexture.h"
#include "platform/imageio/imageio.h"
#include "platform/userfile/userfile.h"
#include "render/material/material.h"
#include "render/texture/texfile.h"
#include "render/texture/texstrategy.h"
#include "render/texture/texture.h"

namespace io = platform::imageio;

namespace worldinfo {

namespace {

// A name from a file on one line of the text: line breaks and tabs become
// blanks, so that every item stays one line.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

// One is a power of two here; zero and negative numbers are not. 256 & 255 is 0 and passes, while
// 300 & 299 is 296 and fails.
bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

std::string num(std::int64_t n) { return std::to_string(n); }

std::string size_text(int w, int h) { return num(w) + " x " + num(h); }

// ---------------------------------------------------------------- textures

// The scene's texture files in the order its objects name them, each with
// whether an enabled handle names it.
class TextureUsers {
 public:
  // A null handle, or one with no file behind it, is ignored. The used mark is only ever set, so
  // one enabled handle is enough and later disabled handles to the same file do not clear it.
  void note(const ITexture* t) {
    CTexFile* f = t ? t->get_tex_file() : nullptr;
    if (!f) return;
    // The size is taken before the push, so it is the slot a new file is about to get. For a file
    // already known, emplace changes nothing and gives back its first slot.
    const auto [it, fresh] = m_index.emplace(f, m_files.size());
    if (fresh) {
      m_files.push_back(f);
      m_used.push_back(0);
    }
    if (t->is_enable()) m_used[it->second] = 1;
  }
  void note(const CFlare& flare) { note(flare.tex.get()); }

  const std::vector<CTexFile*>& files() const { return m_files; }
  bool used(std::size_t i) const { return m_used[i] != 0; }

 private:
  // m_files and m_used run in parallel and grow together; m_index maps a file to its slot in both.
  // The pointers are not owned, so the world must outlive this object.
  std::vector<CTexFile*> m_files;
  std::vector<char> m_used;
  std::unordered_map<CTexFile*, std::size_t> m_index;
};

// Visits model materials first, then the skybox faces, the sun with its flares, and last the UI
// panels. That order fixes the index of each file until gather_textures sorts by memory.
TextureUsers scene_textures(const CBaseWorld& w) {
  TextureUsers users;
  for (const auto& m : w.model_scene.models) {
    if (!m) continue;
    const CMyComPtr<IMesh> mesh = m->get_main_mesh();
    if (!mesh) continue;
    const CMyComPtr<IMaterial> mtl = mesh->get_mtl();
    if (!mtl) continue;
    std::list<ITexture*> textures;
    mtl->get_all_textures(textures);
    for (ITexture* t : textures) users.note(t);
  }
  if (ISkybox* sky = w.skybox_scene.get_sky_box())
    for (int face = 0; face < ISkybox::FACE_COUNT; ++face) users.note(sky->get_tex(face));
  if (ISunObj* sun = w.env_scene.get_sun_obj()) {
    users.note(sun->get_bg_sun());
    for (const CFlare& flare : sun->get_flares()) users.note(flare);
  }
  for (CUiStage* stage : w.ui_scene.get_all_stages())
    if (stage)
      for (IPanel* p : stage->get_all_panels())
        if (p) {
          users.note(p->get_tex());
          users.note(p->get_navi_tex());
        }
  return users;
}

std::string kind_text(const io::ImageInfo& info) {
  // There is no default case, so a compiler can warn when a new format is added. Unknown, or a
  // value outside the list, falls out of the switch to the question mark.
  switch (info.file_format) {
    case io::FileFormat::Bmp: return "BMP";
    case io::FileFormat::Jpeg: return "JPEG";
    case io::FileFormat::Tga: return "TGA";
    case io::FileFormat::Png: return "PNG";
    case io::FileFormat::Dds: return "DDS " + CTexStrategy::get_fmt_name(gfx::Format(info.format));
    case io::FileFormat::Unknown: break;
  }
  return "?";
}

// Sets the four header facts together; read_files copies the same four when a second name leads to
// a file already read.
void take_info(const io::ImageInfo& info, TextureFacts& t) {
  t.readable = true;
  t.width = info.width;
  t.height = info.height;
  t.kind = kind_text(info);
}

// What a file not loaded would take once built with its options and the
// load strategy in force: the size and format the build would choose and
// the bytes of its levels. Left unknown for a picture the build refuses.
void estimate_build(const CBaseWorld& w, const CTexFile& file, TextureFacts& t) {
  const CTexFileCreateOpt& opt = file.get_create_opt();
  const int type = opt.tex_type;
  // Another kind has no format in the strategy (asking for one is a fault
  // the strategy reports to the user).
  if (!(type >= TEX_TYPE_COLOR && type <= TEX_TYPE_EXTRA) && type != TEX_TYPE_USER) return;
  // The picture's own size is tested here, so the header must have been read before this is
  // called.
  if (t.width < 8 || t.height < 8) return;
  const CD3Tex::Target target = CD3Tex::target_of(w.core, opt);
  const ISize size = CD3Tex::built_size(t.width, t.height, opt, target);
  const auto tw = std::uint32_t(size.cx), th = std::uint32_t(size.cy);
  if (tw > target.max_side || th > target.max_side) return;
  const std::uint32_t full = gfx::full_chain_levels(tw, th);
  // A positive mipcount is capped at the full chain; zero or a negative count asks for the whole
  // chain.
  const std::uint32_t levels = opt.mipcount > 0 ? std::min(std::uint32_t(opt.mipcount), full) : full;
  std::int64_t bytes = 0;
  // Each level halves both sides, and the shorter one stops at 1. For 256 x 64, level 6 is 4 x 1
  // and level 7 is 2 x 1, where the plain shift of 64 would give 0.
  for (std::uint32_t l = 0; l < levels; ++l)
    bytes += gfx::level_size(target.format, std::max(1u, tw >> l), std::max(1u, th >> l));
  // The facts are written only below this point, so every early return leaves them untouched and
  // no half-filled estimate is shown.
  if (bytes <= 0) return;
  t.tex_width = size.cx;
  t.tex_height = size.cy;
  t.tex_format = target.format;
  t.memory = bytes;
}

// Either exists is true and the size, dev and ino hold, or exists is false and error says why.
struct DiskFile {
  bool exists = false;
  int error = 0;
  std::int64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

DiskFile stat_file(const std::string& path) {
  DiskFile d;
  struct stat st {};
  // stat follows symbolic links, so a link and its target report the same dev and ino and later
  // count as one file on disk.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // What is not a regular file is said as the one reader says it: a
    // folder, a named pipe or a device by the picture's name is there,
    // but cannot be read.
    d.error = platform::userfile::check(path);
    // The check runs after stat, so the file may have changed in between. Putting an error code
    // here keeps the rule that a file which does not exist always has a nonzero error.
    if (d.error == 0) d.error = ENOENT;  // gone since
    return d;
  }
  d.exists = true;
  d.size = std::int64_t(st.st_size);
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  return d;
}

// A 64-bit hash of the bytes: far faster than a cryptographic hash, and
// among files of one size two different contents meet the same value by
// chance about once in 2^64.
std::uint64_t content_hash(const std::uint8_t* p, std::size_t n) { return XXH3_64bits(p, n); }

// An inode number is unique only within its device, so both are needed to tell whether two paths
// reach the same file.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};
struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    // The multiplication binds tighter than the xor: the inode is spread over all 64 bits first,
    // then the device is mixed in. Overflow simply wraps, as the type is unsigned.
    return std::hash<std::uint64_t>()(std::uint64_t(id.ino) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(id.dev));
  }
};

// Reads the picture headers of the files and finds the groups of files with
// the same bytes. Only files whose size another file shares are candidates:
// each is read whole once (its header taken from those bytes) and hashed;
// every other file has only its header read. A file reached by two names
// (one file on disk) is read once for both.
void read_files(std::vector<TextureFacts>& facts, std::vector<std::vector<std::size_t>>& duplicates) {
  // Runs in parallel with facts: entry i describes the file of facts[i].
  std::vector<DiskFile> disk(facts.size());
  std::unordered_map<std::int64_t, std::size_t> size_count;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    disk[i] = stat_file(facts[i].path);
    facts[i].exists = disk[i].exists;
    facts[i].error = disk[i].error;
    // Counts entries, not distinct files on disk, so one file under two names gives a count of 2
    // and takes the hashing path. Missing files are not counted.
    if (disk[i].exists) ++size_count[disk[i].size];
  }

  // Candidates in file order; each size and hash keeps the group of its files.
  std::unordered_map<FileId, std::size_t, FileIdHash> read_as;  // a file on disk -> the entry that read it
  std::map<std::pair<std::int64_t, std::uint64_t>, std::size_t> group_of;  // size and hash -> index in groups
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::uint64_t> hashes(facts.size());
  std::vector<char> hashed(facts.size(), 0);
  // One buffer serves all the whole-file reads, so its memory can be reused from file to file.
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    TextureFacts& t = facts[i];
    if (!t.exists) continue;
    // Files of different sizes cannot have the same bytes. With sizes 1000, 1000 and 2048, the
    // first two are hashed and the third has only its header read.
    if (size_count[disk[i].size] < 2) {
      io::ImageInfo info;
      if (!t.animated && io::read_info_file(t.path, info)) take_info(info, t);
      continue;
    }
    // When the file on disk was met before, seen points to the earlier entry, which the loop has
    // already finished, so its results can be copied.
    const auto [seen, first] = read_as.emplace(FileId{disk[i].dev, disk[i].ino}, i);
    if (!first) {
      // One file on disk under two names: what was read for the other holds.
      const TextureFacts& other = facts[seen->second];
      t.readable = other.readable;
      t.width = other.width;
      t.height = other.height;
      t.kind = other.kind;
      hashes[i] = hashes[seen->second];
      // The flag is copied with the hash: if the first read failed, this entry is left out of the
      // groups too instead of matching on a hash of 0.
      hashed[i] = hashed[seen->second];
    } else if (io::read_whole_file(t.path, bytes)) {
      io::ImageInfo info;
      // An animated file keeps readable unset by this step but is still hashed below, so identical
      // animated files are found as well.
      if (!t.animated && io::read_info(bytes.data(), bytes.size(), info)) take_info(info, t);
      hashes[i] = content_hash(bytes.data(), bytes.size());
      hashed[i] = 1;
    }
    if (!hashed[i]) continue;
    // The key holds the size beside the hash, so files of different sizes never share a group.
    // groups.size() is the index of the group added on the next line when the key is new.
    const auto [g, fresh] = group_of.emplace(std::make_pair(disk[i].size, hashes[i]), groups.size());
    if (fresh) groups.emplace_back();
    groups[g->second].push_back(i);
  }
  // A group of one shared its size with another file but not its contents, so it is dropped.
  // Within a group the indices rise, since the loop above runs in file order.
  for (auto& g : groups)
    if (g.size() > 1) duplicates.push_back(std::move(g));
}

std::string shown_name(const std::string& path, const std::string& scene_folder) {
  // The prefix is compared byte for byte and removed only when something is left after it. With
  // folder "/p/", "/p/a.png" shows as "a.png"; a file outside the folder, or an empty folder,
  // shows the full path.
  if (!scene_folder.empty() && path.size() > scene_folder.size() && path.compare(0, scene_folder.size(), scene_folder) == 0)
    return one_line(path.substr(scene_folder.size()));
  return one_line(path);
}

// ---------------------------------------------------------------- text

// Why a texture file that is not there as a file cannot be used.
std::string absent_text(const TextureFacts& f) {
  // An error of 0 also counts as absent, so facts without a recorded reason still get a text.
  if (f.error == 0 || platform::userfile::is_absent(f.error)) return "文件不存在";
  return platform::userfile::reason(f.error);
}

// A suggestion: its heading, then its items (at most kListedItems, the
// rest counted).
void add_suggestion(std::vector<std::string>& out, const std::string& heading, const std::vector<std::string>& items) {
  // No items means no heading either; suggestion_lines relies on this to tell that there is
  // nothing to suggest.
  if (items.empty()) return;
  out.push_back(heading);
  // With a limit of 10 and 13 items, ten would be listed and the last line would count the other
  // 3.
  const std::size_t shown = std::min(items.size(), std::size_t(kListedItems));
  for (std::size_t i = 0; i < shown; ++i) out.push_back("  " + items[i]);
  if (items.size() > shown) out.push_back("  …… 另有 " + num(std::int64_t(items.size() - shown)) + " 个");
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    // The break goes before each line once there is text, so the result has no trailing break, and
    // an empty string between two others becomes a blank line.
    if (!text.empty()) text += '\n';
    text += l;
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------- figures

SceneFigures gather_scene(const CBaseWorld& w) {
  SceneFigures s;
  // Counts every slot of the list, including null ones that the loop below skips.
  s.models = int(w.model_scene.models.size());
  s.cameras = int(w.cam_scene.cams.size());
  s.functions = int(w.config_scene.funcs.size());
  s.groups = int(w.groups.size());
  s.sounds = int(w.music_man.musics.size());

  // A light record for sorting; the index leads back to the model for its name and settles ties.
  struct Row {
    std::int64_t faces, vertices;
    std::size_t index;
  };
  std::vector<Row> rows;
  const auto& models = w.model_scene.models;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (!models[i]) continue;
    const CMyComPtr<IMesh> mesh = models[i]->get_main_mesh();
    if (!mesh) continue;
    const Row r{mesh->get_face_count(), mesh->get_vertex_count(), i};
    s.faces += r.faces;
    s.vertices += r.vertices;
    // Models without faces add to the vertex total but are not ranked, so heaviest can be empty in
    // a scene that has models.
    if (r.faces > 0) rows.push_back(r);
  }
  const auto heavier = [](const Row& a, const Row& b) {
    // Equal face counts fall back to scene order. Indices are unique, so the order is total and
    // the result repeatable although std::sort is not stable.
    return a.faces != b.faces ? a.faces > b.faces : a.index < b.index;
  };
  const auto figures = [&](const Row& r) {
    return ModelFigures{one_line(models[r.index]->get_name()), r.faces, r.vertices};
  };
  std::vector<Row> many;
  for (const Row& r : rows)
    if (r.faces > kManyFaces) many.push_back(r);
  std::sort(many.begin(), many.end(), heavier);
  for (const Row& r : many) s.many_faces.push_back(figures(r));

  // Limited to the number of rows, since the middle iterator of partial_sort must stay within the
  // range. Only the first top rows are in order afterwards; the rest are in no particular order.
  const std::size_t top = std::min(rows.size(), std::size_t(kHeaviestModels));
  std::partial_sort(rows.begin(), rows.begin() + std::ptrdiff_t(top), rows.end(), heavier);
  for (std::size_t i = 0; i < top; ++i) s.heaviest.push_back(figures(rows[i]));
  return s;
}

TextureFigures gather_textures(const CBaseWorld& w) {
  const TextureUsers users = scene_textures(w);
  const std::string& project = w.get_project_filename();
  // A scene without a project file has no folder, so shown_name gives full paths.
  const std::string folder = project.empty() ? std::string() : filefun::get_file_path(project);

  std::vector<TextureFacts> facts(users.files().size());
  // facts[i] belongs to users.files()[i], and read_files and the estimate loop depend on this
  // pairing. It ends when the facts are moved into sorted order.
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const CTexFile& f = *users.files()[i];
    TextureFacts& t = facts[i];
    t.path = f.get_abs_tex_filename();
    t.shown = shown_name(t.path, folder);
    t.used = users.used(i);
    t.animated = imgfun::get_img_file_type(t.path) == IMG_FILE_ATX;
    t.loaded = f.is_loaded() != 0;
    // A loaded file reports its real size, format and memory. The same fields of the others are
    // estimated further down.
    if (t.loaded) {
      t.frames = int(f.get_d3d_texs().size());
      t.tex_width = int(f.get_sur_desc().width);
      t.tex_height = int(f.get_sur_desc().height);
      t.tex_format = f.get_sur_desc().format;
      t.memory = f.get_size_in_byte();
    }
  }
  std::vector<std::vector<std::size_t>> groups;
  // Must run before the estimates, which need the readable flag and picture size it fills in.
  read_files(facts, groups);
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (!facts[i].loaded && facts[i].readable) estimate_build(w, *users.files()[i], facts[i]);

  // Most memory first: what to look at first when memory runs short.
  std::vector<std::size_t> order(facts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted rather than the facts, as the duplicate groups still refer to the old
  // positions. Equal memory goes by shown name, then by first appearance; negative memory, which
  // texture_lines counts as unknown, comes last.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const TextureFacts &x = facts[a], &y = facts[b];
    if (x.memory != y.memory) return x.memory > y.memory;
    if (x.shown != y.shown) return x.shown < y.shown;
    return a < b;
  });
  // The inverse of order: old index to new position. An order of {2, 0, 1} gives a place of {1, 2,
  // 0}.
  std::vector<std::size_t> place(facts.size());
  TextureFigures out;
  out.textures.reserve(facts.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    place[order[k]] = k;
    // Each entry is moved out exactly once, so facts must not be read after this loop.
    out.textures.push_back(std::move(facts[order[k]]));
  }
  for (auto& g : groups) {
    // Rewrites the group members from old indices to positions in out.textures, which is how
    // suggestion_lines looks them up.
    for (std::size_t& i : g) i = place[i];
    std::sort(g.begin(), g.end());
  }
  // Groups compare by their first member, the one highest in the texture list, so the group with
  // the earliest texture comes first.
  std::sort(groups.begin(), groups.end());
  out.duplicates = std::move(groups);
  return out;
}

// ---------------------------------------------------------------- text

std::string memory_text(std::int64_t bytes) {
  char buf[48];
  // 1536 bytes give "1.5 KB". From 1048525 bytes on, kb reaches 1023.95 and the text becomes "1.00
  // MB".
  const double kb = double(bytes) / 1024.0;
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(bytes));
  else if (kb < 1023.95)  // what would show as "1024.0 KB" shows in megabytes
    std::snprintf(buf, sizeof buf, "%.1f KB", kb);
  else
    std::snprintf(buf, sizeof buf, "%.2f MB", kb / 1024.0);
  return buf;
}

std::vector<std::string> count_lines(const SceneFigures& s) {
  return {"模型: " + num(s.models),    "相机: " + num(s.cameras), "脚本函数: " + num(s.functions),
          "物体组: " + num(s.groups),  "声音: " + num(s.sounds),  "面数: " + num(s.faces),
          "顶点数: " + num(s.vertices)};
}

std::vector<std::string> statistics_lines(const SceneFigures& s) {
  std::vector<std::string> out = count_lines(s);
  // Without a ranked model the heading is left out too.
  if (s.heaviest.empty()) return out;
  out.push_back("面数最多的模型:");
  for (std::size_t i = 0; i < s.heaviest.size(); ++i) {
    const ModelFigures& m = s.heaviest[i];
    out.push_back("  " + num(std::int64_t(i + 1)) + ". " + m.name + ": 面 " + num(m.faces) + ", 顶点 " +
                  num(m.vertices));
  }
  return out;
}

std::vector<std::string> texture_lines(const TextureFigures& t) {
  int loaded = 0, unknown = 0;
  std::int64_t loaded_bytes = 0, waiting_bytes = 0;
  // The totals need a full pass first, because their lines stand above the list of files.
  for (const TextureFacts& f : t.textures) {
    if (f.loaded) {
      ++loaded;
      loaded_bytes += std::max<std::int64_t>(f.memory, 0);
    } else if (f.memory >= 0) {
      // Memory of 0 or more is a known estimate for a file not loaded; a negative value means
      // unknown and is counted instead of added.
      waiting_bytes += f.memory;
    } else {
      ++unknown;
    }
  }
  const int total = int(t.textures.size());
  std::vector<std::string> out;
  out.push_back("贴图文件: " + num(total) + " (已加载 " + num(loaded) + ", 未加载 " + num(total - loaded) + ")");
  out.push_back("已加载贴图占用内存: " + memory_text(loaded_bytes));
  if (total > loaded) {
    std::string line = "未加载贴图加载后约占内存: " + memory_text(waiting_bytes);
    if (unknown > 0) line += " (另有 " + num(unknown) + " 个大小未知)";
    out.push_back(line);
  }
  for (const TextureFacts& f : t.textures) {
    std::string line = "  " + f.shown + ": ";
    // The order of the tests matters: a missing file has no header, and an animated one never had
    // its header read, so both must be handled before the readable test.
    if (!f.exists)
      line += absent_text(f);
    else if (f.animated)
      line += f.frames > 0 ? "动画贴图 " + num(f.frames) + " 帧" : "动画贴图";
    else if (f.readable)
      line += size_text(f.width, f.height) + " " + f.kind;
    else
      line += "无法读取图片";
    // Present only when the built size is known, be it real or estimated. This and the memory part
    // do not depend on the file still existing, so a loaded texture whose file was deleted shows
    // both facts.
    if (f.tex_width > 0)
      line += " → " + size_text(f.tex_width, f.tex_height) + " " + CTexStrategy::get_fmt_name(f.tex_format);
    if (f.loaded)
      line += ", 已加载, " + memory_text(f.memory);
    else
      line += f.memory >= 0 ? ", 未加载, 加载后约 " + memory_text(f.memory) : ", 未加载, 大小未知";
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> suggestion_lines(const SceneFigures& s, const TextureFigures& t) {
  std::vector<std::string> not_pow2, large, unused, unreadable;
  // The tests are independent, so one file can appear in several lists.
  for (const TextureFacts& f : t.textures) {
    // Needs a readable header, as the sides are unknown otherwise. A 300 x 256 picture is listed
    // because one side fails.
    if (f.readable && !(power_of_two(f.width) && power_of_two(f.height))) {
      std::string item = f.shown + ": " + size_text(f.width, f.height);
      if (f.tex_width > 0) item += " → " + size_text(f.tex_width, f.tex_height);
      not_pow2.push_back(item);
    }
    if (f.readable && std::max(f.width, f.height) > kLargeSide)
      large.push_back(f.shown + ": " + size_text(f.width, f.height));
    if (!f.used) unused.push_back(f.shown);
    // Animated files are exempt from the second test, since readable says nothing about them.
    if (!f.exists)
      unreadable.push_back(f.shown + ": " + absent_text(f));
    else if (!f.animated && !f.readable)
      unreadable.push_back(f.shown + ": 无法读取图片");
  }
  std::vector<std::string> heavy;
  for (const ModelFigures& m : s.many_faces) heavy.push_back(m.name + ": 面 " + num(m.faces));
  std::vector<std::string> twins;
  for (const auto& g : t.duplicates) {
    std::string item;
    // Members are joined with " = ", so a group of three reads as one item, "a = b = c".
    for (std::size_t i : g) item += (item.empty() ? "" : " = ") + t.textures[i].shown;
    twins.push_back(item);
  }

  std::vector<std::string> out;
  add_suggestion(out, "以下贴图的边长不是 2 的幂, 加载时会被缩放而变模糊; 建议把图片尺寸改为 2 的幂:", not_pow2);
  add_suggestion(out, "以下贴图的边长超过 " + num(kLargeSide) + " 像素, 占用大量显存, 有的显卡不支持; 建议缩小:", large);
  add_suggestion(out, "以下模型的面数超过 " + num(kManyFaces) + ", 会拖慢实时显示; 建议减面:", heavy);
  add_suggestion(out, "以下贴图的内容完全相同 (同一张图片存成了多个文件, 每个都占一份显存); 建议只用其中一个:", twins);
  add_suggestion(out, "以下贴图只用在未启用的贴图通道上, 没有物体使用; 建议去掉:", unused);
  add_suggestion(out, "以下贴图文件找不到或无法读取:", unreadable);
  // Holds only while every suggestion goes through add_suggestion, which adds nothing for an empty
  // list.
  if (out.empty()) out.push_back("没有需要优化的地方。");
  return out;
}

// The temporary vectors live until their loops end, so their strings can be moved out. The empty
// lines become blank lines between the sections in join.
std::string compose(const SceneFigures& s, const TextureFigures& t) {
  std::vector<std::string> lines{"【统计】"};
  for (std::string& l : statistics_lines(s)) lines.push_back(std::move(l));
  lines.push_back("");
  lines.push_back("【贴图】");
  for (std::string& l : texture_lines(t)) lines.push_back(std::move(l));
  lines.push_back("");
  lines.push_back("【优化建议】");
  for (std::string& l : suggestion_lines(s, t)) lines.push_back(std::move(l));
  return join(lines);
}

}  // namespace worldinfo
