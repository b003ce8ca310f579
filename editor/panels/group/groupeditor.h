// CDlgGroupEditor: the modeless, resizable window "物体编组" in which the
// designer bundles scene objects into named groups. The main frame owns
// one, shows it on demand and refreshes it when the world's groups change.
#pragma once

#include <QDialog>

#include "outside/lfui/resizectrl.h"

class CBaseWorld;
class CButtonST;
class CGroupTree;

class CDlgGroupEditor : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgGroupEditor(QWidget* parent = nullptr);
  ~CDlgGroupEditor() override;

  void set_world(CBaseWorld* world);
  // Rebuilds the tree when the flags carry the groups bit (4; -1 is all).
  void RefreshGroupTree(int flags);
  CGroupTree* tree() const { return m_tree; }

 protected:
  // Enter only ends a label edit; Esc never closes the window.
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Layout();

  CResizeCtrl m_resize;
  CGroupTree* m_tree = nullptr;  // 3503
};
