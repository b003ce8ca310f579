// The run settings page of the project settings: the player's window title,
// size or full screen, initial camera and start-up event, edited on a copy
// of the world's run configuration that OK writes back.
#pragma once

#include "outside/lf3d/runcfg.h"
#include "outside/lfcom/childdlg.h"

class CButtonST;
class CSuperEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgRunCfg : public CChildDlg {
  Q_OBJECT

 public:
  // Copies the world's run configuration and shows it.
  explicit CDlgRunCfg(CBaseWorld* world, QWidget* parent = nullptr);

  // Refused by the world (which says why): 0, the dialog stays. Otherwise
  // the copy becomes the world's run configuration (the scene is marked
  // changed when it differs) and 1.
  int on_parent_ok() override;

  // Every control from the copy.
  void Refresh();
  // The initial camera button: the "Sel Cam" pop-up with the scene's
  // cameras; the choice becomes the initial camera.
  void OnSelInitCam();
  // The event chooser on the start-up event; a choice replaces it. The
  // views are drawn again.
  void OnSelStartupEvent();
  // The start-up event goes; the views are drawn again.
  void OnClearStartupEvent();

  const CRunCfg& GetCfg() const { return m_cfg; }

 protected:
  // Enter sends OK to the settings dialog, Esc sends Cancel.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CRunCfg m_cfg;
  QLineEdit* m_title = nullptr;
  QRadioButton* m_fixed = nullptr;
  QRadioButton* m_full = nullptr;
  CSuperEdit* m_width = nullptr;
  CSuperEdit* m_height = nullptr;
  CButtonST* m_cam = nullptr;
  CButtonST* m_event_btn = nullptr;
  QPushButton* m_clear_event = nullptr;
  bool m_refreshing = false;
};

// 1 when the two configurations write the same scene data.
bool same_run_cfg(const CRunCfg& a, const CRunCfg& b);
