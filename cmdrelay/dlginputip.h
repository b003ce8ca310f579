// The relay's connect dialog: host address, session name and user name.
// The three texts are remembered for the life of the process, also after
// Cancel. Exported for hosts that run it themselves.
#pragma once

#include <QDialog>

#include <string>

#include "cmdrelay/cmdrelay.h"

class QLineEdit;

class CMDRELAY_API CDlgInputIp : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgInputIp(QWidget* parent);
  // Without parent; each non-null text replaces the remembered one.
  CDlgInputIp(const char* host_ip, const char* session, const char* user);

  // Shows the remembered texts.
  void OnInitDialog();
  // Reads the three edits into the arguments and the remembered texts.
  void get_str_ip_and_session_name(std::string& host_ip, std::string& session, std::string& user);
  // Connects the relay's client; stays open on an empty session name or a failure.
  void OnOK();
  void OnCancel();
  void OnButtonTip();

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

  static std::string s_str_ip;
  static std::string s_str_sessionname;
  static std::string s_str_user_name;

 private:
  void build();

  QLineEdit* m_ip = nullptr;
  QLineEdit* m_session = nullptr;
  QLineEdit* m_user = nullptr;
};
