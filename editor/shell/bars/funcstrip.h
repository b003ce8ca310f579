// The function strip: a column of the command panel's mode buttons; a click
// shows that mode page.
#pragma once

#include <map>

#include "outside/lfcom/childdlg.h"

class CButtonST;

class CDlgToolbarFunc : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgToolbarFunc(QWidget* parent = nullptr);
  ~CDlgToolbarFunc() override;

  // Checks the button of the mode page the creation page shows.
  void update_ui(int flags) override;
  // A click on a mode button: that page, then the command panel's refresh.
  // false for an id that is not one of the buttons.
  bool OnCommand(int control_id);
  // The button of a page key; null when none.
  CButtonST* GetButton(int key) const;
  // How wide the buttons are (14 dialog units): the strip's least width.
  int GetButtonWidth() const { return m_button_width; }

 private:
  struct Entry {
    int control_id;
    CButtonST* button;
  };
  std::map<int, Entry> m_buttons;  // by page key
  CScrollWnd* m_scroll = nullptr;
  int m_button_width = 0;
};
