// CDlgPanelProp: the property page of the selected UI panel. A combo on top
// switches the panel's type between the kinds that can stand for each
// other; below it a rollup holds the pages that edit the panel: position,
// texture, transparency, events and navigation map.
#pragma once

#include "outside/lfcom/childdlg.h"

class CIconComboBox;
class CMtlRollup;
class QFrame;

class CDlgPanelProp : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 395;
  explicit CDlgPanelProp(QWidget* parent = nullptr);
  ~CDlgPanelProp() override;

  void init_3d_envment_once(CBaseWorld* world) override;
  // With a panel: the type combo for its type, then every page.
  void update_ui(int flags) override;

  CMtlRollup* GetRollup() const { return m_rollup; }
  // The types the combo offers for a panel of the type, in their order:
  // the four user kinds are interchangeable, a system panel keeps its own
  // type and an unknown type offers nothing.
  void FillPanelTypeCombo(int type);
  // The frame stretched to the page's width and bottom; the rollup inside
  // it, 2 pixels in from the sides and 4 from top and bottom.
  void LayoutPanelPropHost();
  // The chosen type goes to the last selected panel only.
  void OnPanelTypeChanged();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void AddPanelType(int type, int icon);

  CIconComboBox* m_type = nullptr;  // 3526
  QFrame* m_frame = nullptr;        // 1193
  CMtlRollup* m_rollup = nullptr;
};
