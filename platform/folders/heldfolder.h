// Working folders that a run of a program holds for as long as it runs.
// Runs of the system's programs share parent folders (the temporary folder,
// the private working folder): each run makes folders of its own there,
// named by its program's pattern, and holds a lock (flock) on each one for
// as long as it keeps it. The kernel lets the lock go when the process ends,
// however it ends (killed too), so a folder of the pattern whose lock can be
// taken was left by a run that no longer runs: the next run removes it. A
// folder that a running copy holds refuses the lock and is never touched,
// nor is anything that is not a folder of the pattern, not this user's, or
// a symbolic link. Deletions never follow symbolic links. Plain POSIX, so
// that small programs can build this file on its own (with removetree.cpp).
// Nothing here throws or shows a message.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform::folders {

// How a program names its working folders: `prefix`, then (with
// `process_id`) the digits of a process id and '-', then mkdtemp's six
// letters or digits ("lfsfx-Ab12Cd", "4711-Ab12Cd").
struct FolderPattern {
  std::string prefix;
  bool process_id = false;

  // Whether `name` (one component, no '/') is a name of the pattern.
  bool matches(const std::string& name) const;
};

class HeldFolder {
 public:
  HeldFolder() = default;
  // Lets the folder go (it stays where it is: it is then a leftover).
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // A new empty folder of the pattern in `parent` (which must exist), mode
  // 0700, held by this process. With `shared_with_programs` the programs
  // this process starts (exec) hold it with us, for as long as any of them
  // runs; otherwise they do not. Not held() when none could be made; errno
  // then says why.
  static HeldFolder make(const std::string& parent, const FolderPattern& pattern, bool shared_with_programs = false);

  bool held() const { return m_fd >= 0; }
  // The folder's path without a trailing '/'; "" when nothing is held.
  const std::string& path() const { return m_path; }
  // The process that made it: a child made with fork shares the lock but
  // never removes the folder.
  pid_t owner() const { return m_owner; }
  // Whether the folder at path() is still the one held (not removed or
  // replaced behind our back).
  bool still_there() const;
  // Holds the folder now at path() when another was put in the place of the
  // one held (a copy of it, on a disk mounted there): a real folder of this
  // user's that nobody holds. True when path() names the folder held now.
  bool take_again();
  // Removes the folder with everything in it, still holding it so that
  // nobody starts on it meanwhile, then lets it go. False when something
  // could not be removed (or this process is not its owner: then nothing is
  // removed).
  bool remove();

 private:
  HeldFolder(std::string path, int fd);
  void let_go();

  std::string m_path;
  int m_fd = -1;  // open on the folder, holding its lock
  pid_t m_owner = 0;
};

// Removes the folders of `pattern` in `parent` that are this user's and
// that no running process holds, with everything in them. Folders of running
// processes (this one included), entries of other names, other users'
// folders and symbolic links are left alone. The number removed.
int remove_abandoned_folders(const std::string& parent, const FolderPattern& pattern);

}  // namespace platform::folders
