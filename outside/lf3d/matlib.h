// Material library entries: one material in its own ".material" file, with
// the texture files it uses copied into a folder beside it (layout in
// README.md). The material panel stores entries, the library panel lists,
// loads, renames and removes them.
#pragma once

#include <functional>
#include <string>

#include "render/items/mycom.h"
#include "render/texture/texplace.h"

class CBaseLog;
class gCore;
class IMaterial;
class QWidget;

namespace matlib {

// Writes mtl into `file`. Its texture files are copied into the file's
// texture folder ("<file without extension>_textures/", made when missing)
// and stored by their pure names. 1 on success; 0 (and no file) when the
// file could not be written, with the reason in `reason` when given (the
// file and its texture folder by their names, the system's words).
int save_mtl_to_mtl_file(IMaterial* mtl, const std::string& file, std::string* reason = nullptr);

// The material of `file`, its textures looked up in the file's texture
// folder. Null, with the reason logged at level 4, for a file that is
// missing, not a sound tpk file, not a material file, of a newer version,
// or whose material node is damaged (a key of the wrong node type).
CMyComPtr<IMaterial> load_mtl_from_mtl_file(gCore* core, const std::string& file);

// Writes the preview picture of an entry being stored into `jpg`: 1 when it
// is written; 0 when there is none to write (the entry then keeps its old
// preview); minus the system's reason (an errno) when it could not be
// written, which fails the store: the preview is part of the entry.
using PreviewWriter = std::function<int(const std::string& jpg)>;
// What a preview writer answers for a picture that `write` writes through
// platform::imageio (non-zero when written): 1, or minus the system's reason
// for the failed write (EIO when there is none).
int preview_written(const std::function<int()>& write);

// Stores mtl as the entry `file` (its ".material" name), replacing an entry
// of that name in any letter case, whose spelling is kept. The new material
// file, its texture folder and its preview (written by `preview` when given)
// are made complete under temporary names beside the entry and only then
// swapped in. When a step fails the old entry stays as it was, textures and
// preview included, and nothing temporary is left: the answer is 0, with
// the reason in `reason` when given: the step that failed, naming the
// entry's own files (never a temporary one) and the system's words. Stores
// into one folder, from any process, take their turns. 1 on success.
//
// A store cut short (the process killed, the machine stopped) is finished or
// undone by recover_interrupted_stores: once the new entry is complete a
// record naming the entry is written, and from then on the store is
// finished; before that it is undone. So the entry is always either the old
// one or the new one, never a mix.
int store_mtl_entry(IMaterial* mtl, const std::string& file, const PreviewWriter& preview = {},
                    std::string* reason = nullptr);

// Finishes or undoes the stores into `folder` that were cut short (nothing
// happens while another process stores into the folder: its own turn comes
// later). Library lists call it before they show a folder. An empty folder
// name does nothing. The number of stores put right.
int recover_interrupted_stores(const std::string& folder);

// Steps of store_mtl_entry, in their order, at which a test can stop it.
enum class StoreStep {
  textures_copied,   // the new material, its textures and preview are written
  committed,         // the record naming the entry is written
  old_folder_aside,  // the old texture folder is moved aside
  folder_swapped,    // the new texture folder has replaced the old one
  preview_swapped,   // the new preview has replaced the old one
  material_swapped,  // the new material file has replaced the old one
};
// Called at each step; a nonzero answer fails the step (as an input/output
// error). At material_swapped the entry is already the new one and the
// answer is not consulted. Empty: no hook.
using StoreFaultHook = std::function<int(StoreStep)>;
void set_store_fault_hook(StoreFaultHook hook);

// The material of `file` for applying it to a scene: the entry's texture
// folder is copied into a fresh folder in this process's applied-copies
// folder (under applied_textures_root()) and the material's textures are
// read from that copy, so that nothing done to the entry afterwards (rename,
// overwrite, delete) reaches the scene. A save brings such textures beside
// the scene. Null as load_mtl_from_mtl_file, or when the copy cannot be
// made (then a box names the entry, the temporary folder and the system's
// reason: applied_copy_or_say).
CMyComPtr<IMaterial> load_mtl_for_apply(gCore* core, const std::string& file);
// The folder holding the copies made by load_mtl_for_apply in every process
// ("" when no private working folder can be made). Ends with '/'. Each
// process keeps its copies in a folder of its own below it, marked as in use
// while the process runs (platform/folders/processfolder.h).
std::string applied_textures_root();
// Removes every copy this process made: the editor calls it at its end,
// when no scene is open any more (a saved scene has its own copies beside
// it).
void remove_applied_copies();
// Removes the copies of processes that no longer run (an editor that ended
// without clearing up); those of running editors stay. The editor calls it
// when it starts.
void remove_abandoned_applied_copies();

// The same for any kind of applied copy, in "<kind>/" of the private working
// folder (the material library's kind is kAppliedMaterials); the abandoned
// ones include the folders "<loose_prefix>XXXXXX/" that lay right under it
// before each process kept a folder of its own.
inline constexpr const char* kAppliedMaterials = "applied_materials";
std::string applied_copies_root(const std::string& kind);
void remove_applied_copies(const std::string& kind);
void remove_abandoned_applied_copies(const std::string& kind, const std::string& loose_prefix);

// A working copy of the library folder `from` (an entry's or a preset's
// texture folder): a fresh folder "<prefix>XXXXXX/" in this process's folder
// of the kind, holding a copy of everything in `from`. It remembers where it
// came from (known_texture_name). "" when it cannot be made whole; nothing
// is left behind then, and `err` (when given) receives the system's errno
// (0 when the editor's working folder itself could not be had).
std::string make_applied_copy(const std::string& kind, const std::string& prefix, const std::string& from,
                              int* err = nullptr);
// make_applied_copy for applying the library entry `entry` (its file as the
// user knows it) of textures in `from`. "" when the copy cannot be made:
// nothing of the entry is to be applied then, and one box (owned by `owner`)
// and one log line (in `log`) say what was not applied, where and why:
//   "<entry>, <what>未应用:"
//   "无法复制<what>贴图到临时文件夹 <the temporary folder>: <the system's reason>"
// `what` is what the user calls the entry ("材质", "天空盒").
std::string applied_copy_or_say(const std::string& kind, const std::string& prefix, const std::string& from,
                                const std::string& entry, const std::string& what, CBaseLog* log,
                                QWidget* owner = nullptr);
// Forgets and removes a working copy made by make_applied_copy.
void drop_applied_copy(const std::string& copy);
// The name the user knows a texture file by, for messages: a file in one of
// this process's working copies is named by the library file it was copied
// from (the entry's or preset's own picture); any other file by itself.
std::string known_texture_name(const std::string& file);
// The reason a save gives for a texture it could not keep: "贴图无法保存: "
// and the picture as the user knows it (known_texture_name), where it was
// to go (`folder`, named as the user knows it) and the system's words.
std::string texture_failure_text(const CTexPlacer::Failure& f, const std::string& folder);

// An entry is three parts: its ".material" file, its ".jpg" preview and its
// "<name>_textures/" folder, each found without regard to the letter case
// of its name. Rename gives all three the target's name (the target names
// the new ".material" file; the other parts follow its name). A part that
// does not exist is left out, but the ".material" file must exist and no
// target part may. When one move fails, the parts already moved are moved
// back and the answer is 0, with the reason in `reason` when given (the
// part by its own name and the system's words); 1 when everything moved.
// Symbolic links are moved as links.
int rename_mtl_file(const std::string& file, const std::string& target, std::string* reason = nullptr);
// Deletes the entry's three parts (those that exist), never following a
// symbolic link (a linked folder loses the link, not its contents). All or
// nothing: the parts are first moved aside under a store's stage name, and
// when one of them cannot be moved the others go back, the entry stays
// whole and the answer is 0 (the reason in `reason` when given). 1 when the
// entry is gone; what of the moved parts cannot be removed (a folder inside
// that refuses) is left under the stage name for the next recovery of the
// folder to clear.
int remove_mtl_file(const std::string& file, std::string* reason = nullptr);

}  // namespace matlib
