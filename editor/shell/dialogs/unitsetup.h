// The choice of the world's length unit.
#pragma once

#include <QDialog>

class CBaseWorld;
class QComboBox;

class CDlgUnitSetup : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_UNIT = 1067 };

  // Lists the seven units by their English names with the world's selected.
  explicit CDlgUnitSetup(CBaseWorld* world, QWidget* parent = nullptr);

  QComboBox* GetList() const { return m_list; }
  // With a unit chosen: it becomes the world's (a change marks the scene
  // changed, since the unit is saved with it) and the dialog ends with OK.
  // Without one nothing happens.
  void accept() override;

 private:
  CBaseWorld* m_world;
  QComboBox* m_list = nullptr;
};
