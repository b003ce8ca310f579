#include "editor/shell/commands/runcmds.h"

#include <string>

#include "core/file/filefun.h"
#include "editor/shell/app/app.h"
#include "editor/shell/commands/standalone.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/world/world.h"

void OnMakeStandaloneExe(QWidget* parent) {
  if (!g_world) return;
  std::string path = g_world->GetOutputPath();
  // The name the build proposes follows the scene's (also after Save As
  // under another name): only a name the user gave instead is kept.
  const std::string scene = g_world->get_project_filename();
  const std::string proposed = scene.empty() ? std::string() : filefun::get_rename_ext_file(scene, ".exe");
  MakeStandaloneExe(g_world, path, parent);
  g_world->SetOutputPath(path == proposed ? std::string() : path);
}

void OnProjectSetup(QWidget* parent) {
  if (!g_world) return;
  if (RunProjectSetup(g_world, parent)) g_world->update_ui(1);
}
