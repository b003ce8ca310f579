// The recent scene list: the last scene files opened or saved under a new
// name, most recent first, kept in the user profile and shown as numbered
// entries in the File menu (in place of its placeholder item) and as a
// pop-up under the tool bar's open button.
#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

class QWidget;

// Command ids of the entries: entry i has ID_FILE_MRU_FIRST + i. The first
// id is also the placeholder item's, shown while the list is empty.
constexpr int ID_FILE_MRU_FIRST = 57616;
constexpr int ID_FILE_MRU_LAST = 57631;

class CMruList {
 public:
  explicit CMruList(int capacity = 16);
  CMruList(const CMruList&) = delete;
  CMruList& operator=(const CMruList&) = delete;

  // The profile the list lives in: HKEY_CURRENT_USER\Software\<company>\<app>
  // (by default "Lumenfield-1.0" and "LFD-Studio"), section "MRU", string
  // values "0", "1"... ("" an empty slot).
  void set_profile(const std::string& company, const std::string& app);
  // Or the profile a function gives at each read and write.
  void set_profile_source(std::function<platform::registry::Profile()> source);
  // The File pop-up that shows the entries (null: none).
  void set_file_menu(QMenu* menu);
  // Or the pop-up a function gives at each use (the frame may rebuild its menu).
  void set_file_menu_source(std::function<QMenu*()> source);
  QMenu* get_file_menu() const;

  // Reads the profile (up to the first empty value), takes the placeholder
  // text from the File menu's first entry item and rebuilds the entries.
  void load();
  // Writes every slot of the profile; false when a write failed, with `why`
  // (when given) the profile's file and the system's reason.
  bool save(std::string* why = nullptr) const;
  // While set, add and save do nothing: a run that is not the user's own
  // (a batch run) leaves the list and the profile as they are.
  void set_read_only(bool read_only) { m_read_only = read_only; }
  bool is_read_only() const { return m_read_only; }
  // Puts a path first; an equal entry (exact, case-sensitive) moves, and the
  // oldest entry drops off beyond the capacity. An empty path is ignored.
  void add(const std::string& path);
  // Puts the entries into the File menu, or the placeholder when there are none.
  void update_menu();
  // The item of the first entry is enabled only while there is an entry;
  // applied when the File menu is about to be shown.
  void update_menu_state() const;
  // The path of the entry with that command id, "" when there is none.
  std::string get_path(int id) const;
  // Pops the entries up below the anchor window; the chosen path, "" when
  // nothing was chosen.
  std::string track_popup(QWidget* anchor) const;

  // The text of entry index (from 0): "&<index + 1> <path>", with every '&'
  // of the path doubled so that it shows as itself.
  static std::string entry_text(int index, const std::string& path);

  int get_capacity() const { return m_capacity; }
  const std::vector<std::string>& get_paths() const { return m_paths; }
  const std::string& get_placeholder() const { return m_placeholder; }

 private:
  std::vector<std::string> entry_texts() const;
  platform::registry::Profile profile() const;

  int m_capacity;
  std::vector<std::string> m_paths;
  std::string m_placeholder;
  std::string m_company = "Lumenfield-1.0";
  std::string m_app = "LFD-Studio";
  std::function<platform::registry::Profile()> m_profile_source;
  QPointer<QMenu> m_file_menu;
  std::function<QMenu*()> m_file_menu_source;
  bool m_read_only = false;
};

// The editor's one list.
extern CMruList g_mru_list;

// The list's operations as the frame and the commands call them.
void LoadMruList();
void SaveMruList();
void AddToMruList(const std::string& path);
void UpdateMruMenu();
std::string GetMruPath(int id);
std::string TrackMruPopup(QWidget* anchor);
