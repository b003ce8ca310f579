#include "render/texture/texman.h"

#include <algorithm>
#include <vector>

#include "core/log/status.h"
#include "core/pak/pakfile.h"
#include "core/wnd/wnd.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"

bool tex_name_equals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string tex_name_key(const std::string& name) {
  std::string k = name;
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return k;
}

CTexFileMan::~CTexFileMan() {
  for (CTexFile* f : files)
    if (f->owner == this) f->owner = nullptr;
}

void CTexFileMan::set_default() { strategy.set_default(); }

CTexFile* CTexFileMan::find_tex_file_from_absolute_filename(const std::string& name) const {
  const auto range = by_name.equal_range(tex_name_key(name));
  CTexFile* first = nullptr;
  for (auto it = range.first; it != range.second; ++it) {
    CTexFile* f = it->second;
    // The first in set order; a copy of a manager may hold a stale entry.
    if (tex_name_equals(f->get_abs_tex_filename(), name) && (!first || f->get_serial() < first->get_serial()))
      first = f;
  }
  return first;
}

void CTexFileMan::insert_tex_file(CTexFile* file) {
  if (!file || !files.insert(file).second) return;
  by_name.emplace(tex_name_key(file->get_abs_tex_filename()), file);
  file->owner = this;
}

void CTexFileMan::on_renamed(CTexFile* file, const std::string& old_name) {
  const auto range = by_name.equal_range(tex_name_key(old_name));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == file) {
      by_name.erase(it);
      break;
    }
  by_name.emplace(tex_name_key(file->get_abs_tex_filename()), file);
}

void CTexFileMan::release_tex_file(ITexture* handle, CTexFile* file) {
  if (!file) return;
  file->ref_textures.remove(handle);
  if (!file->ref_textures.empty()) {
    file->update_loaded_status_by_ref_parents(0);
    return;
  }
  const auto it = files.find(file);
  if (it == files.end() || *it != file) return;
  files.erase(it);
  const auto range = by_name.equal_range(tex_name_key(file->get_abs_tex_filename()));
  for (auto n = range.first; n != range.second; ++n)
    if (n->second == file) {
      by_name.erase(n);
      break;
    }
  delete file;
}

bool CTexFileMan::passes(const CTexFile* f, texfile_filter filter, int include_flagged) {
  if (!include_flagged && (f->get_flag() & 1)) return false;
  switch (filter) {
    case tff_all: return true;
    case tff_enabled: return f->is_enable() != 0;
    case tff_loaded: return f->is_loaded() != 0;
  }
  return false;
}

void CTexFileMan::get_tex_files(std::list<CTexFile*>& out, texfile_filter filter, int include_flagged) const {
  out.clear();
  for (CTexFile* f : files)
    if (passes(f, filter, include_flagged)) out.push_back(f);
}

std::int64_t CTexFileMan::get_total_mem_of_tex_files(texfile_filter filter, int include_flagged) const {
  std::int64_t total = 0;
  for (const CTexFile* f : files)
    if (passes(f, filter, include_flagged)) total += f->get_size_in_byte();
  return total;
}

int CTexFileMan::apply_new_strategy(gfx::Device* device, const CTexStrategy* s, CBaseStatus* status) {
  if (s) strategy = *s;
  if (!device) return 1;
  CMyWaitCursor wait;
  CProgressBar bar(status, int(files.size()), "Reloading textures");
  const std::vector<CTexFile*> order(files.begin(), files.end());
  for (CTexFile* f : order) {
    bar.tick();
    CTexFileCreateOpt opt = f->get_create_opt();
    opt.size = ISize(strategy.width, strategy.height);
    opt.mipcount = strategy.mipcount;
    opt.auto_size_factor = strategy.auto_size_factor;
    opt.use_max_clamp = strategy.use_max_clamp;
    opt.use_min_clamp = strategy.use_min_clamp;
    opt.max_clamp_value = strategy.max_clamp_value;
    opt.min_clamp_value = strategy.min_clamp_value;
    f->set_create_opt(opt);
    // A file no enabled handle uses stays unloaded; it builds with the new
    // settings when a handle enables it.
    f->reload_or_unload(f->is_enable(), 1);
  }
  return 1;
}

int CTexFileMan::load_deferred_tex_files() {
  defer_loading = false;
  if (deferred.empty()) return 0;
  CMyWaitCursor wait;
  int built = 0;
  // Building may release files (and with them their place in the list).
  while (!deferred.empty()) {
    CTexFile* f = *deferred.begin();
    deferred.erase(deferred.begin());
    if (files.count(f) == 0) continue;
    f->update_loaded_status_by_ref_parents(0);
    built += f->is_loaded();
  }
  return built;
}

bool CTexFileMan::load_if_deferred(CTexFile* file) {
  const auto it = deferred.find(file);
  if (it == deferred.end() || *it != file) return false;
  deferred.erase(it);
  const bool keep = defer_loading;
  defer_loading = false;
  file->update_loaded_status_by_ref_parents(0);
  defer_loading = keep;
  return true;
}

void CTexFileMan::find_updated_tex_files(std::list<CTexUpdateItem>& out) {
  CMyWaitCursor wait;
  for (CTexFile* f : files) {
    // A waiting file is built from what is on disk then: nothing to report.
    if ((f->get_flag() & 1) || deferred.count(f)) continue;
    CTexUpdateItem item;
    item.status = f->check_disk_file_updated(item.new_filename);
    if (item.status == fs_unchanged) continue;
    item.file = f;
    item.selected = 1;
    out.push_back(item);
  }
}

void CTexFileMan::sync_updated_tex_files(gfx::Device*, std::list<CTexUpdateItem>& items) {
  CMyWaitCursor wait;
  for (CTexUpdateItem& item : items) {
    if (!item.selected) continue;
    // A file released since the report was made is gone: nothing to reload.
    if (std::find(files.begin(), files.end(), item.file) == files.end()) continue;
    if (!item.new_filename.empty()) item.file->apply_new_filename(item.new_filename);
    item.file->update_loaded_status_by_ref_parents(1);
  }
}

int CTexFileMan::load_texman_from_node(gfx::Device* device, CPakNode* node) {
  if (!node || !node->is_type("LF_TYPE", "TexMan")) return 0;
  set_default();
  if (CPakNode* s = node->find("TexStrategy")) strategy.load_strategy_from_node(device, s);
  return 1;
}

void CTexFileMan::save_texman_to_node(CPakNode* parent, const char* name, const CSaveOpt* opt) {
  if (!parent) return;
  CPakNode* dir = parent->create_dir_node(name);
  if (!dir) return;
  dir->create_data_node("LF_TYPE", NODE_STR32, "TexMan");
  strategy.save_stragegy_to_node(dir, "TexStrategy", opt);
}
