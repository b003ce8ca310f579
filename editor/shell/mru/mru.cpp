/*
 * Keeps recent paths in g_mru_list and moves them between the profile and the menus. LoadMruList
 * also refreshes the File menu, but AddToMruList changes memory alone: SaveMruList and
 * UpdateMruMenu have to follow for the change to reach the profile and the menu.
 */
#include "editor/shell/mru/mru.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cstdio>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "outside/lfcom/menufun.h"

CMruList g_mru_list;

namespace {

// The "&" makes the number's first digit the item's shortcut key: the first path becomes "&1 "
// plus the path.
std::vector<std::string> entry_texts() {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < g_mru_list.paths.size(); ++i)
    texts.push_back("&" + std::to_string(i + 1) + " " + g_mru_list.paths[i]);
  return texts;
}

QMenu* file_menu() { return g_mainframe ? g_mainframe->GetMainMenuPopup(0) : nullptr; }

}  // namespace

void LoadMruList() {
  g_mru_list.paths.clear();
  CLFApp* app = AfxGetApp();
  if (app) {
    const auto profile = app->GetProfile();
    for (int i = 0; i < g_mru_list.capacity; ++i) {
      const std::string path = profile.get_string("MRU", std::to_string(i));
      if (path.empty()) break;
      g_mru_list.paths.push_back(path);
    }
  }
  if (QMenu* menu = file_menu())
    if (QAction* a = menufun::find_command(menu, ID_FILE_MRU_FIRST))
      g_mru_list.placeholder = a->text().left(256).toStdString();
  UpdateMruMenu();
}

void SaveMruList() {
  CLFApp* app = AfxGetApp();
  if (!app) return;
  auto profile = app->GetProfile();
  // Writes every slot, the unused ones empty, so old entries do not return: loading stops at the
  // first empty slot.
  for (int i = 0; i < g_mru_list.capacity; ++i) {
    const std::string value = i < static_cast<int>(g_mru_list.paths.size()) ? g_mru_list.paths[static_cast<std::size_t>(i)] : std::string();
    profile.set_string("MRU", std::to_string(i), value);
  }
}

void AddToMruList(const std::string& path) {
  auto& p = g_mru_list.paths;
  // Removed before it is inserted, a known path moves up instead of appearing twice: A, B, C with
  // C added gives C, A, B.
  p.erase(std::remove(p.begin(), p.end(), path), p.end());
  p.insert(p.begin(), path);
  if (static_cast<int>(p.size()) > g_mru_list.capacity) p.resize(static_cast<std::size_t>(g_mru_list.capacity));
}

void UpdateMruMenu() {
  QMenu* menu = file_menu();
  if (!menu) return;
  menufun::update_menu_inplace(menu, ID_FILE_MRU_FIRST, g_mru_list.placeholder, entry_texts(), nullptr, {});
}

std::string GetMruPath(int id) {
  // Ids count up from the first: 57618 gives index 2. An id beyond the list gives "".
  const int index = id - ID_FILE_MRU_FIRST;
  if (index < 0 || index >= static_cast<int>(g_mru_list.paths.size())) return {};
  return g_mru_list.paths[static_cast<std::size_t>(index)];
}

std::string TrackMruPopup(QWidget* anchor) {
  QMenu popup(anchor);
  menufun::append_to_last(&popup, ID_FILE_MRU_FIRST, g_mru_list.placeholder, entry_texts(), nullptr, {});
  const int cmd = menufun::pop_menu(&popup, anchor, 1);
  return cmd > 0 ? GetMruPath(cmd) : std::string();
}
