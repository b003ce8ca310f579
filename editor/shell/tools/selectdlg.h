// The region selection tool's option panel: the shape of the region and the
// rule by which a model counts as in it. Both are the process-wide settings
// of the tool, so they outlive the panel.
#pragma once

#include "outside/lfcom/camcontrol.h"

class CIconComboBox;

class CDlgSelect : public CMtProcDlg {
  Q_OBJECT
 public:
  enum : int { IDC_RULE = 3472, IDC_SHAPE = 3473 };

  explicit CDlgSelect(QWidget* parent = nullptr);

  // The combos show the settings; the focus goes back where it was.
  void update_ui(int flags) override;
  // Enter does not close the panel.
  void accept() override {}
  // Esc: the view's default tool comes back.
  void reject() override;

 private:
  void OnChanged();

  CIconComboBox* m_shape = nullptr;
  CIconComboBox* m_rule = nullptr;
};
