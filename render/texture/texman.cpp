#include "render/texture/texman.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/log/status.h"
#include "core/pak/pakfile.h"
#include "core/wnd/wnd.h"
#include "platform/gfx/texreuse.h"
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

namespace {

// Runs prepare(i, slot) for jobs 0..count-1 on worker threads (and on the
// calling thread while it waits) and apply(i) on the calling thread in job
// order, each as soon as its job is prepared. `slot` tells the threads apart
// (0 the calling thread, below threads(count) for the others), so each can
// keep buffers of its own. Only a window of jobs runs ahead of the
// applying, so prepared results do not pile up. Every worker is joined before
// the call returns. `prepare` must not throw.
std::size_t worker_threads(std::size_t count) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Beyond three helpers the threads mostly wait for one another (for the
  // memory they take and the uploads on the calling thread).
  return count == 0 ? 0 : std::min<std::size_t>({cores - 1, count - 1, 3});
}

template <class Prepare, class Apply>
void prepare_apart_apply_in_order(std::size_t count, Prepare prepare, Apply apply) {
  if (count == 0) return;
  const std::size_t wanted = worker_threads(count);
  const std::size_t window = 2 * (wanted + 1) + 2;
  std::mutex m;
  std::condition_variable cv;
  std::vector<char> done(count, 0);
  std::size_t next = 0, applied = 0;
  auto can_claim = [&] { return next < count && next < applied + window; };
  // Runs one claimed job with the lock released.
  auto run = [&](std::unique_lock<std::mutex>& lock, std::size_t slot) {
    const std::size_t j = next++;
    lock.unlock();
    prepare(j, slot);
    lock.lock();
    done[j] = 1;
    cv.notify_all();
  };
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < wanted; ++w) {
    try {
      workers.emplace_back([&, slot = w + 1] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
          cv.wait(lock, [&] { return next >= count || can_claim(); });
          if (next >= count) return;
          run(lock, slot);
        }
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: the calling thread does the rest
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    {
      std::unique_lock<std::mutex> lock(m);
      while (!done[i]) {
        if (can_claim())
          run(lock, 0);
        else
          cv.wait(lock);
      }
    }
    apply(i);
    std::lock_guard<std::mutex> lock(m);
    ++applied;
    cv.notify_all();
  }
  for (std::thread& t : workers) t.join();
}

}  // namespace

int CTexFileMan::update_loaded_status(const std::vector<CTexFile*>& order, int force, CProgressBar* bar) {
  // What reload_or_unload would do to each file is decided first; the files
  // it would build from one picture get their pixel work done apart, and
  // then every file takes its step in the given order, so log lines and
  // results are those of doing them one by one.
  auto waits = [](const CTexFile* f) { return f->owner && f->owner->is_defer_loading() && !f->is_loaded(); };
  auto builds = [&](const CTexFile* f) { return f->is_enable() && (force || !f->is_loaded()) && !waits(f); };
  struct Job {
    std::string name;
    CTexFileCreateOpt opt;
    CD3Tex::Target target;
    CD3Tex::Prepared prep;
  };
  std::vector<Job> jobs;
  std::vector<std::size_t> job_of(order.size(), SIZE_MAX), job_index;
  for (std::size_t i = 0; i < order.size(); ++i) {
    CTexFile* f = order[i];
    if (files.count(f) == 0 || !builds(f) || !f->builds_single_image()) continue;
    job_of[i] = jobs.size();
    job_index.push_back(i);
    Job job;
    job.name = f->get_abs_tex_filename();
    job.opt = f->get_create_opt();
    job.target = CD3Tex::target_of(f->core, job.opt);
    jobs.push_back(std::move(job));
  }
  // A step may delete files (a file deleted now leaves this set).
  std::unordered_set<const CTexFile*> alive(order.begin(), order.end());
  batch_alive = &alive;
  int loaded = 0;
  auto step = [&](std::size_t i) {
    if (bar) bar->tick();
    CTexFile* f = order[i];
    if (alive.count(f) == 0 || files.count(f) == 0) return;
    const std::size_t j = job_of[i];
    // The same decision again: an earlier step may have changed the file.
    if (j != SIZE_MAX && builds(f) && f->get_abs_tex_filename() == jobs[j].name) {
      if (f->owner) f->owner->forget_deferred(f);
      f->build_from_prepared(jobs[j].prep, false);
    } else {
      f->reload_or_unload(f->is_enable(), force);
    }
    if (alive.count(f) && f->is_loaded()) ++loaded;
  };
  // The prepared levels move into the textures; the jobs build into level
  // buffers released textures left (gfx::fit_level_bytes), whose pages are
  // much cheaper to write than fresh ones, most of all for several threads
  // at once.
  std::size_t stepped = 0;
  std::vector<CD3Tex::Scratch> scratch(worker_threads(jobs.size()) + 1);
  prepare_apart_apply_in_order(
      jobs.size(),
      [&](std::size_t j, std::size_t slot) {
        Job& job = jobs[j];
        try {
          CD3Tex::prepare(job.name, job.opt, job.target, job.prep, &scratch[slot]);
        } catch (...) {
          job.prep.ok = false;
          job.prep.error_text = ", 贴图加载失败！错误码=";
          job.prep.error_code = gfx::ERR_OUTOFMEMORY;
        }
      },
      [&](std::size_t j) {
        for (; stepped <= job_index[j]; ++stepped) step(stepped);
        // Whatever the step did not take (a failed or skipped build) goes
        // back for the next jobs.
        for (auto& level : jobs[j].prep.levels.levels) gfx::recycle_level_bytes(std::move(level.bytes));
      });
  for (; stepped < order.size(); ++stepped) step(stepped);
  batch_alive = nullptr;
  return loaded;
}

CTexFileMan::~CTexFileMan() {
  for (CTexFile* f : files)
    if (f->owner == this) f->owner = nullptr;
  // The level buffers kept for the next textures built are of no use now.
  gfx::release_level_pool();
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
  file->remove_user(handle);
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
    CTexFileCreateOpt opt = f->get_create_opt();
    opt.size = ISize(strategy.width, strategy.height);
    opt.mipcount = strategy.mipcount;
    opt.auto_size_factor = strategy.auto_size_factor;
    opt.use_max_clamp = strategy.use_max_clamp;
    opt.use_min_clamp = strategy.use_min_clamp;
    opt.max_clamp_value = strategy.max_clamp_value;
    opt.min_clamp_value = strategy.min_clamp_value;
    f->set_create_opt(opt);
  }
  // A file no enabled handle uses stays unloaded; it builds with the new
  // settings when a handle enables it.
  update_loaded_status(order, 1, &bar);
  return 1;
}

int CTexFileMan::install_strategy(const CTexStrategy& s) {
  const CTexStrategy old = strategy;
  strategy = s;
  std::vector<CTexFile*> order;
  for (CTexFile* f : files) {
    const TEX_TYPE type = f->get_create_opt().tex_type;
    // The user kind keeps its own format; only the strategy's kinds change.
    if (!f->is_loaded() || type < 0 || type >= CTexStrategy::format_slots) continue;
    if (old.get_format(type, gfx::FMT_UNKNOWN) == s.get_format(type, gfx::FMT_UNKNOWN)) continue;
    order.push_back(f);
  }
  if (order.empty()) return 0;
  CMyWaitCursor wait;
  update_loaded_status(order, 1, nullptr);
  return int(order.size());
}

int CTexFileMan::load_deferred_tex_files() {
  defer_loading = false;
  if (deferred.empty()) return 0;
  CMyWaitCursor wait;
  const std::vector<CTexFile*> order(deferred.begin(), deferred.end());
  deferred.clear();
  return update_loaded_status(order, 0, nullptr);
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
  std::vector<CTexFile*> order;
  for (CTexUpdateItem& item : items) {
    if (!item.selected) continue;
    // A file released since the report was made is gone: nothing to reload.
    if (std::find(files.begin(), files.end(), item.file) == files.end()) continue;
    if (!item.new_filename.empty()) item.file->apply_new_filename(item.new_filename);
    order.push_back(item.file);
  }
  update_loaded_status(order, 1, nullptr);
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
