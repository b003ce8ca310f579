// Page hosts keep their pages as (key, page) pairs: the lookup of a key and
// the placing of every page on one rectangle.
#pragma once

#include <utility>
#include <vector>

class CChildDlg;

using PageVector = std::vector<std::pair<unsigned, CChildDlg*>>;

class CPageSwitcher {
 public:
  // The index of the key, -1 when absent.
  static int IndexOf(const PageVector& pages, unsigned key);
  // Moves every page window to the rectangle and repaints it.
  static void MoveAll(const PageVector& pages, int left, int top, int right, int bottom);
};
