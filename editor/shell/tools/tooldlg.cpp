#include "editor/shell/tools/tooldlg.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "editor/shell/app/app.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/frame/mainframe.h"
#include "render/rwnd/mousetool.h"

CMtDlg* CreateToolDlg(CMouseTool* mt, const ToolDlgFactory& make, int template_id, int icon_id) {
  if (!g_mainframe) return nullptr;
  return CreateToolDlg(g_mainframe->GetMtBar(), mt, make, template_id, icon_id);
}

CMtDlg* CreateToolDlg(CMtBar* bar, CMouseTool* mt, const ToolDlgFactory& make, int template_id, int icon_id) {
  if (!bar || !bar->GetClient() || !mt || !make) return nullptr;
  // The widget that had the focus may go away while the panel is made.
  const QPointer<QWidget> focus = QApplication::focusWidget();

  QWidget* client = bar->GetClient();
  CMtDlg* dlg = make(client);
  if (!dlg) return nullptr;
  // A dialog with a parent is still a window of its own; this one lives
  // inside the bar.
  dlg->setParent(client, Qt::Widget);
  if (dlg->objectName().isEmpty()) dlg->setObjectName(QStringLiteral("dlg_%1").arg(template_id));
  dlg->set_tool(mt);
  mt->set_dlg(dlg);

  client->setFixedHeight(dlg->height() + 4);
  bar->SetToolIcon(icon_id);
  dlg->move(40, 2);
  dlg->show();

  if (focus && QApplication::focusWidget() != focus) focus->setFocus();
  return dlg;
}
