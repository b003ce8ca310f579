// CMtlRollup: the rollup of property pages that the camera, panel and
// material hosts show; lfui's rollup control under a class of its own.
//
// A host makes one as a visible child covering its client area, gives it
// gCursorMan's CUR_ROLLUP_HOVER and CUR_ROLLUP_DRAG cursors (set_cursors),
// inserts each page it made (shown, as a child of the rollup) with
// insert_page(caption, 0, page, -1, 1, icon), so the rollup deletes the
// pages with itself, and reaches them through RollupInitPagesOnce and
// RollupUpdatePages. The camera and panel hosts then expand_all_pages.
#pragma once

#include "outside/lfui/rollup.h"

class CMtlRollup : public CRollupCtrl {
  Q_OBJECT
 public:
  explicit CMtlRollup(QWidget* parent = nullptr);
  ~CMtlRollup() override;
};
