// Reaching a model's material pages as a user does: the model clicked in the
// model list, then 属性 › 材质 and the page opened by its caption. Shared by
// the tests that look at or use the pages of the running editor.
#pragma once

#include <QTest>
#include <QWidget>

#include <string>

#include "editor/panels/material/materialpanel.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/mainframe.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/rollup.h"

namespace studiotest {

// Clicks the model of that name in the model list; false when it is not
// listed.
inline bool click_model_in_list(const std::string& name) {
  auto* models = g_mainframe ? g_mainframe->findChild<CModelReportList*>("ctl_3251") : nullptr;
  if (!models) return false;
  for (int row = 0; row < models->get_item_count(); ++row) {
    if (models->get_binded_data(row)->captions.front() != name) continue;
    const QModelIndex index = models->model()->index(row, 0);
    models->scrollTo(index);
    QTest::mouseClick(models->viewport(), Qt::LeftButton, Qt::NoModifier, models->visualRect(index).center());
    return true;
  }
  return false;
}

// The material page with that caption ("第一层贴图") of the chosen model,
// shown and opened; null when there is none.
inline QWidget* open_material_page(const char* caption) {
  if (!g_mainframe) return nullptr;
  g_mainframe->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  if (!g_model_prop_page) return nullptr;
  g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MATERIAL);
  CMtlRollup* rollup = g_material_panel ? g_material_panel->GetRollup() : nullptr;
  if (!rollup) return nullptr;
  for (int i = 0; i < rollup->get_pages_count(); ++i) {
    const RollupPageInfo* info = rollup->get_page_info(i);
    if (info->caption != caption) continue;
    if (!info->expanded) QTest::mouseClick(info->button, Qt::LeftButton);
    return info->page;
  }
  return nullptr;
}

}  // namespace studiotest
