// Scenes for the save tests whose every file says which version it is: the
// models "<tag>_a" and "<tag>_b", the script function "<tag>_func" (the
// ".script" side file) and the first view's camera speed (the ".ini").
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "outside/lf3d/world.h"
#include "testsupport/testsupport.h"

namespace taggedscene {

// A number of the tag, kept as the first view's camera speed.
inline int tag_speed(const std::string& tag) {
  int n = 1000;
  for (unsigned char c : tag) n += c;
  return n;
}

// The world becomes the scene of the tag, changed since its last save.
inline void fill_scene(CBaseWorld& w, const std::string& tag) {
  w.new_project();
  w.layout.get(0)->get_own_cam_obj()->speed = static_cast<float>(tag_speed(tag));
  for (const char* suffix : {"_a", "_b"}) w.model_scene.models.push_back(IModel::create_empty(&w, tag + suffix));
  auto f = IFunc::create_func(tag + "_func");
  f->set_script("print(\"" + tag + "\")");
  w.config_scene.add_function(f, 1, nullptr);
  w.set_modified();
}

// The tag of the scene at path, read back by a fresh world; "" when the file
// cannot be opened as a scene, "?" when it is not a scene of fill_scene.
inline std::string scene_tag(const std::filesystem::path& path) {
  CBaseWorld reader;
  if (!reader.open_project(path.string())) return {};
  if (reader.model_scene.models.size() != 2) return "?";
  const std::string name = reader.model_scene.models[0]->get_name();
  return name.substr(0, name.size() - 2);
}

// Every entry of the folder with its bytes (a link as "-> <where>", a
// folder as "<folder>", a named pipe as "<pipe>", never opened).
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink())
      out[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_fifo())
      out[name] = "<pipe>";
    else
      out[name] = e.is_directory() ? "<folder>" : lftest::TempDir::read(e.path());
  }
  return out;
}

}  // namespace taggedscene
