// CDlgMtUi: the option strip of the panel modify tool. Eleven commands on
// the selected panels: align a side to the last selected panel, centre the
// group in the work area, distribute evenly, give the same width, height or
// both. Each reads the selection when it runs and sets rectangles directly.
#pragma once

#include <vector>

#include "outside/lfcom/camcontrol.h"

class CBaseWorld;
class CBaseVport;
class CButtonST;
class IPanel;

class CDlgMtUi : public CMtProcDlg {
  Q_OBJECT
 public:
  enum { IDD = 399, kToolIcon = 363 };
  // Sides of AlignPanels, modes of SameSizePanels.
  enum { ALIGN_LEFT = 0, ALIGN_TOP = 1, ALIGN_RIGHT = 2, ALIGN_BOTTOM = 3 };
  enum { SAME_WIDTH = 0, SAME_HEIGHT = 1, SAME_BOTH = 2 };

  explicit CDlgMtUi(CBaseWorld* world, QWidget* parent = nullptr);
  ~CDlgMtUi() override;

  // Enables the buttons by the number of selected panels.
  void update_ui(int flags) override;

  // Each needs its number of selected panels (align and same size 2,
  // centre 1, distribute 3) and otherwise does nothing at all; after a run
  // the world refreshes (1) and the active view is redrawn.
  void AlignPanels(int side);
  void CentrePanels(int horizontal);
  void DistributePanels(int horizontal);
  void SameSizePanels(int mode);

 private:
  std::vector<IPanel*> selected_panels() const;
  CBaseVport* view() const;
  void finish(bool changed);

  CBaseWorld* m_world;
  std::vector<std::pair<CButtonST*, int>> m_buttons;  // with the count each needs
};
