/*
 * Keeps windows under integer keys and shows one at a time. AddPage stores a window hidden, and
 * ShowPage swaps it with the one m_cur_key names.
 */
#include "editor/panels/pages/pageswitch.h"

#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/childdlg.h"

int CPageSwitcher::AddPage(int key, QWidget* w) {
  const int index = IndexOf(key);
  // A known key keeps its first window; the new one is neither stored nor hidden.
  if (index >= 0) return index;
  m_pages.emplace_back(key, w);
  if (w) w->hide();
  return static_cast<int>(m_pages.size()) - 1;
}

int CPageSwitcher::ShowPage(int key) {
  const int index = IndexOf(key);
  if (index < 0) return 0;
  if (key == m_cur_key) return 1;
  if (QWidget* cur = CurrentWindow()) cur->hide();
  if (QWidget* w = m_pages[static_cast<std::size_t>(index)].second) w->show();
  // Changed only after the old window is hidden, because CurrentWindow finds that window through
  // this key.
  m_cur_key = key;
  if (g_world) g_world->update_all_views();
  return 1;
}

QWidget* CPageSwitcher::CurrentWindow() const {
  const int index = IndexOf(m_cur_key);
  return index < 0 ? nullptr : m_pages[static_cast<std::size_t>(index)].second.data();
}

QWidget* CPageSwitcher::GetWindow(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_pages[static_cast<std::size_t>(index)].second.data();
}

void CPageSwitcher::MoveAll(int left, int top, int right, int bottom) {
  for (const auto& p : m_pages) {
    if (!p.second) continue;
    // Right and bottom are exclusive: left 10 and right 210 give a width of 200.
    p.second->setGeometry(left, top, right - left, bottom - top);
    p.second->update();
  }
}

void CPageSwitcher::DestroyAll() {
  for (auto& p : m_pages) delete p.second.data();
  m_pages.clear();
  m_cur_key = -1;
}

// Places the windows of a list the caller holds, as CDlgCreator does with its mode pages.
void CPageSwitcher::MoveAll(const PageVector& pages, int left, int top, int right, int bottom) {
  for (const auto& p : pages) {
    if (!p.second) continue;
    p.second->setGeometry(left, top, right - left, bottom - top);
    p.second->update();
  }
}
