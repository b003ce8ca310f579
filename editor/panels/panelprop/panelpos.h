// CDlgPanelProp1, the page "位置": the selected panel's rectangle in pixels
// of the active view (left, top, right, bottom), its size and whether it is
// visible.
#pragma once

#include "outside/lfcom/childdlg.h"

class CSuperEdit;
class QCheckBox;
class QLabel;

class CDlgPanelProp1 : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 388;
  explicit CDlgPanelProp1(QWidget* parent = nullptr);
  ~CDlgPanelProp1() override;

  // Keeps the world and follows the places where its panels are drawn.
  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  // A side typed or dragged in an edit moves that side of the last selected
  // panel to the pixel (cut towards zero).
  void OnEditValue(CSuperEdit* edit);
  // Every selected user panel takes the box's state; system panels always
  // stay visible.
  void OnPanelVisible();

 private:
  CSuperEdit* m_left = nullptr;    // 1180
  CSuperEdit* m_top = nullptr;     // 1179
  CSuperEdit* m_right = nullptr;   // 1177
  CSuperEdit* m_bottom = nullptr;  // 1178
  QLabel* m_size = nullptr;        // 1038
  QCheckBox* m_visible = nullptr;  // 3530
  QMetaObject::Connection m_places;  // to the world's notice of moved panels
};
