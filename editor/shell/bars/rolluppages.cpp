/*
 * Runs the same call over the rollup's pages in index order; a null rollup does nothing.
 */
#include "editor/shell/bars/rolluppages.h"

#include "outside/lfcom/childdlg.h"
#include "outside/lfui/rollup.h"

namespace {

template <class Fn>
void for_each_page(CRollupCtrl* rollup, Fn fn) {
  if (!rollup) return;
  const int count = rollup->get_pages_count();
  // The cast skips pages that are not a CChildDlg. The count is read once, so fn must not remove
  // pages.
  for (int i = 0; i < count; ++i)
    if (auto* page = qobject_cast<CChildDlg*>(rollup->get_page(i))) fn(page);
}

}  // namespace

void RollupInitPagesOnce(CRollupCtrl* rollup, CBaseWorld* world) {
  for_each_page(rollup, [world](CChildDlg* page) { page->init_3d_envment_once(world); });
}

void RollupUpdatePages(CRollupCtrl* rollup, int flags) {
  for_each_page(rollup, [flags](CChildDlg* page) { page->update_ui(flags); });
}
