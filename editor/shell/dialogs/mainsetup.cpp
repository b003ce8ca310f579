#include "editor/shell/dialogs/mainsetup.h"

#include <QPushButton>

#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/runcfgpage.h"
#include "editor/shell/dialogs/startuppage.h"
#include "platform/ui/ui.h"

CDlgMainSetup::CDlgMainSetup(CBaseWorld* world, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_301"));
  setWindowTitle(QStringLiteral("项目设置"));
  resize(platform::ui::dlu(410, 255));
  setMinimumSize(platform::ui::dlu(410, 255));

  m_tab = new CMyTabCtrl(this);
  m_tab->setObjectName(QStringLiteral("ctl_1190"));
  m_tab->setGeometry(platform::ui::dlu_rect(5, 5, 400, 226));
  auto* ok = new QPushButton(QStringLiteral("确 定"), this);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setGeometry(platform::ui::dlu_rect(296, 236, 50, 14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  cancel->setGeometry(platform::ui::dlu_rect(355, 236, 50, 14));
  connect(ok, &QPushButton::clicked, this, &CDlgMainSetup::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgMainSetup::reject);

  m_run_cfg = new CDlgRunCfg(world, m_tab);
  m_startup = new CDlgEditStartup(world, m_tab);
  m_tab->AddPage(PAGE_RUN_CFG, m_run_cfg, " 运行初始化参数 ", 0, 1);
  m_tab->AddPage(PAGE_EDIT_STARTUP, m_startup, " 启动窗口 ", 0, 1);
  m_tab->ShowPage(PAGE_RUN_CFG);
}

void CDlgMainSetup::accept() {
  const PageVector pages = m_tab->GetPageList().GetPages();
  for (const auto& [key, page] : pages) {
    if (page && !page->on_parent_ok()) {
      m_tab->ShowPage(key);
      return;
    }
  }
  QDialog::accept();
}

void CDlgMainSetup::reject() {
  const PageVector pages = m_tab->GetPageList().GetPages();
  for (const auto& [key, page] : pages) {
    if (page && !page->on_parent_cancel()) {
      m_tab->ShowPage(key);
      return;
    }
  }
  QDialog::reject();
}

int RunProjectSetup(CBaseWorld* world, QWidget* parent) {
  CDlgMainSetup dlg(world, parent);
  return dlg.exec() == QDialog::Accepted ? 1 : 0;
}
