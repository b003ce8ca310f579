// Reaching the command panel's pages as a user does: a model's material
// pages (the model clicked in the model list, then 属性 › 材质 and the page
// opened by its caption) and an interface panel's pages (界面编辑器 chosen on
// the function strip, the panel clicked in its list, then 属性). Shared by
// the tests that look at or use the pages of the running editor.
#pragma once

#include <QTest>
#include <QWidget>

#include <string>

#include "editor/panels/material/materialpanel.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/panelprop/panelprop.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "outside/lfui/rollup.h"

namespace studiotest {

// Clicks the row of a report list (the model list, the panel list...).
inline void click_list_row(CReportList* list, int row) {
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
}

// Clicks the model of that name in the model list; false when it is not
// listed.
inline bool click_model_in_list(const std::string& name) {
  auto* models = g_mainframe ? g_mainframe->findChild<CModelReportList*>("ctl_3251") : nullptr;
  if (!models) return false;
  for (int row = 0; row < models->get_item_count(); ++row) {
    if (models->get_binded_data(row)->captions.front() != name) continue;
    click_list_row(models, row);
    return true;
  }
  return false;
}

// A page of a rollup by its caption, opened; null when there is none.
inline QWidget* open_rollup_page(CRollupCtrl* rollup, const std::string& caption) {
  for (int i = 0; rollup && i < rollup->get_pages_count(); ++i) {
    const RollupPageInfo* info = rollup->get_page_info(i);
    if (info->caption != caption) continue;
    if (!info->expanded) QTest::mouseClick(info->button, Qt::LeftButton);
    return info->page;
  }
  return nullptr;
}

// The command panel's mode, chosen on its function strip.
inline void choose_mode(int key) {
  CButtonST* b = g_mainframe->GetMainBar()->GetFuncStrip()->GetButton(key);
  ASSERT_NE(b, nullptr) << key;
  QTest::mouseClick(b, Qt::LeftButton);
}

// The shown page of that kind in the main frame; null when none shows.
template <class P>
P* shown() {
  for (P* p : g_mainframe->findChildren<P*>())
    if (p->isVisible()) return p;
  return nullptr;
}

// 界面编辑器 with the panel clicked in its list; the panel.
inline IPanel* pick_panel(const std::string& name) {
  choose_mode(PAGE_UI_DESIGNER);
  CDlgUi* designer = shown<CDlgUi>();
  auto* list = designer ? designer->findChild<CReportList*>(QStringLiteral("ctl_3460")) : nullptr;
  if (!list) return nullptr;
  for (int row = 0; row < list->get_item_count(); ++row)
    if (list->get_binded_data(row)->captions.front() == name) {
      click_list_row(list, row);
      for (const auto& p : g_world->ui_scene.get_active_stage()->panels)
        if (p->get_name() == name) return p.get();
    }
  return nullptr;
}

// The pages of the selected panel, on the command panel's 属性 tab; null
// while they do not show.
inline CDlgPanelProp* panel_pages() {
  g_mainframe->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  // The command panel follows the selection when the editor is idle.
  spin_until([] { return shown<CDlgPanelProp>() != nullptr; });
  return shown<CDlgPanelProp>();
}

// The page of the selected panel with that caption ("贴图", "导航", "动作"),
// opened.
inline QWidget* panel_page(const char* caption) {
  CDlgPanelProp* host = panel_pages();
  return host ? open_rollup_page(host->GetRollup(), caption) : nullptr;
}

// The material page with that caption ("第一层贴图") of the chosen model,
// shown and opened; null when there is none.
inline QWidget* open_material_page(const char* caption) {
  if (!g_mainframe) return nullptr;
  g_mainframe->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  if (!g_model_prop_page) return nullptr;
  g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MATERIAL);
  return open_rollup_page(g_material_panel ? g_material_panel->GetRollup() : nullptr, caption);
}

}  // namespace studiotest
