// Replacing the files of an installation all together or not at all. Each
// new file is first written whole beside the file it replaces and flushed to
// disk; only when every one is ready do they take their names, and when one
// of those renames fails the files renamed before it are put back. A user's
// file is never deleted first: at any moment its name holds the old file or
// the complete new one.
#pragma once

#include <string>
#include <vector>

// Reads a whole regular file. 0, or the system's error (EISDIR for a folder).
int read_whole_file(const std::string& path, std::string& bytes);

class CReplaceFiles {
 public:
  CReplaceFiles() = default;
  // Removes every new file that did not take its name.
  ~CReplaceFiles();
  CReplaceFiles(const CReplaceFiles&) = delete;
  CReplaceFiles& operator=(const CReplaceFiles&) = delete;

  // Writes the new contents of `path` beside it. A symbolic link at `path`
  // stays: the file it leads to is replaced. The new file keeps the mode of
  // the file it replaces; a file made anew gets the usual mode. 0, or the
  // system's error (nothing is left behind then).
  int stage(const std::string& path, const std::string& bytes);
  // The same with the bytes and the mode of `source`.
  int stage_copy(const std::string& path, const std::string& source);

  // The new files take their names, in the order they were staged. 0, or the
  // system's error; failed() then names the file (as given to stage) that
  // could not be replaced, and every file is as it was before.
  int commit();
  const std::string& failed() const { return m_failed; }

  // Removes at once every new file that did not take its name (and the old
  // files' second names), as the destructor would: a failure is reported
  // only once nothing of the attempt takes room beside the user's files.
  void discard();

 private:
  struct Entry {
    std::string path;    // as the caller named it
    std::string target;  // the file that is replaced
    std::string fresh;   // the new contents, beside target
    std::string backup;  // the old file under a second name while others follow
    bool had_old = false;
    bool renamed = false;
  };
  int stage_entry(const std::string& path, const std::string& bytes, int mode);
  void roll_back(std::size_t count);

  std::vector<Entry> m_entries;
  std::string m_failed;
};
