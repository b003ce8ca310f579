// Keyed sets of page windows of one host.
//
// CPageSwitcher keeps (key, window) pairs and the key shown (-1 none); it
// owns its windows (DestroyAll deletes them; the host calls it from its
// destructor). Its static helpers serve the other page lists (CTabPageList
// and the hosts built on it), whose pairs are (key, page).
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <utility>
#include <vector>

class CChildDlg;

// The pairs of a CTabPageList. Guarded: a page deleted elsewhere reads null.
using PageVector = std::vector<std::pair<unsigned, QPointer<CChildDlg>>>;

// The index of the first pair with the key, -1 when none: the one lookup of
// both kinds of page list.
template <class Pairs, class Key>
int IndexOfPageKey(const Pairs& pairs, Key key) {
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].first == key) return static_cast<int>(i);
  return -1;
}

class CPageSwitcher {
 public:
  CPageSwitcher() = default;
  CPageSwitcher(const CPageSwitcher&) = delete;
  CPageSwitcher& operator=(const CPageSwitcher&) = delete;

  // A key already present: its index, nothing changes (w keeps its
  // visibility). Otherwise (key, w) is appended, w hidden, and its index
  // returned.
  int AddPage(int key, QWidget* w);
  int IndexOf(int key) const { return IndexOfPageKey(m_pages, key); }
  // 0 for a key it does not hold; 1 without change for the current key;
  // otherwise the current window is hidden, the key's window shown, the key
  // made current, the world's views redrawn (when there is a world), and 1.
  int ShowPage(int key);
  // The window of the current key; null when none.
  QWidget* CurrentWindow() const;
  // Every window to the rectangle (right and bottom exclusive), repainted.
  void MoveAll(int left, int top, int right, int bottom);
  // Deletes every window, then forgets all pairs; the current key becomes -1.
  void DestroyAll();

  int GetCurKey() const { return m_cur_key; }
  int GetCount() const { return static_cast<int>(m_pages.size()); }
  QWidget* GetWindow(int index) const;

  static int IndexOf(const PageVector& pages, unsigned key) { return IndexOfPageKey(pages, key); }
  // Every page to the rectangle (right and bottom exclusive), repainted.
  static void MoveAll(const PageVector& pages, int left, int top, int right, int bottom);

 private:
  std::vector<std::pair<int, QPointer<QWidget>>> m_pages;
  int m_cur_key = -1;
};
