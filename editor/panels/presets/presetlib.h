// Preset libraries: a folder of "tpk" pak files of one kind (UI styles, sky
// boxes, suns), each named by the user and with a texture folder beside it
// ("<name>_textures/") that holds copies of its textures and a preview
// image. One module serves every kind; a kind brings its folder, extension,
// name pattern, texts and the hooks that write, preview and load its own
// objects.
#pragma once

#include <functional>
#include <string>

#include "render/texture/texture.h"

class CBaseLog;
class CImageListCtrl;
class CPakFile;
class CPakNode;
class CSaveOpt;
class QWidget;

struct PresetKind {
  std::string folder;       // the library folder, ending with '/'
  std::string ext;          // ".skybox"
  std::string name_format;  // printf pattern of the free names, "Skybox%.2d"
  int only_loaded = 1;      // copy only loaded textures into the texture folder
  int thumb_size = 76;      // thumbnails are thumb_size x thumb_size
  std::string delete_question;  // "确定删除选中的天空盒及其相关资源吗?"
  std::string missing_text;     // after the file name: ", 该天空盒文件不存在!"
  std::string what = "样式";    // what the user calls a preset of the kind: "天空盒"
  // The kind's right-click menu: menu resource, pop-up and commands (0: none).
  int menu_id = 0, menu_popup = 0, cmd_apply = 0, cmd_delete = 0, cmd_edit = 0;

  // Writes the preset into the pak file's root.
  std::function<void(CPakNode* root, CSaveOpt& opt)> write;
  // Writes the preview image into the file it is given (a name of the
  // store's own in the texture folder, which becomes the preview when the
  // entry is complete): 1 when written, 0 when there is nothing to draw
  // (the entry keeps the preview it had), minus the system's reason (an
  // errno) when it could not be written, which fails the store.
  std::function<int(const std::string& file)> write_preview;
  // The preview image listed for a preset file; "" leaves the preset out.
  // Unset: the texture folder's "preview.jpg".
  std::function<std::string(const std::string& preset_file)> preview_path;
  // Loads the preset from the opened pak file's root; texture names are
  // looked up through the path information.
  std::function<void(CPakNode* root, const CTexPathInfo& pathinfo, const std::string& preset_file)> load;
  // Runs after the missing-file message of an apply.
  std::function<void(const std::string& preset_file)> on_missing;
  // The edit command of the right-click menu.
  std::function<void(const std::string& preset_file)> edit;
};

class CPresetLibrary {
 public:
  // The kind's folder is the place its getter gave; while the installation
  // is only read, the library reads and writes its copy in the user's data
  // folder as soon as that copy can be made (appinfo::get_place_to_write).
  explicit CPresetLibrary(PresetKind kind);

  const PresetKind& kind() const { return m_kind; }

  // The file of a name: library folder + name + extension.
  std::string preset_file(const std::string& name) const;
  // The file stored under the name, found without regard to letter case
  // (directly in the library folder); "" when there is none.
  std::string find_preset_file(const std::string& name) const;
  // The first name of the kind's pattern (00, 01, ... 99, 100 ...) that no
  // stored file has.
  std::string first_free_name() const;

  // Asks for a name (offering default_name) until it is usable or the user
  // cancels, then writes the preset: library and texture folders first, the
  // pak file and the preview under temporary names that take the entry's
  // names only once both are complete (with every texture kept in the
  // texture folder, none of them under the preview's name). A failure
  // leaves an old entry as it was, takes away what the store made (folders
  // included) and says in one box which preset failed and why
  // (CLibStoreReport), logged in `log`; so does a library whose copy in the
  // user's data folder cannot be made. Returns the preset file written, ""
  // when nothing was.
  std::string save_to_library(QWidget* owner, const std::string& default_name, CBaseLog* log = nullptr);

  // Thumbnail list set-up for the kind (once, before the first fill).
  void setup_list(CImageListCtrl& list) const;
  // Rebuilds the list from the library folder (the copy in the user's data
  // folder once it can be made), captions the preset names.
  void fill_list(CImageListCtrl& list);
  // The preset file of an item; "" for a bad index or an image that is not
  // the preview of an entry of this library.
  std::string file_of_item(const CImageListCtrl& list, int index) const;
  // The preset file a preview image belongs to: the folder holding the image
  // must be "<name>_textures" (any letter case) directly in the library
  // folder; the entry's real spelling when it exists. "" otherwise.
  std::string file_of_image(const std::string& image) const;

  // Asks the kind's question and deletes the selected entry with its texture
  // folder, then refills. All or nothing: when either cannot go, the entry
  // stays whole and one box names it and the system's reason (logged in
  // `log`); so does a library whose copy in the user's data folder cannot be
  // made. 1 when the entry was deleted.
  int delete_selected(CImageListCtrl& list, QWidget* owner, CBaseLog* log = nullptr);
  // Loads the selected entry through the kind's hook, its textures read
  // from a working copy (textures_for_apply; a failure there is said in a
  // box owned by `owner` and logged in `log`). 1 when it was loaded.
  int apply_selected(const CImageListCtrl& list, CBaseLog* log = nullptr, QWidget* owner = nullptr);
  // Where a preset applied to the scene finds its textures (`info`): a fresh
  // private copy of its texture folder under applied_textures_root(), so
  // that nothing done to the entry afterwards (delete, save over it) reaches
  // the scene, whose save then keeps the textures beside it; a preset
  // without a texture folder looks in its own folder. false when the copy
  // cannot be made: nothing of the preset is to be applied then, and one box
  // names the preset, the temporary folder and the system's reason, logged
  // in `log` (matlib::applied_copy_or_say).
  bool textures_for_apply(const std::string& preset_file, CTexPathInfo& info, CBaseLog* log = nullptr,
                          QWidget* owner = nullptr) const;
  // The folder holding those copies in every process ("" when no private
  // working folder can be made). Ends with '/'. Each process keeps its
  // copies in a folder of its own below it, marked as in use while the
  // process runs (platform/folders/processfolder.h).
  static std::string applied_textures_root();
  // Removes every copy this process made: the editor calls it at its end,
  // when no scene is open any more (a saved scene has its own copies beside
  // it).
  static void remove_applied_copies();
  // Removes the copies of processes that no longer run; those of running
  // editors stay. The editor calls it when it starts.
  static void remove_abandoned_applied_copies();
  // The kind's menu for the first selected entry, popped up at the cursor;
  // runs apply, delete (its failure logged in `log`) or edit. The chosen
  // command, 0 when none.
  int on_right_click(CImageListCtrl& list, QWidget* owner, CBaseLog* log = nullptr);

 private:
  std::string preview_of(const std::string& preset_file) const;
  // Deletes the preset file and its texture folder, both or neither; false
  // with the reason when the entry stays.
  bool remove_entry(const std::string& file, std::string& reason) const;

  PresetKind m_kind;
};
