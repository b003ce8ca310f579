// CDlgProp: the page of the command panel's property tab. It shows the last
// selected object's name, type icon and label and, below a line, the lower
// dialog of that object's mode.
#pragma once

#include <QPointer>

#include "outside/lfcom/childdlg.h"

class QLabel;

class CDlgProp : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgProp(QWidget* parent = nullptr);
  ~CDlgProp() override;

  void update_ui(int flags) override;
  // The lower dialog shown; null when none.
  CChildDlg* GetShownPage() const { return m_shown; }
  QRect GetPageRect() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* m_icon = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_label = nullptr;
  QPointer<CChildDlg> m_shown;
};
