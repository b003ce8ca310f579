// CDlgBrower: the model mode's page and the first page the command panel
// shows. The scene's models in a list (their selection follows the world's,
// a click selects), and buttons for the group editor, importing objects
// from scene files and exporting the selected ones.
#pragma once

#include <memory>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CModelReportList;
namespace platform::ui {
class WrapLayout;
}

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
  // The buttons in a row at the top left (each at least 58 by 24, wider
  // where its caption needs it, going on in a second line where the page is
  // too narrow for them), the list under them to 4 pixels from the left,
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
  std::unique_ptr<platform::ui::WrapLayout> m_buttons;  // places the three buttons
};
