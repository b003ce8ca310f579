// The start-up window page of the project settings: the window the player
// shows before it runs the scene (title, picture, description, recommended
// hardware, password, shown or not), edited on a copy of the world's
// start-up information, with a test of the window on the spot.
#pragma once

#include "outside/lf3d/runcfg.h"
#include "outside/lfcom/childdlg.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgEditStartup : public CChildDlg {
  Q_OBJECT

 public:
  // Copies the world's start-up information and shows it.
  explicit CDlgEditStartup(CBaseWorld* world, QWidget* parent = nullptr);

  // The copy goes to the world (marking the scene changed when it differs);
  // 1. A picture other than the scene's that the start-up window cannot
  // show (typed into the edit) is refused with the chooser's box: 0, and
  // nothing changes.
  int on_parent_ok() override;

  // Every control from the copy.
  void Refresh();
  // "选择...": an image file becomes the picture.
  void OnPickPicture();
  // "<- 模版": after the question, the description (0) or the hardware text
  // (1) becomes the default text.
  void OnTemplate(int hardware);
  // "测 试": the copy is written to "temp_startup.tpk" in the editor's
  // temporary folder and shown as the player shows it (a picture it cannot
  // show is refused first, as a chosen one is), the main window
  // minimised meanwhile; the file goes once the window is closed. A file
  // that cannot be written is told in one box, with the temporary folder as
  // the user knows it and the system's reason, and leaves nothing behind;
  // without a working folder of the editor's nothing is written anywhere.
  void OnTest();

  const CStartupInfo& GetInfo() const { return m_info; }
  // The file the test writes; "" when the editor has no working folder.
  static std::string GetTestFile();

 protected:
  // Enter sends OK to the settings dialog; Esc does nothing.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Writes the copy to the test's file; false after telling the user why not.
  bool WriteTestFile(const std::string& file);
  // True when the copy has no picture or one the start-up window can show;
  // otherwise the chooser's box, the edit takes the focus, and false.
  bool PictureUsable();

  CStartupInfo m_info;
  QCheckBox* m_show = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_picture = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QPlainTextEdit* m_hardware = nullptr;
  QLineEdit* m_password = nullptr;
  bool m_refreshing = false;
};

// 1 when the two write the same scene data.
bool same_startup_info(const CStartupInfo& a, const CStartupInfo& b);
