// The recent scene list: the last 16 scenes opened or saved under a new
// name, most recent first, kept in the profile (section "MRU", values "0" to
// "15") and shown in the File menu and as the open button's pop-up.
#pragma once

#include <string>
#include <vector>

class QWidget;

enum : int { ID_FILE_MRU_FIRST = 57616, ID_FILE_MRU_LAST = 57631 };

struct CMruList {
  int capacity = 16;
  std::vector<std::string> paths;
  std::string placeholder;  // the File menu's item shown while the list is empty
};

extern CMruList g_mru_list;

void LoadMruList();
void SaveMruList();
void AddToMruList(const std::string& path);
void UpdateMruMenu();
std::string GetMruPath(int id);
// Pops the list up under the anchor; the chosen path, or "".
std::string TrackMruPopup(QWidget* anchor);
