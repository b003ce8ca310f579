/*
 * Shows the text of the world's diagnosis in a read-and-close window. The constructor asks the
 * world for the text once, so an open window does not follow later changes of the scene. The
 * controls are placed by hand: Layout works from the current window size and runs from the
 * constructor and again on each resize.
 */
#include "editor/shell/dialogs/diagnosis.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

CDlgSuggest::CDlgSuggest(CBaseWorld* world, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_391"));
  setWindowTitle(QStringLiteral("优化建议和统计信息"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(iconfun::load_icon(299));
  setSizeGripEnabled(true);

  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QStringLiteral("ctl_%1").arg(IDC_TEXT));
  m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  if (world) {
    // The diagnosis reads the headers of the scene's texture files.
    platform::ui::WaitCursor wait;
    m_edit->setPlainText(QString::fromStdString(world->get_world_info()));
  }

  m_ok = new QPushButton(QStringLiteral("确 定"), this);
  m_ok->setObjectName(QStringLiteral("ctl_1"));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  resize(platform::ui::dlu(362, 246));
  // Layout uses both m_edit and m_ok, so it runs only after they are made.
  Layout();
}

void CDlgSuggest::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Layout();
}

// In a window of 400 x 300 with a 20 pixel button, the text is 388 x 262 at (6, 6).
// QRect::bottom() is then 267, the last row inside, so the + 1 is needed before the gap: the
// button's top is 274 and its height 300 - 6 - 274 = 20. Its left edge is 393 + 1 - 80 = 314.
void CDlgSuggest::Layout() {
  const int w = width(), h = height();
  // The button's row is 20 pixels high, more where the font needs it.
  const int button_h = std::max(20, platform::ui::height_for_text(m_ok));
  const QRect text(6, 6, w - 12, h - 6 - 6 - button_h - 6);
  m_edit->setGeometry(text);
  const int top = text.bottom() + 1 + 6;
  m_ok->setGeometry(text.right() + 1 - 80, top, 80, h - 6 - top);
}

// exec runs the window modally, so the dialog can live on the stack and is gone when the call
// returns.
void ShowSceneDiagnosis() {
  CDlgSuggest dlg(g_world, g_mainframe);
  dlg.exec();
}
