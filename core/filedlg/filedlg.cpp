/*
 * Shows the file dialogs and asks whether an existing file may be overwritten. Open and save
 * dialogs share one path: make_request turns the filter list and start folder into a request, and
 * pop_file_dlg_with_side_files shows it, repeating a save until the name is free, confirmed or
 * cancelled. Overwrite questions go to a replaceable handler, or to default_overwrite when none is
 * set. That handler is the state shared between calls, and a mutex guards it.
 */
#include "core/filedlg/filedlg.h"

#include <QApplication>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/file/filefun.h"
#include "core/file/filter_man.h"
#include "core/filedlg/overwrite_dlg.h"
#include "platform/ui/ui.h"

namespace {

std::mutex g_overwrite_mutex;
file_overwrite_handler g_overwrite_handler;

fo_dlg_btn default_overwrite(const std::string& src, const std::string& dst, const std::string& title) {
  // The cast gives null when there is no application object or it is not a QApplication, and
  // widgets need one. The dialog must also run on the user interface thread, so other threads get
  // the answer "no" and a line on stderr.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !platform::ui::on_ui_thread()) {
    // Nobody can answer: keep the existing file.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), file_overwrite_headline(dst).c_str());
    return fo_btn_no;
  }
  CDlgFileOverwrite dlg(src, dst, QApplication::activeWindow());
  if (!title.empty()) dlg.setWindowTitle(QString::fromStdString(title));
  dlg.exec();
  return dlg.answer();
}

// The extension a filter stands for: "lfd" for "*.lfd"; "" for "*.*" and
// patterns that are not a plain "*.ext".
std::string filter_extension(const platform::ui::FileDialogFilter& f) {
  // Just the first pattern counts, so a filter of "*.bmp;*.jpg" stands for "bmp". "*.*" passes the
  // prefix test but leaves "*", which the wildcard check turns down.
  if (f.patterns.empty()) return {};
  const std::string& p = f.patterns.front();
  if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return {};
  std::string ext = p.substr(2);
  if (ext.find_first_of("*?[]") != std::string::npos) return {};
  return ext;
}

platform::ui::FileDialogRequest make_request(platform::ui::FileDialogMode mode, const filter_man& filters,
                                             QWidget* parent, const char* folder) {
  platform::ui::FileDialogRequest r;
  r.mode = mode;
  r.parent = parent;
  r.filters = filter_man::parse(filters.get_final_str());
  r.filter_index = 0;
  if (folder && *folder) {
    std::string f = filefun::normalize_path(folder);
    // A trailing separator marks a folder even when it does not exist. Otherwise, if "/d/a.lfd" is
    // not an existing folder, the dialog starts in "/d/" with the name "a.lfd" filled in.
    if (filefun::is_end_with_slash(f) || filefun::path_exist(f)) {
      r.folder = f;
    } else {
      r.folder = filefun::get_file_path(f);
      r.file_name = filefun::get_pure_filename(f, 1);
    }
  }
  return r;
}

}  // namespace

fo_dlg_btn pop_file_overwrite_dlg(const char* src, const char* dst, const char* title) {
  file_overwrite_handler h;
  {
    std::lock_guard<std::mutex> lock(g_overwrite_mutex);
    // The handler is copied under the lock and called after its release, so it may take its time
    // or itself call set_file_overwrite_handler without a deadlock.
    h = g_overwrite_handler;
  }
  const std::string s = src ? src : "", d = dst ? dst : "", t = title ? title : "";
  fo_dlg_btn a = h ? h(s, d, t) : default_overwrite(s, d, t);
  // A handler's answer outside the known range counts as "no", which keeps the existing file.
  if (a < fo_btn_yes || a > fo_btn_no_all) a = fo_btn_no;
  return a;
}

// Returns the handler it replaces, so a caller can put that one back later. An empty handler
// brings back the built-in dialog.
file_overwrite_handler set_file_overwrite_handler(file_overwrite_handler handler) {
  std::lock_guard<std::mutex> lock(g_overwrite_mutex);
  file_overwrite_handler old = std::move(g_overwrite_handler);
  g_overwrite_handler = std::move(handler);
  return old;
}

std::string file_overwrite_info_text(const std::string& path) {
  file_status st;
  if (!filefun::get_file_status(path, st)) return {};
  // The status holds nanoseconds, while localtime_r needs whole seconds.
  std::time_t secs = static_cast<std::time_t>(st.mtime / 1000000000LL);
  std::tm tm{};
  char when[64] = "";
  if (localtime_r(&secs, &tm)) std::strftime(when, sizeof when, "%Y年%m月%d日，%H:%M:%S", &tm);
  char buf[160];
  // A KB is 1000 bytes here and the division drops the rest: 2500 bytes show as 2 KB, 999 as 0 KB.
  std::snprintf(buf, sizeof buf, "%lld KB\n修改时间：%s", static_cast<long long>(st.size / 1000), when);
  return buf;
}

std::string file_overwrite_headline(const std::string& dst) {
  return "目的文件夹已经包含一个名为 " + filefun::get_pure_filename(dst, 1) + " 的文件。";
}

std::string filedlg::pop_file_dlg(int open, const filter_man& filters, QWidget* parent, const char* folder) {
  return pop_file_dlg_with_side_files(open, filters, parent, folder, {});
}

std::string filedlg::pop_save_dlg_with_side_files(const filter_man& filters, QWidget* parent, const char* folder,
                                                  const std::vector<std::string>& side_exts) {
  return pop_file_dlg_with_side_files(0, filters, parent, folder, side_exts);
}

// An empty result means the user cancelled. The entries of side_exts need their dots, as
// get_rename_ext_file puts them after the name unchanged. With `open` set, the chosen path is
// returned at once, without the extension and replacement steps.
std::string filedlg::pop_file_dlg_with_side_files(int open, const filter_man& filters, QWidget* parent,
                                                  const char* folder, const std::vector<std::string>& side_exts) {
  using platform::ui::FileDialogMode;
  platform::ui::FileDialogRequest r =
      make_request(open ? FileDialogMode::Open : FileDialogMode::Save, filters, parent, folder);
  for (;;) {
    platform::ui::FileDialogResult res = platform::ui::file_dialog(r);
    if (!res.accepted || res.paths.empty() || res.paths.front().empty()) return {};
    std::string path = res.paths.front();
    if (open) return path;
    // A name typed without an extension gets the chosen filter's.
    if (filefun::get_file_ext(path, 0).empty() && !filefun::get_pure_filename(path, 1).empty() &&
        res.filter_index >= 0 && res.filter_index < static_cast<int>(r.filters.size())) {
      // The extension is added before the existence checks, so they test the final name: "/d/a"
      // with the filter "*.lfd" is looked up as "/d/a.lfd".
      std::string ext = filter_extension(r.filters[res.filter_index]);
      if (!ext.empty()) path += "." + ext;
    }
    // An existing file is asked about (its side files go with it); without
    // one, side files of its name would be replaced unasked: they are.
    std::vector<std::string> existing;
    if (filefun::file_exist(path) || filefun::path_exist(path)) {
      existing.push_back(path);
    } else {
      for (const std::string& ext : side_exts) {
        const std::string side = filefun::get_rename_ext_file(path, ext);
        struct stat st {};
        // lstat also finds a symbolic link whose target is missing, so such an entry is asked
        // about too.
        if (::lstat(side.c_str(), &st) == 0) existing.push_back(side);
      }
    }
    if (existing.empty()) return path;
    std::string names;
    for (const std::string& e : existing) names += (names.empty() ? "" : "\n") + e;
    const char* const question = existing.size() > 1 ? " 已存在。\n要替换它们吗?" : " 已存在。\n要替换它吗?";
    if (platform::ui::message_box(names + question, "", platform::ui::Buttons::YesNo, platform::ui::Icon::Warning,
                                  parent) == platform::ui::Answer::Yes)
      return path;
    // Asked again, starting from the name that was refused.
    r.folder = filefun::get_file_path(path);
    r.file_name = filefun::get_pure_filename(path, 1);
    // Keeps the filter the user picked, which also decides the extension added on the next round.
    r.filter_index = res.filter_index;
  }
}

void filedlg::pop_open_dlg_multi(const filter_man& filters, QWidget* parent, std::vector<std::string>& out) {
  // Cleared before the dialog opens, so a cancel leaves an empty list and not the paths of an
  // earlier call.
  out.clear();
  platform::ui::FileDialogResult res =
      platform::ui::file_dialog(make_request(platform::ui::FileDialogMode::OpenMany, filters, parent, nullptr));
  if (!res.accepted) return;
  for (const std::string& p : res.paths)
    if (!p.empty()) out.push_back(p);
}

// Jpeg is the first filter and so preselected: a typed "a" becomes "a.jpg". Under All Files it
// stays "a", because "*.*" stands for no extension.
std::string filedlg::pop_save_dlg_img(QWidget* parent) {
  filter_man f;
  f.add_filter("Jpeg", "*.jpg");
  f.add_filter("Bmp", "*.bmp");
  f.add_all_file();
  return pop_file_dlg(0, f, parent, nullptr);
}

namespace {
filter_man image_filters(int with_atx) {
  filter_man f;
  // The image types form one filter, whose pattern text filter_man::parse splits at each ';', so
  // they are listed together.
  f.add_filter("Images", with_atx ? "*.bmp;*.jpg;*.tga;*.dds;*.png;*.atx" : "*.bmp;*.jpg;*.tga;*.dds;*.png");
  f.add_all_file();
  return f;
}
}  // namespace

std::string filedlg::pop_open_dlg_img(QWidget* parent, int with_atx) {
  return pop_file_dlg(1, image_filters(with_atx), parent, nullptr);
}

void filedlg::pop_open_dlg_img_multi(QWidget* parent, int with_atx, std::vector<std::string>& out) {
  pop_open_dlg_multi(image_filters(with_atx), parent, out);
}
