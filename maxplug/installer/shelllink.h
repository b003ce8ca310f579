// Shell-link files (".lnk"), the start-menu shortcuts a Windows program
// installed in a compatibility prefix leaves behind: what they say about
// where their target is, read from the documented binary layout (header,
// target item list, link information, strings, extra data). Nothing else of
// a link is read.
#pragma once

#include <string>

struct shell_link_paths {
  // The target's full local path as Windows wrote it (base path and common
  // suffix), "" when the link carries none.
  std::string local_base_path;
  // The target relative to the link file's own folder, "" when none.
  std::string relative_path;
  // The target's working folder, "" when none.
  std::string working_dir;
};

// Reads the bytes of a shell-link file. False, with out untouched, for
// anything but a whole, well-formed link: a wrong header, a structure that
// claims more bytes than there are, a string without its end, extra data
// without its closing block.
bool read_shell_link(const std::string& bytes, shell_link_paths& out);

// True when the bytes begin like a shell-link file (header size and class).
bool looks_like_shell_link(const std::string& bytes);
