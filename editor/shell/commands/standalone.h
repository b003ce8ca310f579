// The stand-alone executable build: the open scene, the scene player and
// what the player needs, packed by the outside archiver into one
// self-extracting program.
//
// The installation folder holds the three outside programs: "LFD-Player.exe"
// (the player, packed), "lfsfx.dll" (the self-extracting stub) and "pak.dll"
// (the archiver, run as a program). The build stages everything in a private
// pack folder P = <temporary folder>~pak<number>/ under the staging folder
// S = P + N + "/" (N the output's name without folder and extension), which
// becomes the archive's one top folder:
//   S/BIN/   the player, the installation's libraries ("*.dll" and "*.so"
//            regular files not named in preset.ini's "pak_excluded_dll"),
//            and a copy of the run-time data folder as SysDataR/;
//   S/DATA/  the scene saved as "demo.lfd" with its side files, its textures
//            converted to DDS in demo_textures/, beside them every other
//            file the scene names (the start-up picture, the sounds), so
//            the built program needs nothing of the building machine.
// P is removed again whatever happened.
#pragma once

#include <string>
#include <vector>

class CBaseWorld;
class QWidget;

// The whole build on the remembered output path (filled from the project's
// name when empty; the dialog edits it). 1 when the executable was built.
// The outcome goes to the world's log: "Build EXE Ok! <path>" at level 1, or
// "Failed to build EXE! <path>" at level 4 (also after Cancel); on success
// the user may start the result at once, and is told first what the scene
// names that the program lacks (not found when it was built).
int MakeStandaloneExe(CBaseWorld* world, std::string& output_path, QWidget* parent = nullptr);

// Fills the staging folder S (ending with '/'); 1 on success, 0 after the
// failure was shown. A write the temporary folder refuses (full, read-only)
// is told as that: the step's own text, then that the build's temporary
// folder ($TMPDIR as the user set it) is full or cannot be written, the
// system's reason, and that the scene and the old program `output` (when
// there is one) did not change. Files the scene names that were not found
// (the start-up picture, a sound) are added to `lacking` as
// "<what>: <file>"; the program goes without them.
int StagePakFiles(CBaseWorld* world, const std::string& staging, QWidget* parent = nullptr,
                  const std::string& output = {}, std::vector<std::string>* lacking = nullptr);

// The installation folder's player.
std::string GetPlayerExePath();
// The installation folder's stub when it exists; otherwise "sfx not found!"
// is logged and shown and the answer is "".
std::string GetSfxModulePath(CBaseWorld* world, QWidget* parent = nullptr);

// Runs the archiver on S (its parent P as the working folder) to write the
// output with the stub in front; 1 when the archiver ended by itself with 0
// and the output exists, 0 after the failure was shown. An old output is
// replaced only by a complete new one: a failed build leaves it as it was.
// When the archiver fails on its own, the box names the output and the
// archiver's reason: "<output>, 该文件已存在，并且无法覆盖 (<why>)!" when an
// old output could not be replaced, else "<output>, 编译Exe文件失败 (<why>)!";
// the log keeps the archiver's own line.
int RunPacker(CBaseWorld* world, const std::string& output, const std::string& stub, const std::string& staging,
              QWidget* parent = nullptr);
