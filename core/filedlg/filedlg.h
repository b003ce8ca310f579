// File choosers and the overwrite question asked during a batch of copies.
//
// Every chooser goes through platform::ui::file_dialog, so tests answer it
// with lftest::FileDialogScript. The overwrite question goes through one
// replaceable handler (set_file_overwrite_handler); by default it shows
// CDlgFileOverwrite when a QApplication exists.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class filter_man;

// The answer state of one batch of copies, passed by reference through every
// copy of the batch; a new batch starts at fo_ask.
enum file_overwrite_flag : int {
  fo_ask = 0,            // ask about each existing target
  fo_overwrite_all = 1,  // copy over existing targets without asking
  fo_skip_all = 2,       // leave existing targets, count them as done
};

// The answer of the overwrite question.
enum fo_dlg_btn : int {
  fo_btn_yes = 0,      // overwrite this one
  fo_btn_yes_all = 1,  // overwrite this one and all later ones
  fo_btn_no = 2,       // skip this one (also Esc and the close box)
  fo_btn_no_all = 3,   // skip this one and all later existing targets
};

class filedlg {
 public:
  // A file chooser: an open dialog when `open` is nonzero, else a save
  // dialog. `folder` (may be null) is the folder to start in; a path that
  // names a file starts in its folder with that name proposed. The first
  // filter is selected at start. A save dialog asks before replacing an
  // existing file and appends the chosen filter's extension to a name typed
  // without one. Returns the chosen path, "" when cancelled.
  static std::string pop_file_dlg(int open, const filter_man& filters, QWidget* parent,
                                  const char* folder);
  // A save dialog for a file that is written together with side files: the
  // chosen name with each of side_exts (".ini") in place of its extension.
  // When no file of the chosen name exists but side files of it do, the
  // question before replacing names them; No shows the dialog again.
  static std::string pop_save_dlg_with_side_files(const filter_man& filters, QWidget* parent,
                                                  const char* folder,
                                                  const std::vector<std::string>& side_exts);
  // Open dialog with multiple selection; `out` is emptied first and gets
  // every chosen path in the order the dialog gives them.
  static void pop_open_dlg_multi(const filter_man& filters, QWidget* parent,
                                 std::vector<std::string>& out);
  // Save dialog for images: "Jpeg" (*.jpg), "Bmp" (*.bmp), all files.
  static std::string pop_save_dlg_img(QWidget* parent);
  // Open dialog for images (with ".atx" when with_atx is nonzero), all files.
  static std::string pop_open_dlg_img(QWidget* parent, int with_atx);
  static void pop_open_dlg_img_multi(QWidget* parent, int with_atx, std::vector<std::string>& out);

 private:
  static std::string pop_file_dlg_with_side_files(int open, const filter_man& filters, QWidget* parent,
                                                  const char* folder,
                                                  const std::vector<std::string>& side_exts);
};

// Asks whether `dst` should be replaced by `src` (caption `title` when not
// null) and returns the answer. Without a QApplication, or off the UI
// thread, nobody can answer: the file is skipped (fo_btn_no).
fo_dlg_btn pop_file_overwrite_dlg(const char* src, const char* dst, const char* title);

// The overwrite question's seam: tests install a handler that scripts the
// answers. An empty handler puts the default back. Returns the old one.
using file_overwrite_handler =
    std::function<fo_dlg_btn(const std::string& src, const std::string& dst, const std::string& title)>;
file_overwrite_handler set_file_overwrite_handler(file_overwrite_handler handler);

// The information line the question shows for one file: "%d KB\n修改时间：%s"
// with the size in thousands of bytes and the local modification time as
// "%Y年%m月%d日，%H:%M:%S"; "" when the file's status cannot be read.
std::string file_overwrite_info_text(const std::string& path);

// The question's headline for a destination path.
std::string file_overwrite_headline(const std::string& dst);
