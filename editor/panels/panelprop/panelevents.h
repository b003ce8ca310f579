// CDlgPanelProp3, the page "动作": the events a panel fires when clicked
// (first and second click), entered and left by the pointer, and the
// script functions named after the panel for a click, an entry and an exit.
#pragma once

#include <map>

#include "outside/lfcom/childdlg.h"

class CButtonST;

class CDlgPanelProp3 : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 400;
  explicit CDlgPanelProp3(QWidget* parent = nullptr);
  ~CDlgPanelProp3() override;

  // The last selected panel's four events on their buttons.
  void update_ui(int flags) override;

  // By the control id of the row's button. A chosen event goes to every
  // selected panel, each getting a copy of its own.
  void OnPanelEventButton(int id);
  // The row's event of every selected panel becomes empty.
  void OnClearPanelEvent(int id);
  // The script editor on the last selected panel's function of the row,
  // made first when the scene has none of that name.
  void OnPanelScriptButton(int id);

 private:
  std::map<int, CButtonST*> m_buttons;
};
