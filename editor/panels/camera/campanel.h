// The camera mode's page: creates placed cameras where the active view
// stands, lists the scene's cameras, switches the active view to one and
// reorders them.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CCamReportList;
class ICamObj;
class QPushButton;

class CDlgCamera : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 277;
  // The reorder buttons' ids.
  enum Move { MOVE_UP = 3450, MOVE_DOWN = 3451, MOVE_TOP = 3452, MOVE_BOTTOM = 3453 };

  explicit CDlgCamera(QWidget* parent = nullptr);
  void init_3d_envment_once(CBaseWorld* world) override;
  // Bit 4 refills the list; every call refreshes captions, the selection
  // and the two buttons that need a camera.
  void update_ui(int flags) override;

  // A placed camera of the type where the active view's own camera stands,
  // named by the user; selected alone with the properties tab in front.
  // Null when refused (the view looks through a placed camera, is
  // orthographic, or looks from the top or below for a walking camera),
  // when the name is left empty, or when there is no active view.
  ICamObj* CreateCameraAtView(int type);

  // Moves the last selected camera within the camera scene's list; 1 when
  // the order changed.
  int MoveSelectedCamera(int move);

  CCamReportList* GetList() const { return m_list; }

 private:
  void list_clicked();
  void list_double_clicked();
  void apply_to_view();
  void pick_view_camera();
  void tell_how_to_record();
  void create_clicked(CButtonST* button, int type, int walking);

  CCamReportList* m_list = nullptr;
  CButtonST* m_apply = nullptr;
  CButtonST* m_pick_view = nullptr;
  CButtonST* m_record = nullptr;
};
