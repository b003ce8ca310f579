/*
 * Keeps recent paths in a CMruList whose profile and File menu can each be given directly or
 * through a function. Both are best set before load, which reads the one and updates the other.
 * add changes memory alone; save and update_menu carry the change to the profile and the menu. The
 * free functions at the end forward to g_mru_list.
 */
#include "editor/shell/recent/mrulist.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <memory>

#include "outside/lfcom/menufun.h"
#include "platform/ui/longnames.h"

namespace {

const char kSection[] = "MRU";
// The placeholder text is read up to this many characters.
constexpr int kPlaceholderMax = 256;
// Marks the menu items that show entries (not the placeholder).
const char kEntryProperty[] = "lf_recent_entry";

// A path of any length keeps its menu within the screen: shortened in
// its middle, the whole path in the entry's tool tip.
void show_paths(QMenu* menu, const std::vector<std::string>& paths) {
  // Finds the items by id, so they must already be in the menu. The prefix repeats the numbering
  // of entry_text, counted from 1.
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (QAction* a = menufun::find_command(menu, ID_FILE_MRU_FIRST + static_cast<int>(i)))
      platform::ui::set_name_entry(a, QString::fromStdString(paths[i]), platform::ui::Elide::Middle, menu,
                                   QStringLiteral("&%1 ").arg(i + 1));
}

}  // namespace

CMruList g_mru_list;

// A capacity of 0 or less becomes 1, so the list has room for at least one path.
CMruList::CMruList(int capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

void CMruList::set_profile(const std::string& company, const std::string& app) {
  m_company = company;
  m_app = app;
  // The source is dropped because profile() prefers it and would otherwise pass over the names
  // just set.
  m_profile_source = nullptr;
}

void CMruList::set_profile_source(std::function<platform::registry::Profile()> source) {
  m_profile_source = std::move(source);
}

platform::registry::Profile CMruList::profile() const {
  // The source is asked at each call, so every load and save works with the profile it names at
  // that moment.
  return m_profile_source ? m_profile_source() : platform::registry::user_profile(m_company, m_app);
}

void CMruList::set_file_menu(QMenu* menu) {
  m_file_menu = menu;
  // Each of the two menu setters clears what the other one set, so the last call decides.
  m_file_menu_source = nullptr;
}

void CMruList::set_file_menu_source(std::function<QMenu*()> source) {
  m_file_menu = nullptr;
  m_file_menu_source = std::move(source);
}

QMenu* CMruList::get_file_menu() const { return m_file_menu_source ? m_file_menu_source() : m_file_menu.data(); }

void CMruList::load() {
  m_paths.clear();
  const auto p = profile();
  for (int i = 0; i < m_capacity; ++i) {
    std::string path = p.get_string(kSection, std::to_string(i));
    // A gap ends the list: what follows it is not read.
    if (path.empty()) break;
    m_paths.push_back(std::move(path));
  }
  // Once entries have replaced the placeholder item, its id belongs to the
  // first entry: the text read before stays.
  if (QMenu* menu = get_file_menu())
    if (QAction* a = menufun::find_command(menu, ID_FILE_MRU_FIRST); a && !a->property(kEntryProperty).toBool())
      m_placeholder = a->text().left(kPlaceholderMax).toStdString();
  // Comes last because it can replace the placeholder item, whose text has to be read before that.
  update_menu();
}

// A read-only list counts as saved: nothing is written and why is left alone. On a failure, slots
// before the failing one have already been written.
bool CMruList::save(std::string* why) const {
  if (m_read_only) return true;
  auto p = profile();
  for (int i = 0; i < m_capacity; ++i) {
    // Slots past the end are written empty. When a list shrinks from 5 paths to 2, slots 2 to 4
    // are emptied, and load stops at slot 2.
    const std::string value = i < static_cast<int>(m_paths.size()) ? m_paths[static_cast<std::size_t>(i)] : "";
    std::string reason;
    // The first slot that cannot be written stops the save: the others
    // would fail the same way.
    if (!p.set_string(kSection, std::to_string(i), value, &reason)) {
      if (why) *why = p.file() + ": " + reason;
      return false;
    }
  }
  return true;
}

void CMruList::add(const std::string& path) {
  // An empty path is refused because load would take its slot for the end of the list.
  if (path.empty() || m_read_only) return;
  // Only an exactly equal text counts as the same path. With a capacity of 3, adding D to A, B, C
  // gives D, A, B: the oldest drops out.
  m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
  m_paths.insert(m_paths.begin(), path);
  if (static_cast<int>(m_paths.size()) > m_capacity) m_paths.resize(static_cast<std::size_t>(m_capacity));
}

std::string CMruList::entry_text(int index, const std::string& path) {
  std::string text = "&" + std::to_string(index + 1) + " ";
  for (char c : path) {
    // An ampersand of the path is doubled so that the menu shows it instead of making a shortcut
    // of it: index 0 with "a&b" gives "&1 a&&b".
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

std::vector<std::string> CMruList::entry_texts() const {
  std::vector<std::string> texts;
  texts.reserve(m_paths.size());
  for (std::size_t i = 0; i < m_paths.size(); ++i) texts.push_back(entry_text(static_cast<int>(i), m_paths[i]));
  return texts;
}

// Puts the entries into the menu, marks them so that a later load does not take an entry's text
// for the placeholder, and at last sets the shortened names over the full ones.
void CMruList::update_menu() {
  QMenu* menu = get_file_menu();
  if (!menu) return;
  menufun::update_menu_inplace(menu, ID_FILE_MRU_FIRST, m_placeholder, entry_texts(), nullptr, {});
  for (std::size_t i = 0; i < m_paths.size(); ++i)
    if (QAction* a = menufun::find_command(menu, ID_FILE_MRU_FIRST + static_cast<int>(i)))
      a->setProperty(kEntryProperty, true);
  show_paths(menu, m_paths);
}

void CMruList::update_menu_state() const {
  QMenu* menu = get_file_menu();
  if (!menu) return;
  for (int id = ID_FILE_MRU_FIRST; id <= ID_FILE_MRU_LAST; ++id) {
    QAction* a = menufun::find_command(menu, id);
    if (!a) continue;
    // Only the first id can be disabled: with an empty list it belongs to the placeholder, which
    // has no path to open. Other items found are enabled.
    a->setEnabled(id != ID_FILE_MRU_FIRST || !get_path(id).empty());
  }
}

std::string CMruList::get_path(int id) const {
  // With 3 paths, 57618 gives index 2, the last one; 57619 gives "".
  const int index = id - ID_FILE_MRU_FIRST;
  if (index < 0 || index >= static_cast<int>(m_paths.size())) return {};
  return m_paths[static_cast<std::size_t>(index)];
}

// Builds a menu of its own for this call, which goes when the function returns. No choice gives
// "", and so does the placeholder of an empty list, since get_path finds no path for its id.
std::string CMruList::track_popup(QWidget* anchor) const {
  auto menu = std::make_unique<QMenu>(anchor);
  menufun::append_to_last(menu.get(), ID_FILE_MRU_FIRST, m_placeholder, entry_texts(), nullptr, {});
  show_paths(menu.get(), m_paths);
  const int cmd = menufun::pop_menu(menu.get(), anchor, 1);
  return cmd ? get_path(cmd) : std::string();
}

void LoadMruList() { g_mru_list.load(); }
// The result is not passed on; a caller that needs the reason for a failed save calls
// g_mru_list.save itself.
void SaveMruList() { g_mru_list.save(); }
void AddToMruList(const std::string& path) { g_mru_list.add(path); }
void UpdateMruMenu() { g_mru_list.update_menu(); }
std::string GetMruPath(int id) { return g_mru_list.get_path(id); }
std::string TrackMruPopup(QWidget* anchor) { return g_mru_list.track_popup(anchor); }
