/*
 * Asks for confirmation before a copy and does no copying itself. The constructor reads the
 * world's selection once to fill the list, and PopCopyObjectsDlg runs the dialog modally and turns
 * its result into 1 or 0 for the caller to act on.
 */
#include "editor/shell/dialogs/copydlg.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::dlu_x;
using platform::ui::dlu_y;

// Places a widget given in dialog units and returns it with its own type, so creating, placing and
// storing it fit in one expression.
template <class W>
W* at(W* w, int x, int y, int cx, int cy) {
  w->setGeometry(dlu_x(x), dlu_y(y), dlu_x(cx), dlu_y(cy));
  return w;
}

}  // namespace

CDlgCopy::CDlgCopy(CBaseWorld* world, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_405"));
  setWindowTitle(QStringLiteral("复制物体"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(platform::ui::dlu(174, 185));
  at(platform::ui::plain_label(QStringLiteral("以下物体将被复制:"), this), 7, 7, 160, 8);
  m_list = at(new QListWidget(this), 7, 18, 160, 140);
  m_list->setObjectName(QStringLiteral("ctl_%1").arg(IDC_LIST));
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Without a world the list stays empty, and the dialog can still be answered.
  if (world)
    for (IVisItem* item : world->selection.get_list()) m_list->addItem(QString::fromStdString(item->get_name()));
  auto* ok = at(new QPushButton(QStringLiteral("确 定"), this), 30, 164, 50, 14);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = at(new QPushButton(QStringLiteral("取 消"), this), 94, 164, 50, 14);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  // Keeps Cancel from becoming the default button when it gets the focus, so Enter still means OK.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  platform::ui::fit_texts(this);
}

int PopCopyObjectsDlg() {
  CDlgCopy dlg(g_world, g_mainframe);
  return dlg.exec() == QDialog::Accepted ? 1 : 0;
}
