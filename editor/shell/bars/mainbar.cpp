/*
 * Holds the command panel's widgets together: one client widget carries the function strip and the
 * tab control, and the tab control carries the creation and property pages. Create comes first,
 * since CreateFuncStrip needs the client and SetWorld reaches only pages that exist. Later Refresh
 * passes updates on to the pages and the strip, and layout_client places the children again
 * whenever the client is resized.
 */
#include "editor/shell/bars/mainbar.h"

#include <QEvent>
#include <QMainWindow>

#include <algorithm>

#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/creator.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/world/world.h"
#include "platform/ui/ui.h"

CMainBar::CMainBar(QWidget* parent) : CSizingControlBar(parent) {}

CMainBar::~CMainBar() {
  // The pages go before the bar: the function strip, then the two pages.
  delete m_func;
  // Qt takes a deleted child out of its parent, so the parent does not delete it again; the null
  // keeps Refresh and layout_client off it.
  m_func = nullptr;
  delete m_creator;
  m_creator = nullptr;
  delete m_prop;
  m_prop = nullptr;
}

bool CMainBar::Create(const std::string& name, QMainWindow* frame, QSize default_size, int id) {
  if (!create(name, frame, default_size, true, id)) return false;
  m_client = new QWidget(this);
  m_client->setObjectName(QStringLiteral("main_bar_client"));
  m_client->installEventFilter(this);
  setWidget(m_client);

  m_tab = new CMyTabCtrl(m_client);
  m_tab->setObjectName(QStringLiteral("ctl_4098"));
  m_tab->InitImageList(16, 16);
  m_tab->show();
  m_creator = new CDlgCreator(m_tab);
  m_tab->AddPage(TAB_CREATE, m_creator, "创建  ", 241, 1);
  m_prop = new CDlgProp(m_tab);
  m_tab->AddPage(TAB_PROP, m_prop, "属性  ", 252, 1);
  m_tab->setFont(m_creator->font());
  m_tab->ShowPage(TAB_CREATE);
  layout_client();
  return true;
}

// The strip is not given the world.
void CMainBar::SetWorld(CWorld* world) {
  m_world = world;
  if (m_creator) m_creator->init_3d_envment_once(world);
  if (m_prop) m_prop->init_3d_envment_once(world);
}

void CMainBar::Refresh(int flags) {
  if (m_creator) m_creator->update_ui(flags);
  if (m_prop) m_prop->update_ui(flags);
  if (m_func) m_func->update_ui(flags);
}

void CMainBar::CreateFuncStrip() {
  if (m_func || !m_client) return;
  m_func = new CDlgToolbarFunc(m_client);
  m_func->show();
  // The new strip has no place yet, and wide buttons also push the tabs to the right.
  layout_client();
}

void CMainBar::layout_client() {
  if (!m_client) return;
  const int w = m_client->width(), h = m_client->height();
  // The function strip takes the 28 pixels at the left, more where the
  // font makes its buttons wider: the tabs start right of them.
  const int strip = m_func ? std::max(24, m_func->GetButtonWidth()) : 24;
  // Buttons up to 24 wide give a strip of 24 and tabs from 28; buttons of 30 move the tabs to 33,
  // which leaves them 264 of a 300 pixel client.
  const int left = std::max(28, 3 + strip);
  if (m_func) m_func->setGeometry(3, 3, strip, std::max(0, h - 6));
  if (m_tab) m_tab->setGeometry(left, 3, std::max(0, w - left - 3), std::max(0, h - 6));
}

bool CMainBar::eventFilter(QObject* obj, QEvent* e) {
  if (obj == m_client && e->type() == QEvent::Resize) layout_client();
  return CSizingControlBar::eventFilter(obj, e);
}
