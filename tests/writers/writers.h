// Every place the programs write a file, as one table: each row is a writer
// as the user meets it (the command, dialog or program that writes), run
// once on a folder that is read-only and once on a disk that is full (real
// file systems in a mount namespace of the test's own). Whatever it writes,
// a failure must tell the user what failed as the user knows it, where, and
// the system's reason, and leave the folder exactly as it was: nothing
// half-made, no temporary file, an old file byte for byte.
//
// Rows come from the files beside this one, one file per group of writers;
// the test (writers_gui_test.cpp) runs them all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

class CMainFrame;
class CWorld;

namespace writers {

namespace fs = std::filesystem;

enum class Disk { read_only, full };

// One row's run: the fresh folders it works in, the editor when the row
// asks for one, and what the user was told.
class Run {
 public:
  virtual ~Run() = default;

  Disk disk = Disk::read_only;
  // The row's own folder (XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR lie
  // inside it while the row runs).
  virtual const lftest::TempDir& dir() const = 0;
  // The folder made read-only or full, once prepare has named it.
  fs::path folder;
  // The system's words for the failure the folder causes ("Read-only file
  // system", "No space left on device").
  std::string why;
  // On a full disk, the free bytes the writer finds: the row's room, which
  // prepare may set from what it made (room for part of a copy).
  std::uintmax_t room = 0;

  // The installation folder of the editors the row starts: "install/" in
  // the row's folder, SysDataE/, SysDataR/, Userdata/ and help/ copied from
  // the build's on the first call.
  virtual fs::path install() = 0;
  // The editor as the program starts it: its installation folder is
  // install(), the main frame shown and a world with a device in view 3.
  // From prepare (then the folder is made read-only or full after it) or
  // from act (an editor started on the read-only or full folder).
  virtual CMainFrame* open_editor() = 0;
  // The editor goes without asking anything (what it would ask was the
  // row's to check).
  virtual void close_editor() = 0;
  virtual CMainFrame* frame() const = 0;
  virtual CWorld* world() const = 0;
  // A second folder that nobody may write to for the rest of the row (the
  // installation of an editor that is installed read-only); false when it
  // cannot be made so.
  virtual bool make_unwritable(const fs::path& folder) = 0;
  // The installation folder of the build (the programs and their data).
  static fs::path build_install();

  // What the user was told: every message box of this process, and what a
  // program the row started wrote on its standard error (the row appends
  // it, with its boxes when the program shows its own).
  lftest::MessageBoxRecorder* boxes = nullptr;
  std::string told_stderr;
};

struct Row {
  // The writer as the user knows it, and the case ("scene Save (File > Save)").
  std::string writer;
  Disk disk = Disk::read_only;
  // On a full disk: the free bytes the writer finds (0: none). The disk is
  // large enough for what the folder held, plus this.
  std::uintmax_t room = 0;
  // Makes the files the writer starts from (and opens the editor when the
  // writer is one of its commands); returns the folder that is then made
  // read-only or full. Everything below it is compared before and after.
  std::function<fs::path(Run&)> prepare;
  // Does what the user does. Boxes that ask are answered by queueing answers
  // on run.boxes; unscripted boxes get their default answer.
  std::function<void(Run&)> act;
  // Texts the user must be told, each found whole inside one box or inside
  // the standard error of a started program: "{why}" stands for the
  // system's words, "{dir}" for the row's folder, "{folder}" for the folder
  // that could not be written (each without a trailing '/').
  std::vector<std::string> told;
  // Names below the folder (relative, '/'-separated) that may differ after
  // the run (a file the writer may rightly change, e.g. a log it appends to);
  // a name ending in '/' stands for everything below it, the folder itself
  // included (the row's check then says what may be there).
  std::vector<std::string> may_change;
  // Further checks after the run (the editor's lists show what is on disk...).
  std::function<void(Run&)> check;
  // What the next use does once there is room again: runs after check, when
  // the folder has become writable (the read-only mount taken away, the full
  // disk's filler removed) with what the run left in it.
  std::function<void(Run&)> then;
};

// The demo scene copied into the row's folder "scenes/" as `name` (one
// there already is replaced); its path.
std::string demo_scene(Run& run, const std::string& name = "demo.lfd");
// Opens the scene through File > Open in the row's editor, as the user does.
void open_scene(Run& run, const std::string& scene);
// 选择 > 所有可见对象, then the installation's material library entry `entry`
// ("Brick") chosen in 材质库 and applied with 确定, as the user does.
void apply_library_material(Run& run, const std::string& entry);

// The room `bytes` take on the rows' disks, whose files take whole pages
// of 4 KiB.
inline std::uintmax_t pages(std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; }

// The rows, by group; each group lives in its own file.
std::vector<Row> scene_rows();
std::vector<Row> library_rows();
std::vector<Row> build_rows();
std::vector<Row> installer_rows();
std::vector<Row> firstuse_rows();
std::vector<Row> editor_rows();

}  // namespace writers
