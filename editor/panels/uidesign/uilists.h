// The two lists of the interface designer page, over lfui's report list:
// CStageList shows the pages of the interface scene, CPanelReportList the
// panels of the active page (with its system panels last). Each row is
// bound to its object and shows an icon of its kind and its name.
#pragma once

#include "outside/lfui/reportlist.h"

class CStageList : public CReportList {
  Q_OBJECT
 public:
  explicit CStageList(QWidget* parent = nullptr);
  // The image of a page kind: 0 for kinds 0 and 1, 1 for kind 2, -1 (keep
  // the row's image) for other kinds.
  static int image_of_kind(int page_kind);

 protected:
  void init_list() override;
  void refresh_item_caption(int index) override;
};

class CPanelReportList : public CReportList {
  Q_OBJECT
 public:
  explicit CPanelReportList(QWidget* parent = nullptr);
  // The image of a panel: 0 a system panel, 1 type 0, 2 type 10, 3 type 20,
  // 4 type 30; -1 (keep the row's image) for other types.
  static int image_of_panel(int is_sys_panel, int panel_type);

 protected:
  void init_list() override;
  void refresh_item_caption(int index) override;
};
