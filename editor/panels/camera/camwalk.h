// "形状、碰撞" of a walking camera: its body height, walking or flying, and
// collision with the buttons that lead to the collision scene.
#pragma once

#include "outside/lfcom/childdlg.h"

class CSuperEdit;
class QCheckBox;
class QPushButton;
class QRadioButton;

class CDlgCamWalk : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 365;
  explicit CDlgCamWalk(QWidget* parent = nullptr);
  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

 private:
  void height_changed();
  void walk_clicked(int walking);
  void collision_clicked();
  void edit_collision_clicked();
  void to_ground_clicked();

  CSuperEdit* m_height = nullptr;
  QRadioButton* m_walk = nullptr;
  QRadioButton* m_fly = nullptr;
  QCheckBox* m_collision = nullptr;
  QPushButton* m_edit_collision = nullptr;
  QPushButton* m_to_ground = nullptr;
};
