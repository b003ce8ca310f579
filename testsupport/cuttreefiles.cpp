#include "testsupport/cuttreefiles.h"

namespace lftest {

std::vector<CutTreeFile> cut_tree_files() {
  const std::string header("tpk\0" "1.0\0", 8);
  std::string name("root");
  name.resize(48, '\0');
  // id 1, parent 0, type 3 (int), sub type 0, length 4, value 7
  const std::string int_root = header + name + std::string("\1\0\0\0" "\0\0\0\0" "\3\0" "\0\0" "\4\0\0\0" "\7\0\0\0", 20);
  return {{"only the file header", header}, {"empty", std::string()}, {"root is a data node", int_root}};
}

}  // namespace lftest
