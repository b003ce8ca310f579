// Recognising installations of the modelling program (releases 5 to 8): the
// release of a 3dsmax.exe, whether a folder is a whole installation, the
// folders remembered in lfxmax.cfg, and a search of the home folders for the
// start-menu links "3ds max N.lnk" (shell-link files or symbolic links) that
// lead to one.
// Every folder path ends with '/'.
#pragma once

#include <string>
#include <vector>

class QLabel;
class QLineEdit;

// The release of a 3dsmax.exe: the high 16 bits of the most significant half
// of the file version in its fixed version record; 0 without one.
int get_max_version(const std::string& exe);

// N when the folder holds "stdplugs/", "3dsmax.exe" and "3dsmax.ini" and the
// exe is of release N; else 0.
int check_max_folder(const std::string& folder);

// The folders "max5_path" to "max8_path" of lfxmax.cfg, each kept only when
// it is an installation of exactly its own release, else "".
void read_max_paths(std::string& max5, std::string& max6, std::string& max7, std::string& max8);

// The target of a start-menu link. A shell-link file (as a program installed
// in a Windows-compatibility prefix leaves) leads to its local path, else
// its path relative to the link's folder, else its working folder with the
// target's name: the first of these that exists, else the first there is.
// Windows paths are taken through the drives of the prefix that holds the
// link (its "dosdevices", or "drive_c" for C:), and letter cases are
// matched to the disk. A symbolic link leads to its contents (a relative
// target taken against the link's folder), or, when it points at a
// shell-link file, where that file leads. "" for anything else, a damaged
// or cut-short link included.
std::string resolve_shortcut(const std::string& link);

// The search's state: whether it runs, whether a stop was asked for, and the
// label that shows the folder being looked at (none when null).
struct max_search_state {
  bool running = false;
  bool stop_requested = false;
  QLabel* status = nullptr;
};
max_search_state& max_search();

// Where the quick search starts: the folder holding the home folders (the
// parent of $HOME, or $HOME when that is "/"). Test seam: other roots (an
// empty list puts the default back).
std::vector<std::string> max_search_roots();
void set_max_search_roots(const std::vector<std::string>& roots);

// Looks for an entry called `name` (letter case ignored) level by level
// below the roots, entries of a folder in name order. Only real folders on
// the file system of their root are entered, never a symbolic link to one,
// so a link back up cannot make the walk endless; links still match by name.
// Pending events are handled after every entry, and a stop asked for
// meanwhile ends the search. 1 and the full path when found, else 0.
int find_file_breadth_first(const std::vector<std::string>& roots, const std::string& name, std::string& found);

// Fills the edits for releases 5 to 8 with the folders the links
// "3ds max N.lnk" below the search roots lead to, when those are
// installations of release N.
void quick_search_max_folders(QLineEdit* max5, QLineEdit* max6, QLineEdit* max7, QLineEdit* max8);
