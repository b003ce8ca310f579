// The texture file manager: the set of all shared texture files of a core,
// found by absolute name so that handles share them, released with their
// last handle; the load strategy in force; memory totals; and the check for
// files changed on disk with their reload.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/file/filefun.h"
#include "render/texture/texfile.h"
#include "render/texture/texstrategy.h"

class CBaseStatus;
class CProgressBar;
class CPakNode;
class CSaveOpt;
class ITexture;

namespace gfx {
class Device;
}

// Two file names compared the way texture files are shared: equal but for
// the letter case of ASCII letters.
bool tex_name_equals(const std::string& a, const std::string& b);
// The name with its ASCII letters in lower case: equal keys, equal names.
std::string tex_name_key(const std::string& name);

// Which files a listing takes.
enum texfile_filter : std::int32_t {
  tff_all = 1,      // every file
  tff_enabled = 2,  // files an enabled handle refers to
  tff_loaded = 3,   // files holding a texture
};

// One entry of the changed-file report.
struct CTexUpdateItem {
  CTexFile* file = nullptr;
  int selected = 0;  // only selected items are reloaded
  file_status_compare status = fs_unchanged;
  std::string new_filename;  // the replacing image, for fs_other_ext
};

class CTexFileMan {
 public:
  CTexFileMan() = default;
  // Frees the set only: files still named by handles stay with them.
  virtual ~CTexFileMan();
  // Copies share the files (the set of pointers) and copy the strategy.
  CTexFileMan(const CTexFileMan&) = default;
  CTexFileMan& operator=(const CTexFileMan&) = default;

  // The strategy back to its defaults.
  void set_default();
  const CTexStrategy& get_strategy() const { return strategy; }

  // The first file, in set order, whose absolute name equals `name` without
  // regard to case; null when none does.
  CTexFile* find_tex_file_from_absolute_filename(const std::string& name) const;
  // The handle leaves the file's list; a file left without handles leaves
  // the set and is deleted (when it was in the set).
  void release_tex_file(ITexture* handle, CTexFile* file);
  // Puts a new file into the set (ITexture::create_tex_file does).
  void insert_tex_file(CTexFile* file);

  // Empties `out` and appends, in set order, the files passing the filter;
  // files whose flag has bit 0 set only when include_flagged is nonzero.
  void get_tex_files(std::list<CTexFile*>& out, texfile_filter filter, int include_flagged) const;
  std::int64_t get_total_mem_of_tex_files(texfile_filter filter, int include_flagged) const;

  // Installs the strategy; with a device every file takes its size, mip and
  // clamp settings and the enabled files are rebuilt (progress "Reloading
  // textures" on the status sink). Always 1.
  int apply_new_strategy(gfx::Device* device, const CTexStrategy* strategy, CBaseStatus* status);
  // Installs a strategy as a scene file keeps it (a new scene: the
  // default): it gives the formats of the textures built from here on. The
  // files keep their own size, mip and clamp options, which a scene stores
  // with each texture. Files holding a texture of a kind whose format
  // changes are rebuilt. The number of files rebuilt.
  int install_strategy(const CTexStrategy& s);

  // Appends an item for every file (flag bit 0 clear) that changed on disk.
  void find_updated_tex_files(std::list<CTexUpdateItem>& out);
  // Reloads the selected items (taking the new name of a replaced file).
  void sync_updated_tex_files(gfx::Device* device, std::list<CTexUpdateItem>& items);

  // "LF_TYPE" = "TexMan" with the strategy as the child "TexStrategy".
  int load_texman_from_node(gfx::Device* device, CPakNode* node);
  void save_texman_to_node(CPakNode* parent, const char* name, const CSaveOpt* opt);

  std::size_t size() const { return files.size(); }

  // While deferring, a file that an enabled handle needs and that holds no
  // texture yet is not built but waits: a program can draw its first frame
  // (untextured) before a scene's pictures are decoded. Turning deferring
  // off leaves the waiting files waiting; load_deferred_tex_files builds
  // them.
  void set_defer_loading(bool on) { defer_loading = on; }
  bool is_defer_loading() const { return defer_loading; }
  // Ends deferring and builds every waiting file that still needs its
  // textures, in set order; the number of files built.
  int load_deferred_tex_files();
  // Builds one file now when it is waiting (what needs its textures, such
  // as a save, cannot wait); true when it was.
  bool load_if_deferred(CTexFile* file);
  bool is_deferred(const CTexFile* file) const { return deferred.count(const_cast<CTexFile*>(file)) != 0; }
  std::size_t deferred_count() const { return deferred.size(); }

 private:
  friend class CTexFile;
  // A file of the set took a new name.
  void on_renamed(CTexFile* file, const std::string& old_name);
  static bool passes(const CTexFile* f, texfile_filter filter, int include_flagged);
  // The file waits for load_deferred_tex_files (or no longer does).
  void defer(CTexFile* file) { deferred.insert(file); }
  void forget_deferred(CTexFile* file) { deferred.erase(file); }
  // A file of the set is being deleted.
  void forget_deleted(CTexFile* file) {
    deferred.erase(file);
    if (batch_alive) batch_alive->erase(file);
  }
  // update_loaded_status_by_ref_parents(force) for each file of `order`
  // that is still in the set, in that order, with the pixel work of the
  // pictures to build done on worker threads meanwhile; ticks `bar` once a
  // file. The number of those files holding a texture after their step.
  int update_loaded_status(const std::vector<CTexFile*>& order, int force, CProgressBar* bar);

  // In creation order, so every walk over the files is the same from run to run.
  struct by_serial {
    bool operator()(const CTexFile* a, const CTexFile* b) const { return a->get_serial() < b->get_serial(); }
  };
  std::set<CTexFile*, by_serial> files;
  // The files by their name folded to lower case, so that finding a file
  // does not walk the whole set.
  std::unordered_multimap<std::string, CTexFile*> by_name;
  CTexStrategy strategy;
  bool defer_loading = false;
  std::set<CTexFile*, by_serial> deferred;  // files of the set waiting to be built
  std::unordered_set<const CTexFile*>* batch_alive = nullptr;  // files of a running update not yet deleted
};
