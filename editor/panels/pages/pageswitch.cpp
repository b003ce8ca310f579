#include "editor/panels/pages/pageswitch.h"

#include "outside/lfcom/childdlg.h"

int CPageSwitcher::IndexOf(const PageVector& pages, unsigned key) {
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].first == key) return static_cast<int>(i);
  return -1;
}

void CPageSwitcher::MoveAll(const PageVector& pages, int left, int top, int right, int bottom) {
  for (const auto& p : pages) {
    if (!p.second) continue;
    p.second->setGeometry(left, top, right - left, bottom - top);
    p.second->update();
  }
}
