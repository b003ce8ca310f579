// CDlgHardAA "硬件抗锯齿": chooses the device's multisampling level among
// those it supports and resets the device when the level changes.
#pragma once

#include <QDialog>

#include <string>

class CDevice;
class QLineEdit;
class QRadioButton;

class CDlgHardAA : public QDialog {
  Q_OBJECT
 public:
  // device: the world's device unless another is given.
  explicit CDlgHardAA(CDevice* device = nullptr, QWidget* parent = nullptr);

  // The first selected level in the order of the radios; -1 for none.
  int GetChosenLevel() const;
  // "width x height, back-buffer format, depth format, device type, vertex
  // processing" of the device.
  static std::string DeviceLine(const CDevice& device);

  static constexpr int kLevels[6] = {0, 2, 3, 4, 8, 16};

  // OK: under a wait cursor, resets the device when the chosen level is not
  // the current one, then closes.
  void accept() override;

 private:
  void OnInitDialog();

  CDevice* m_device = nullptr;
  QLineEdit* m_info = nullptr;  // 1031, hidden
  QRadioButton* m_radio[6] = {};
};
