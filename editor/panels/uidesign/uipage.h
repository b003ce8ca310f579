// CDlgUi: the command panel's mode page "界面编辑器" (key 188). While it is
// the shown mode page the world designs its 2D interface (state 2) in one
// view. The page edits the interface's work area (ratio, following the
// window, the colour outside it), lists the pages of the interface and the
// panels of the active page, changes the panels' drawing order, starts the
// creation of a panel and opens the style library. Every value lives in
// the world and is read back by update_ui; changes mark the interface scene
// changed (no undo is recorded).
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CColorBtn;
class CPanelReportList;
class CStageList;
class CSuperEdit;
class IPanel;
class QRadioButton;

class CDlgUi : public CChildDlg {
  Q_OBJECT
 public:
  enum { IDD = 188 };
  // The drawing-order commands.
  enum { ID_UP = 3452, ID_DOWN = 3453, ID_TOP = 3454, ID_BOTTOM = 3455 };
  // Commands of the "Panel" pop-up of menu 175.
  enum { ID_PANEL_BUTTON = 32987, ID_PANEL_NAVIMAP = 40004, ID_PANEL_PICTURE = 32855, ID_PANEL_COLOR = 32856,
         ID_PANEL_SWITCH = 32988 };

  explicit CDlgUi(QWidget* parent = nullptr);
  ~CDlgUi() override;

  void on_set_active(int active) override;
  void init_3d_envment_once(CBaseWorld* world) override;
  // 4 refills both lists; every call re-reads the selection, the active
  // page, the work area and the creation button.
  void update_ui(int flags) override;

  // The commands of the page.
  void OnCreatePanel();
  void OnCreatePage();
  void OnPageTemplates();
  // One of the four drawing-order commands on the last selected panel; it
  // does nothing unless that panel is a user panel in the active page's list.
  void OnOrder(int cmd);
  void OnFixedRatio();
  void OnAutoStretch();
  void OnOutsideColor();
  void OnRatioEdit(CSuperEdit* edit);
  void OnPanelListClick();
  void OnPageListClick();
  // The creation tool for the command of the "Panel" pop-up (0: none).
  void StartCreation(int cmd);

  // The remembered layout: 1 when the split was shown on entering.
  int GetRememberedLayout() const { return m_layout; }

 private:
  // Marks the scene when the work area changed, recomputes the active
  // view's work area, refreshes the page (1) and draws all views.
  void after_aera_change(bool changed);

  CStageList* m_stages = nullptr;          // 3461
  CPanelReportList* m_panels = nullptr;    // 3460
  CButtonST* m_create_panel = nullptr;     // 1128
  CButtonST* m_create_page = nullptr;      // 1129
  CButtonST* m_templates = nullptr;        // 3601
  QRadioButton* m_fixed = nullptr;         // 3292
  QRadioButton* m_auto = nullptr;          // 3293
  CColorBtn* m_color = nullptr;            // 1150
  CSuperEdit* m_ratio_w = nullptr;         // 3285
  CSuperEdit* m_ratio_h = nullptr;         // 3286
  int m_layout = 0;
  bool m_active = false;
};
