// The camera property host: the selected camera's type (changed in a
// combo) and, below, the rollup of pages that suits that type.
#pragma once

#include "editor/panels/pages/pageswitch.h"
#include "outside/lfcom/childdlg.h"

class CIconComboBox;
class CMtlRollup;
class QFrame;
class QLabel;

class CDlgCamProp : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 368;
  explicit CDlgCamProp(QWidget* parent = nullptr);
  ~CDlgCamProp() override;

  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  // The rollup of a camera type (0 to 3); null for another.
  CMtlRollup* GetRollup(int type) const;
  const CPageSwitcher& GetSwitcher() const { return m_switcher; }
  // The marker stretched to the client's width and bottom; the rollups on
  // it, 2 pixels in from the sides and 4 from top and bottom.
  void PlaceRollups();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void type_chosen(int index);

  CIconComboBox* m_combo = nullptr;
  QLabel* m_combo_label = nullptr;
  QLabel* m_default_text = nullptr;
  QFrame* m_marker = nullptr;
  CPageSwitcher m_switcher;
};
