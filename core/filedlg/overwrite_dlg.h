// The overwrite question: the destination folder already holds a file of the
// same name; replace it with the source? Four answers (fo_dlg_btn).
#pragma once

#include <QDialog>
#include <string>

#include "core/filedlg/filedlg.h"

class QLabel;
class QPushButton;

class CDlgFileOverwrite : public QDialog {
  Q_OBJECT

 public:
  CDlgFileOverwrite(const std::string& src, const std::string& dst, QWidget* parent = nullptr);

  // The answer; fo_btn_no until a button is pressed (Esc and the close box
  // answer no as well).
  fo_dlg_btn answer() const { return answer_; }

 protected:
  void reject() override;

 private:
  void finish(fo_dlg_btn answer);

  fo_dlg_btn answer_ = fo_btn_no;
  std::string src_;
  std::string dst_;
  QLabel* dst_info_ = nullptr;
  QLabel* src_info_ = nullptr;
  QLabel* headline_ = nullptr;
};
