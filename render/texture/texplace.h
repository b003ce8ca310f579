// Putting texture files into the folder that a save keeps them in: the
// texture folder beside a scene, a material library entry or a preset. One
// placer serves one save (it lives in the save's CSaveOpt):
// - a source placed once is not copied again: every texture of it gets the
//   same name;
// - a file the folder already holds with the same bytes is shared; a file
//   of the wanted name with other bytes is never written over, whoever wrote
//   it: the new file takes the first free name "name_1.ext", "name_2.ext" ...;
// - names set aside (a preview image the save writes itself) are never given
//   to a texture;
// - every file is written under a temporary name and takes its own name only
//   when it is complete, so a copy cut short never shows under a real name;
// - what could not be placed stays recorded as a failure for the save to
//   see, and the files this save made can be taken away when it fails.
// An animated texture (".atx") names its frame files, so it moves with them
// under their own names; a name among them that is taken by other bytes
// fails it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class CTexPlacer {
 public:
  struct Outcome {
    std::string name;  // the pure file name in the folder; "" when not placed
    int error = 0;     // 0, ENOENT (the source does not exist), or why it failed
  };
  // A file that could not be kept in a folder, and the system's reason.
  struct Failure {
    std::string file;    // the source (for a file made from one: that source)
    std::string folder;  // where it was to go
    int error = 0;       // errno
  };

  // A pure file name (letter case ignored) that no file of this save may take.
  void reserve_name(const std::string& name);

  // Makes the folder (with the missing folders above it) when it does not
  // exist; a folder made here goes again with remove_created() when empty.
  // Whether the folder exists now; when not, the files meant for it fail
  // with the reason it could not be made.
  bool prepare_folder(const std::string& folder);

  // Puts the file src into folder for this save (see above). A failure other
  // than a missing source is recorded in failures().
  Outcome place(const std::string& src, const std::string& folder);

  // A file the save makes itself from `key` (a texture converted to DDS):
  // the name written for that key before in this save, else a free name
  // starting from `wanted`; `write` fills the temporary file it is given
  // and answers whether it could. When it could not, nothing is made or
  // recorded (error EIO); any other failure is recorded.
  Outcome make_new(const std::string& key, const std::string& wanted, const std::string& folder,
                   const std::function<bool(const std::string& temp_file)>& write);

  // Something the save could not keep.
  void add_failure(const std::string& file, const std::string& folder, int error) {
    m_failures.push_back({file, folder, error});
  }
  const std::vector<Failure>& failures() const { return m_failures; }
  // Why nothing can be put into folder: the reason it could not be made,
  // ENOTDIR when something else has its name, else ENOENT; 0 when it is a
  // folder.
  int folder_error(const std::string& folder) const;

  // Where src was put in this save (full name), "" when it was not placed.
  std::string placed_file(const std::string& src) const;
  // The files this save made (full names), in order.
  const std::vector<std::string>& created() const { return m_created; }
  // Deletes every file this save made (after the save failed), and the
  // folders it made when they are empty again, and forgets them with
  // everything placed.
  void remove_created();

 private:
  struct Placed {
    std::string folder;  // folded
    std::string file;    // full name
  };
  bool reserved(const std::string& name) const;
  Outcome place_animated(const std::string& src, const std::string& folder, const std::string& key);
  Outcome fail(int error, const std::string& file, const std::string& folder);

  std::set<std::string> m_reserved;      // folded pure names
  std::map<std::string, Placed> m_done;  // folded source (or key) -> where it went
  std::vector<std::string> m_created;
  std::vector<std::string> m_made_folders;  // outermost first
  std::vector<Failure> m_failures;
  std::map<std::string, int> m_folder_errors;  // folded folder -> why prepare_folder could not make it
};
