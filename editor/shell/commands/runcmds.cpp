#include "editor/shell/commands/runcmds.h"

#include <string>

#include "editor/shell/app/app.h"
#include "editor/shell/commands/standalone.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/world/world.h"

void OnMakeStandaloneExe(QWidget* parent) {
  if (!g_world) return;
  std::string path = g_world->GetOutputPath();
  MakeStandaloneExe(g_world, path, parent);
  g_world->SetOutputPath(path);
}

void OnProjectSetup(QWidget* parent) {
  if (!g_world) return;
  if (RunProjectSetup(g_world, parent)) g_world->update_ui(1);
}
