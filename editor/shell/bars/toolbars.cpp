#include "editor/shell/bars/toolbars.h"

#include <QLabel>
#include <QMainWindow>

#include "editor/shell/app/app.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/ui.h"

namespace {

// Height of a dialog bar of template 371 / 182: 20 dialog units.
int bar_height() { return platform::ui::dlu_y(20); }

}  // namespace

// ---------------------------------------------------------------- CDlgToolbar

CDlgToolbar::CDlgToolbar(QWidget* parent) : CProcDialog(parent) {
  setObjectName(QStringLiteral("dlg_toolbar"));
  setFixedSize(platform::ui::dlu(488, 20));
}

void CDlgToolbar::UpdateButtons(int) {}

// ---------------------------------------------------------------- CDialogBarExt

CDialogBarExt::CDialogBarExt(QWidget* parent) : QToolBar(parent) {}

bool CDialogBarExt::Create(QMainWindow* frame, int id) {
  if (!frame) return false;
  m_id = id;
  setObjectName(QStringLiteral("toolbar_host"));
  setWindowTitle(QStringLiteral("工具栏"));
  setAllowedAreas(Qt::TopToolBarArea);
  setMovable(true);
  m_client = new QWidget(this);
  m_client->setFixedHeight(bar_height());
  m_toolbar = new CDlgToolbar(m_client);
  // The tool-button bar sits 8 pixels in from the left, 4 from the right.
  m_toolbar->move(8, 0);
  m_client->setMinimumWidth(m_toolbar->width() + 12);
  m_toolbar->show();
  addWidget(m_client);
  frame->addToolBar(Qt::TopToolBarArea, this);
  return true;
}

// ---------------------------------------------------------------- CMtBar

CMtBar::CMtBar(QWidget* parent) : QToolBar(parent) {}

CMtBar::~CMtBar() { iconfun::destroy_icon(m_icon); }

int CMtBar::Create(QMainWindow* frame, int, int visible, int id) {
  if (!frame) return 0;
  m_id = id;
  setObjectName(QStringLiteral("mt_bar"));
  setWindowTitle(QStringLiteral("鼠标工具"));
  setAllowedAreas(Qt::TopToolBarArea);
  m_client = new QWidget(this);
  m_client->setMinimumSize(platform::ui::dlu(497, 20));
  m_icon_wnd = new QLabel(m_client);
  m_icon_wnd->setObjectName(QStringLiteral("mt_icon"));
  m_icon_wnd->setFixedSize(32, 32);
  m_icon_wnd->setAlignment(Qt::AlignCenter);
  m_icon_wnd->move(0, 0);
  m_icon_wnd->show();
  addWidget(m_client);
  frame->addToolBarBreak(Qt::TopToolBarArea);
  frame->addToolBar(Qt::TopToolBarArea, this);
  setVisible(visible != 0);
  return 1;
}

void CMtBar::SetToolIcon(int icon_id) {
  if (icon_id == 0) return;
  iconfun::destroy_icon(m_icon);
  m_icon = iconfun::load_icon(&theApp, icon_id);
  m_icon_id = icon_id;
  m_icon_wnd->clear();
  m_icon_wnd->update();
  m_icon_wnd->setPixmap(m_icon.pixmap(32, 32));
}

void CMtBar::RecalcLayout() {
  if (!m_client || !m_icon_wnd) return;
  const int h = m_client->height();
  m_icon_wnd->setGeometry(8, (h - 32) / 2, 32, 32);
  m_icon_wnd->update();
}
