// The high-precision screenshot window: the active view rendered into an
// image file at a multiple of its size with extra anti-aliasing. One window
// for the whole program, shown and hidden, made on first use.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class CSuperEdit;
class QCheckBox;
class QLabel;
class QLineEdit;

class CDlgExportImg : public QDialog {
  Q_OBJECT
 public:
  enum : int {
    IDC_AA = 1042,
    IDC_DEFAULT = 1043,
    IDC_SIZE = 1037,
    IDC_SIZE_LABEL = 1038,
    IDC_FILE = 1039,
    IDC_BROWSE = 1040,
    IDC_AUTO_NUMBER = 1041,
  };

  explicit CDlgExportImg(QWidget* parent = nullptr);
  ~CDlgExportImg() override;

  // The next free numbered name after a capture to path: the number after
  // the file name's last "-" (0 when there is none, when it is not a number
  // or when it is too large) counted up until no file of the name
  // "<folder><base>-<number, at least three digits><extension>" exists.
  static std::string NextNumberedName(const std::string& path);

  const std::string& GetLastFile() const { return m_last_file; }
  // The size label from the active view and the size factor.
  void UpdateSizeLabel();
  // Capture: the window stays open.
  void accept() override;
  // Hides the window; it keeps its settings for the next opening.
  void reject() override;

 protected:
  bool event(QEvent* e) override;

 private:
  void OnBrowse();
  void OnDefault();

  std::string m_last_file;
  CSuperEdit* m_aa = nullptr;
  QLineEdit* m_file = nullptr;
  QCheckBox* m_auto_number = nullptr;
  QLabel* m_size_label = nullptr;
  CSuperEdit* m_size = nullptr;
};

// The one window, null until first shown; the main frame's child, so it
// goes with the frame.
extern QPointer<CDlgExportImg> g_export_img_dlg;

void ShowExportImgDlg();
void HideExportImgDlg();
// The tool-bar button: hides a visible window, else shows it.
void ToggleExportImgDlg();
