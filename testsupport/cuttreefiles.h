// Tree files damaged at their start, as a full disk or a writer killed early
// leaves them: nothing after the 8-byte file header, nothing at all, and a
// first record that is a data node (an int) instead of the root directory.
#pragma once

#include <string>
#include <vector>

namespace lftest {

struct CutTreeFile {
  const char* what;
  std::string bytes;
};
std::vector<CutTreeFile> cut_tree_files();

}  // namespace lftest
