// What a store into a library (a material library entry, a preset) tells
// the user and the log. While it writes, the plain reports of the layers
// below are held back and logged as they are (HeldBoxes, as for a scene
// save), so that no box shows the name of a file the store writes first
// under a temporary name. A store that fails shows one box that names the
// entry the user stores and the reason,
//   "<file>, 保存失败, 原有文件未改变。"
//   "<reason>"
// and logs the same as one line at level 4; a store that succeeds shows
// afterwards what was held back. Deleting or renaming an entry reports the
// same way with its own word for what failed ("删除失败", "重命名失败").
#pragma once

#include <string>

#include "core/appinfo/appinfo.h"
#include "editor/shell/filecmd/heldboxes.h"

class CBaseLog;
class QWidget;

class CLibStoreReport {
 public:
  // Holds the boxes from now on. `file` is the entry as the user knows it,
  // `failed` what the box says failed.
  CLibStoreReport(CBaseLog* log, QWidget* owner, std::string file, std::string failed = "保存失败");

  // The store failed for `reason`: the box and the log line. Returns "" for
  // the caller to hand on as "nothing stored".
  std::string fail(const std::string& reason);
  // The store failed because the library's copy in the user's data folder
  // could not be made (appinfo::get_place_to_write): the reason names that
  // copy and the system's words.
  std::string fail_copy(const appinfo::WritePlace& place);
  // The store succeeded: what was held back is shown now.
  void succeeded();

 private:
  CBaseLog* m_log;
  QWidget* m_owner;
  std::string m_file;
  std::string m_failed;
  HeldBoxes m_held;
};
