// The image viewer's video-memory page: how one texture file lies in video
// memory (size, format, mip levels, bytes) and its own creation options
// (size, texture type or format, mip levels), applied at once.
#pragma once

#include <QWidget>

class CFmtCombo;
class CMipmapCombo;
class CTexFile;
class CTexLenCombo;
class QLabel;
class QPushButton;
class QRadioButton;

class CDlgDevTexProp : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgDevTexProp(QWidget* parent = nullptr);

  // The texture file the page edits (the viewed file's, null when the
  // texture manager holds none); call Refresh afterwards.
  void SetTexFile(CTexFile* file) { m_file = file; }
  CTexFile* GetTexFile() const { return m_file; }

  // Every control enabled with a file, disabled without; the read-outs and
  // the choices from the file's state and creation options.
  void Refresh();
  // Gives the file new creation options from the choices and rebuilds it
  // when they build another texture; the views are redrawn either way.
  // Refuses with a message (and changes nothing) a size that is not a
  // positive number, a custom type without a format, or a given mip count
  // without a choice.
  void OnApply();

 protected:
  // Enter and Escape inside the page close neither the page nor its viewer.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CTexFile* m_file = nullptr;
  QLabel* m_size = nullptr;      // 1038
  QLabel* m_format = nullptr;    // 3189
  QLabel* m_mips = nullptr;      // 3190
  QLabel* m_bytes = nullptr;     // 3194
  QRadioButton* m_size_auto = nullptr;  // 3177
  QRadioButton* m_size_given = nullptr; // 3178
  CTexLenCombo* m_width = nullptr;      // 3192
  CTexLenCombo* m_height = nullptr;     // 3193
  QRadioButton* m_types[4] = {};        // 3183..3186: types 0, 1, 2, 99
  CFmtCombo* m_user_fmt = nullptr;      // 3195
  QRadioButton* m_mip_auto = nullptr;   // 3181
  QRadioButton* m_mip_given = nullptr;  // 3182
  CMipmapCombo* m_mip_count = nullptr;  // 3196
  QPushButton* m_apply = nullptr;       // 3187
};
