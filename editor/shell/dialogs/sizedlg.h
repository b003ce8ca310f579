// The size dialog of the measure tool: an object's length, width and height
// (its box edges along local X, Y and Z through its world matrix), new values
// for them, optionally kept in proportion. It computes nothing itself: the
// tool reads the old and new sizes after OK.
#pragma once

#include <QDialog>

#include "core/math/vec.h"
#include "render/items/mycom.h"

class CBaseWorld;
class CSuperEdit;
class IVisItem;
class QCheckBox;
class QLabel;

class CDlgMeasure : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    IDC_LENGTH = 3138,
    IDC_WIDTH = 3139,
    IDC_HEIGHT = 3140,
    IDC_UNIT = 1070,
    IDC_LINKED = 1184,
    IDC_LINK_ICON = 1077,
  };

  // mode 1 resize, 0 calibrate; axis 0 X, 1 Y, 2 Z gets the focus.
  CDlgMeasure(CBaseWorld* world, IVisItem* item, int axis, int mode, QWidget* parent = nullptr);

  const VEC& GetOldSizes() const { return m_old; }
  const VEC& GetNewSizes() const { return m_new; }
  int GetMode() const { return m_mode; }

  // Three values of 0 are refused (message, old values back, stays open).
  void accept() override;

 private:
  // A value of axis k changed: an axis without extent goes back to 0, else
  // with the link on the other two follow in proportion.
  void OnValue(int k);
  void OnLinked();
  void OnUnit();
  void SetFormats();
  void SetValues(const VEC& v);

  CBaseWorld* m_world;
  CMyComPtr<IVisItem> m_item;
  int m_axis;
  int m_mode;
  VEC m_old{0.0f, 0.0f, 0.0f};
  VEC m_new{0.0f, 0.0f, 0.0f};
  CSuperEdit* m_edits[3] = {nullptr, nullptr, nullptr};
  QCheckBox* m_linked = nullptr;
  QLabel* m_link_icon = nullptr;
};
