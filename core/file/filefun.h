// Path strings and file operations.
//
// Paths are UTF-8 and native ('/'). Every helper that splits or reads a path
// also accepts '\\' as a separator, so paths stored by the Windows programs
// work; paths it builds use '/'. Folder paths end with '/'. A path is split
// like the classic drive/folder/name/extension split: the drive is a letter
// and a colon at the start (only stored paths have one), the folder runs to
// the last separator, the extension starts at the last dot of the name.
//
// Nothing here throws. Messages go through platform::ui::message_box.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/filedlg/filedlg.h"

// A snapshot of a file's status. size -1 means the file did not exist.
// Times are nanoseconds since 1970; `ctime` is the file's birth time where
// the file system records one, else 0.
struct file_status {
  std::int64_t ctime = 0;
  std::int64_t mtime = 0;
  std::int64_t atime = 0;
  std::int64_t size = -1;
  std::uint8_t attribute = 0;  // file_attr_* bits
  std::string full_name;
};

enum : std::uint8_t {
  file_attr_readonly = 0x01,
  file_attr_hidden = 0x02,  // the name begins with a dot
  file_attr_directory = 0x10,
};

// A file compared with a status snapshot taken earlier.
enum file_status_compare : int {
  fs_unchanged = 0,     // also: missing then and now
  fs_changed = 1,
  fs_removed = 2,       // existed then, missing now
  fs_created = 3,       // missing then, present now
  fs_other_ext = 4,     // replaced by an image of the same name with another extension
};

class filefun {
 public:
  // ---- path strings ----
  // '\\' turned into '/'.
  static std::string normalize_path(const std::string& path);
  // Drive + folder, ending with '/'; "" for a bare name or a null path.
  static std::string get_file_path(const char* path);
  static std::string get_file_path(const std::string& path) { return get_file_path(path.c_str()); }
  // The name, followed by the extension (with its dot) when with_ext != 0.
  static std::string get_pure_filename(const std::string& path, int with_ext);
  // The extension, with its dot when with_dot != 0; "" when there is none.
  static std::string get_file_ext(const std::string& path, int with_dot);
  // Drive + folder + name + new_ext (new_ext includes its dot).
  static std::string get_rename_ext_file(const std::string& path, const std::string& new_ext);
  // The drive followed by '/' ("/" alone when the path has no drive).
  static std::string get_drive(const std::string& path);
  // Trailing blanks and separators removed, then get_file_path: the parent folder.
  static std::string get_up_level_path(const std::string& path);
  // Trailing blanks and separators removed, then the name with its extension.
  static std::string get_last_path_name(const std::string& path);
  // Joins a folder and a name with one '/' between them.
  static std::string join(const std::string& folder, const std::string& name);
  // A folder as names are appended to it: separators normalised, ending
  // with '/' ("" stays "").
  static std::string as_folder(const std::string& path);

  // ---- folders of the system ----
  static std::string get_cur_dir();         // the current folder + '/'
  static std::string get_windows_path();    // the per-user settings folder (platform::folders)
  static std::string get_module_filename(); // the running program's file
  static std::string get_module_path();     // the installation folder (lfcore's folder) + '/'

  // The long form: separators normalised and, when the path exists with
  // other letter cases on this disk, its real spelling (find_real_path).
  static std::string convert_to_long_file_name(const std::string& path);
  // There is no short form here: the path with its separators normalised.
  static std::string convert_to_short_file_name(const std::string& path);

  // Finds the file or folder that a stored path names when its letter cases
  // may differ from the disk's: the path itself when it exists, else the one
  // entry whose components match it without regard to case (an exact match
  // is preferred at every level). "" when nothing matches.
  static std::string find_real_path(const std::string& path);

  // The path that names the file itself once the symbolic links of the
  // path's last component are followed (a relative link from the folder of
  // the link), so that a file written there replaces what the link points
  // to and the link stays. The path itself when it is no link (also when
  // nothing is there); "" when the links do not end (a loop).
  static std::string follow_links(const std::string& path);

  // ---- tests ----
  static int is_pure_filename(const char* path);
  static int is_pure_filename(const std::string& path) { return is_pure_filename(path.c_str()); }
  static int is_file_type(const std::string& path, const std::string& ext);  // case ignored
  static int is_end_with_slash(const std::string& path);
  static int file_exist(const char* path);  // an existing entry that is not a folder
  static int file_exist(const std::string& path) { return file_exist(path.c_str()); }
  static int path_exist(const std::string& path);  // an existing folder
  // 1 when both exist as files and are the same file (device and inode).
  static int is_same_file(const std::string& a, const std::string& b);
  // 1 when the file can be opened for writing (created when missing, its
  // contents kept); with make_folder its folder is made first.
  static int can_write_to_file(const std::string& path, int make_folder);
  static int get_file_status(const std::string& path, file_status& status);
  static file_status_compare file_changed(const char* path, const file_status& old);

  // ---- operations (1 success, 0 failure) ----
  // Copies src into folder (as new_name when given), asking about an
  // existing target as `flag` says. A skipped file counts as done (1).
  static int copy_file_to_a_folder(const std::string& src, const std::string& folder,
                                   const std::string& new_name, file_overwrite_flag& flag,
                                   int report);
  // Copies src to target only while nothing of target's name exists: the
  // bytes go into a fresh file beside target and are flushed to disk, and
  // only then does that file take target's name, never replacing an entry.
  // A copy cut short (a full disk) is removed and never appears under
  // target's name. 1 on success; 0 with ec set (file_exists when the name is
  // taken). Shows nothing.
  static int copy_file_as_new(const std::string& src, const std::string& target, std::error_code& ec);
  // Gives the file `from` the name `to` only while no entry has that name
  // (never replacing one). 1 on success; 0 with ec set. Shows nothing.
  static int rename_file_as_new(const std::string& from, const std::string& to, std::error_code& ec);
  // Gives each (from, to) its new name in turn, all or none: when one
  // cannot take it, those already renamed get their old names back (last
  // first). Pairs with an empty `from` are skipped. -1 when all were renamed;
  // else the index of the pair that failed, with err the system's reason.
  // Shows nothing.
  static int rename_all_or_none(const std::vector<std::pair<std::string, std::string>>& moves, int& err);
  // Copies the file or folder tree src to target only while nothing of
  // target's name exists: everything is written under `stage` (a free name
  // beside target, in the same folder), each file flushed to disk, and only
  // then does the stage take target's name, never replacing an entry. So
  // target is either the whole copy or not there. Symbolic links are copied
  // as links, never followed; the copy's user may read and write it whatever
  // src's permissions. On failure the stage is removed again, ec says why
  // (file_exists when target's name is taken) and `failed` (when given)
  // names the entry below src whose copy failed (src itself when the copy
  // as a whole did). Shows nothing.
  static int copy_tree_as_new(const std::string& src, const std::string& target, const std::string& stage,
                              std::error_code& ec, std::string* failed = nullptr);
  // The bytes of the regular files at or below `path`, symbolic links not
  // followed: what a copy of it writes at the least. 0 for what cannot be
  // read.
  static std::uintmax_t tree_bytes(const std::string& path);
  // Copies a folder tree into dst (made when missing). Symbolic links in the
  // source are copied as links, never followed. Refuses a dst inside src.
  static int copy_folder(const std::string& src, const std::string& dst, file_overwrite_flag& flag);
  static int rename_file(const std::string& old_path, const std::string& new_path);
  static int rename_dir(const std::string& old_path, const std::string& new_path);
  // Deletes a file or a folder tree, never following symbolic links. "" does
  // nothing and gives 1. Refuses (0) a root, a folder directly below the
  // root, the home folder and the folders above it. with_ui: asks first and
  // reports a failure.
  static int delete_file_or_dir(const std::string& path, int with_ui);
  static int create_path(const std::string& path);
  static int ensure_path(const std::string& folder);
  // The first existing sibling image with another extension, in the order
  // .jpg, .bmp, .tga, .png, .dds, skipping path's own type; found by
  // find_real_path, so letter cases of the extension do not matter.
  static int find_exist_brother_img_filename(const std::string& path, std::string& found);
  // Opens a file with the desktop's program for it (xdg-open); with a
  // parameter text the file is a program, started with the text as its one
  // argument. Does not wait; reports nothing.
  static void shell_open_file(const std::string& file, const std::string& params, int show);
  // Starts the sweeper program on a folder (no waiting): 1 when the folder
  // does not exist or the sweeper was started.
  static int delete_self_path(const std::string& sweeper_program, const std::string& folder);

  // Writes all n bytes to the open file descriptor, going on after
  // interruptions. 0, or the errno of the write that failed (EIO when the
  // system wrote nothing and gave no reason).
  static int write_all(int fd, const void* data, std::size_t n);

  // ---- what failure messages say ----
  // The system's own words for an errno ("No space left on device"), the
  // one reader's for its refusals: platform::userfile::error_text.
  static std::string error_text(int err);
  // " (<what>: <the system's words>)", the note a message ends with when a
  // file operation on `what` failed; "" when err is 0.
  static std::string failure_note(const std::string& what, int err);
  // "<src> -> <dst>: <the system's words>" for a copy that failed, source
  // and destination kept apart.
  static std::string copy_failure_text(const std::string& src, const std::string& dst, int err);
};
