// The scene diagnosis: the world's statistics and optimisation suggestions
// in a resizable window.
#pragma once

#include <QDialog>

class CBaseWorld;
class QPlainTextEdit;
class QPushButton;

class CDlgSuggest : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_TEXT = 3435 };

  // Shows the world's diagnosis text (nothing without a world).
  explicit CDlgSuggest(CBaseWorld* world, QWidget* parent = nullptr);

  QPlainTextEdit* GetEdit() const { return m_edit; }
  QPushButton* GetOk() const { return m_ok; }

 protected:
  // The text fills the window but for 6 pixels at the left, top and right
  // and 32 at the bottom; OK, 80 pixels wide, sits under its right end, 6
  // pixels from it and from the bottom.
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Layout();

  QPlainTextEdit* m_edit = nullptr;
  QPushButton* m_ok = nullptr;
};

// Runs the diagnosis of the editor's world over the main frame.
void ShowSceneDiagnosis();
