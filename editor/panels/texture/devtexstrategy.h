// The load strategy of all textures: the format of each texture type, how
// large textures are made, the size clamps and the mip levels. OK installs
// the new strategy in the texture file manager, which reloads every texture.
#pragma once

#include <QDialog>

class CFmtCombo;
class CIntCombo;
class CMipmapCombo;
class CTexFileMan;
class CTexLenCombo;
class CTexStrategy;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

class CDlgDevTexStrategy : public QDialog {
  Q_OBJECT
 public:
  // Shows the strategy of the world's texture file manager.
  explicit CDlgDevTexStrategy(QWidget* parent = nullptr);

  // The reduction combo enabled while the size follows the image, the
  // given width and height while it does not.
  void UpdateEnabling();
  // Builds the strategy from the choices; refuses with a message and stays
  // open on a missing format or size, an unchanged strategy or a No to the
  // reload question; on Yes installs it (every texture is reloaded) and
  // closes with OK.
  void OnOK();
  // The strategy the choices give, beside the manager's (each field without
  // a choice keeps the manager's value). 0 with the message to show when a
  // format or a given size is missing.
  int BuildStrategy(const CTexStrategy& current, CTexStrategy& out, const char*& problem) const;

  void accept() override { OnOK(); }

 private:
  CTexFileMan* m_man = nullptr;
  CFmtCombo* m_fmt[3] = {};            // 3208, 3209, 3210: types 0, 1, 2
  QRadioButton* m_follow = nullptr;    // 3177
  QComboBox* m_factor = nullptr;       // 3212
  QRadioButton* m_given = nullptr;     // 3178
  CTexLenCombo* m_width = nullptr;     // 3192
  CTexLenCombo* m_height = nullptr;    // 3193
  QCheckBox* m_use_max = nullptr;      // 3449
  CTexLenCombo* m_max = nullptr;       // 3194
  QCheckBox* m_use_min = nullptr;      // 3450
  CTexLenCombo* m_min = nullptr;       // 3195
  CMipmapCombo* m_mips = nullptr;      // 3213
};
