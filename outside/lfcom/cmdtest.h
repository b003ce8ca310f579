// CDlgCmdTest: the script editor. do_modal edits the script of the world's
// function of that name, or with an empty name the scene's whole script
// (every function of the configuration scene, and new ones), through the
// installed handler: by default a modal editor that writes the texts back
// on OK and marks the configuration scene changed when they differ. Tests
// install a handler that answers instead.
#pragma once

#include <functional>
#include <string>

class CBaseWorld;
class QWidget;

class CDlgCmdTest {
 public:
  // Non-zero when the user confirmed.
  using Handler = std::function<int(const std::string& func_name, CBaseWorld* world, QWidget* parent)>;

  static int do_modal(const std::string& func_name, CBaseWorld* world, QWidget* parent);
  // Installs a handler (an empty one puts the editor back); the old one.
  static Handler set_handler(Handler handler);
};
