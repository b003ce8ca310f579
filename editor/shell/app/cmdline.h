// The editor's command line: a scene path opens that scene; the flag
// OPEN_FROM_MAX_EXPORT (after "/" or "-", any letter case) leaves the scene
// open at that moment without a file name, so the next save asks for one.
// Other flags are ignored.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMyCmdLineInfo {
 public:
  // What an argument does. The defaults act on the editor (OpenSceneFile
  // with the long name, the world's set_project_filename("")).
  std::function<void(const std::string& path)> open_scene;
  std::function<void()> clear_project_name;

  CMyCmdLineInfo();

  // One argument: flag set when it began with "/" or "-" (which is removed).
  void ParseParam(const std::string& param, bool flag, bool last);

  // Splits the arguments into flags and plain ones and calls ParseParam for
  // each in order. "-x" is a flag. "/x" is a flag only when x has no further
  // "/" and names no existing file or folder: on this system most paths
  // begin with "/", and a scene path must never be mistaken for a flag.
  void ParseCommandLine(const std::vector<std::string>& args);

  // Whether the argument counts as a flag (see ParseCommandLine).
  static bool IsFlag(const std::string& arg);
};
