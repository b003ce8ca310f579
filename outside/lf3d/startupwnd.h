// The start-up window the player shows before it runs a scene: the title,
// the introduction picture, the description, the recommended hardware and
// the scene's contents list; a start-up password, when one is set, must be
// typed to go on. The editor shows the same window to test it
// (CBaseWorld::api_show_about).
#pragma once

#include <QDialog>

#include <string>

#include "outside/lf3d/runcfg.h"

class CBaseLog;
class QLineEdit;

class CDlgStartup : public QDialog {
  Q_OBJECT

 public:
  // picture_data: the picture's file bytes as a start-up information file
  // carries them (empty: the picture is read from info.picture). A picture
  // the window cannot show leaves its place empty; when it was read from
  // info.picture, `log` (when given) gets the line that names it and says
  // why, as the stand-alone build logs it.
  CDlgStartup(const CStartupInfo& info, const std::string& picture_data, QWidget* parent = nullptr,
              CBaseLog* log = nullptr);

  // The size the picture is shown at.
  static constexpr int kPictureWidth = 489;
  static constexpr int kPictureHeight = 273;

 public slots:
  // Goes on unless a password is set and another one was typed
  // ("密码错误!", the typed text cleared).
  void accept() override;

 private:
  std::string m_password;
  QLineEdit* m_password_edit = nullptr;
};

// Shows the start-up window modally; 1 when the user went on, 0 when the
// window was closed or quit. `log` as for CDlgStartup.
int show_startup_window(const CStartupInfo& info, const std::string& picture_data, QWidget* parent,
                        CBaseLog* log = nullptr);
