// CDlgCollision: the command-panel page "碰撞检测". It lists the scene's
// models with their collision type and collision face count, sets the type
// of the models selected in the list, shows the world's collision scene in
// the views, rebuilds it with its octree and logs its size, and switches the
// collision scene's octree flag.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CColReportList;
class QPushButton;

class CDlgCollision : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgCollision(QWidget* parent = nullptr);
  ~CDlgCollision() override;

  void on_set_active(int active) override;
  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  // Sets the collision type of the models of the selected rows.
  void SetCollisionType(int type);
  void RebuildCollisionScene();
  void OnShowCollideScene();
  void OnOctree();

  CColReportList* list() const { return m_list; }

 private:
  CButtonST* m_show = nullptr;    // 3264
  CColReportList* m_list = nullptr;  // 3251
  CButtonST* m_octree = nullptr;  // 3274
};
