// CDlgBrower: the model mode's page and the first page the command panel
// shows. The scene's models in a list (their selection follows the world's,
// a click selects), and buttons for the group editor, importing objects
// from scene files and exporting the selected ones.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CModelReportList;

class CDlgBrower : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgBrower(QWidget* parent = nullptr);
  ~CDlgBrower() override;

  // Keeps the world and binds the list to it.
  void init_3d_envment_once(CBaseWorld* world) override;
  // Bit 4 refills the list from the model scene; every call then refreshes
  // the captions and selects the world's selected models.
  void update_ui(int flags) override;
  // The list from its top (under the buttons) to 4 pixels from the left,
  // right and bottom edges.
  void PlaceList();

  CModelReportList* GetList() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  CButtonST* m_group = nullptr;   // 1084
  CButtonST* m_import = nullptr;  // 1083
  CButtonST* m_export = nullptr;  // 1085
  CModelReportList* m_list = nullptr;  // 3251
};
