// The safe save every save of the editor goes through. The world writes the
// scene and its side files (".ini", ".script") under a temporary name in the
// scene's folder; they are flushed to disk and then renamed over the scene
// and its side files, each rename an atomic replace. Until the last rename
// succeeded the old files can be put back: they are kept under backup names
// (hard links, or copies where the file system has none) while the new ones
// move in. Whatever step fails, the folder ends up with the complete old
// scene and side files as they were, no temporary file is left behind, and
// the log and a message box say why.
//
// A scene reached through a symbolic link is saved into the linked file (the
// link stays). A write-protected scene or side file is not replaced: the
// save is refused with the system's reason, whoever runs the editor. A
// scene whose name leaves no room for a side file's extension within the 255
// bytes of a file name is refused before anything is written, naming that
// side file. Nor is a side file that is no file (a folder, a named pipe, a
// device) replaced: refused in the words of the one reader of users' files.
// While a save runs it holds advisory locks on the files it made, so the
// next save of the scene removes what a killed save left behind (see
// SafeSaveProject).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CBaseWorld;
class CSaveOpt;
class QWidget;

// The steps of a safe save, in the order they run.
enum class SafeSaveStep {
  reserve,         // creating the temporary scene file (exclusively)
  write,           // the world writing the temporary scene and side files
  flush,           // flushing one temporary file to disk
  backup,          // keeping one old file under its backup name
  replace_scene,   // renaming the temporary scene over the scene
  replace_ini,     // renaming the temporary ".ini" over the scene's
  replace_script,  // renaming the temporary ".script" over the scene's
  restore,         // putting one old file back after a failed replace
  sync_folder,     // flushing the folder's entries to disk
};

// Test seam: called before each step with the file it works on; an answer
// other than 0 is taken as the errno of that step failing (the step is not
// run). An empty hook puts the default (no faults) back. Returns the old one.
using SafeSaveFaultHook = std::function<int(SafeSaveStep step, const std::string& path)>;
SafeSaveFaultHook set_safe_save_fault_hook(SafeSaveFaultHook hook);

// Test seam: the source of the numbers in temporary names (by default a
// random number mixed with the tick count). Returns the old one; an empty
// function puts the default back.
using SafeSaveNumberSource = std::function<std::uint32_t()>;
SafeSaveNumberSource set_safe_save_number_source(SafeSaveNumberSource source);

// The temporary name of a save to target with number n: the target without
// its extension followed by "-temp-<n>.lfd", in the target's folder. Where
// the target's name leaves no room for that (nor for the "-old.script" of a
// backup made from it), its stem is shortened and marked as its own
// (platform::folders::name_beside), the same for every save of the scene.
std::string safe_save_temp_name(const std::string& target, std::uint32_t n);

// The extensions of the side files written beside every scene file.
extern const char* const kSceneSideExts[2];  // ".ini", ".script"

// The file a save to `path` writes: the file that a symbolic link at path
// leads to (the link itself stays), else path itself; "" when its links go
// round in a loop.
std::string SafeSaveTarget(const std::string& path);

// The texture folder of a save to `path`: "<scene>_textures/" beside the
// file the save writes, since stored texture names are relative to where
// the scene file really lies, whichever name later opens it.
std::string SceneTextureFolder(const std::string& path);

// Saves the world's scene to target with the options (1 saved and in place,
// 0 failed, everything at target as it was). Before the scene is written,
// the files of earlier saves of this scene that no longer run are removed
// from its folder: "<stem>-temp-<n>.lfd" with its side files and the
// "<stem>-temp-<n>-old" backups, when none of them is locked by a save, is a
// symbolic link or is the world's own scene file. The outcome goes to the
// world's log: "Save OK, " and the file name at level 1, or "Save Failed! "
// (the rename and flush failures with their own marks) with the file name
// and the reason at level 4. A failure also shows one message box owned by
// parent: `heading` when given (the caller's words for what failed), the
// world's reason (or, when the save's own steps failed, a line of the same
// form: "场景文件保存失败: <scene>, 写入文件失败 (<file>: <reason>)!", also
// logged before them), then the save's failure lines, naming the scene as
// scene_name (by default target as given) and the save's files by the names
// they are written for, never by their temporary names; the reasons are the
// system's. The lines logged while the save runs, the world's and those of
// the layers below it included, name the files as the box does. Before that
// box shows, the files the failed save made (its temporary files and what it
// put into the texture folder, opt's placer) are gone and nothing holds them
// open, so a disk the save filled has its room back while the user reads the
// box. What the layers
// below the world would report in boxes of their own while it writes is
// logged instead, and shown after a save that succeeds. With `error`
// given, a failure leaves there the system's reason for it (errno; 0 when it
// was none of the system's), so a caller can tell a full or read-only disk.
int SafeSaveProject(CBaseWorld* world, const std::string& target, CSaveOpt* opt, QWidget* parent = nullptr,
                    const std::string& scene_name = {}, int* error = nullptr, const std::string& heading = {});
