/*
 * Fills the rows of two report lists with one icon and one name each. init_list gives a list its
 * 16-pixel icons and its single column; refresh_item_caption reads the bound object again and
 * turns its kind into a position among those icons. The ids handed to set_up and the numbers
 * returned by the image functions therefore have to change together.
 */
#include "editor/panels/uidesign/uilists.h"

#include "outside/lf3d/uiscene.h"
#include "outside/lfui/iconfun.h"

namespace {

void set_up(CReportList* list, std::initializer_list<int> icons) {
  QList<QIcon> images;
  for (int id : icons) images.append(iconfun::load_icon(id));
  list->set_image_list(images, QSize(16, 16));
  list->insert_column("名称", 0, 140, CDT_TEXT);
  list->set_use_match_info(0);
}

}  // namespace

CStageList::CStageList(QWidget* parent) : CReportList(parent) {}

int CStageList::image_of_kind(int page_kind) {
  if (page_kind == 0 || page_kind == 1) return 0;
  if (page_kind == 2) return 1;
  return -1;
}

void CStageList::init_list() { set_up(this, {415, 416}); }

void CStageList::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d || !d->ptr) return;
  const auto* page = static_cast<const CUiStage*>(d->ptr);
  const int image = image_of_kind(page->page_kind);
  if (image >= 0) d->image = image;
  // Replaces whatever captions the row had by exactly one, so repeated refreshes do not add up.
  d->captions.assign(1, page->get_name());
  redraw_items(index, index);
}

CPanelReportList::CPanelReportList(QWidget* parent) : CReportList(parent) {}

int CPanelReportList::image_of_panel(int is_sys_panel, int panel_type) {
  // Tested before the type: a system panel of type PANEL_BUTTON gets image 0, not 2.
  if (is_sys_panel) return 0;
  switch (panel_type) {
    case PANEL_PICTURE: return 1;
    case PANEL_BUTTON: return 2;
    case PANEL_SWITCH: return 3;
    case PANEL_NAVIMAP: return 4;
    default: return -1;
  }
}

// The position in this list is the image number: PANEL_SWITCH gives 3, the fourth id, 414.
void CPanelReportList::init_list() { set_up(this, {402, 412, 413, 414, 417}); }

void CPanelReportList::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d || !d->ptr) return;
  // Rows are bound through IVisItem*, the type the selection hands out.
  auto* panel = static_cast<IPanel*>(static_cast<IVisItem*>(d->ptr));
  const int image = image_of_panel(panel->is_sys_panel(), panel->panel_type);
  if (image >= 0) d->image = image;
  d->captions.assign(1, panel->get_name());
  redraw_items(index, index);
}
