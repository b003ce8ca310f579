#include "editor/shell/dialogs/mainsetup.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/runcfgpage.h"
#include "editor/shell/dialogs/startuppage.h"
#include "platform/ui/ui.h"

CDlgMainSetup::CDlgMainSetup(CBaseWorld* world, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_301"));
  setWindowTitle(QStringLiteral("项目设置"));

  m_tab = new CMyTabCtrl(this);
  m_tab->setObjectName(QStringLiteral("ctl_1190"));
  auto* ok = new QPushButton(QStringLiteral("确 定"), this);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  connect(ok, &QPushButton::clicked, this, &CDlgMainSetup::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgMainSetup::reject);

  m_run_cfg = new CDlgRunCfg(world, m_tab);
  m_startup = new CDlgEditStartup(world, m_tab);
  m_tab->AddPage(PAGE_RUN_CFG, m_run_cfg, " 运行初始化参数 ", 0, 1);
  m_tab->AddPage(PAGE_EDIT_STARTUP, m_startup, " 启动窗口 ", 0, 1);
  m_tab->ShowPage(PAGE_RUN_CFG);

  // The template's places, in dialog units: the tab 5 in from the edges,
  // the buttons (50 x 14, as wide as their captions need) below it at the
  // right, 9 apart. The tab takes what the dialog has beyond that.
  using platform::ui::dlu_x;
  using platform::ui::dlu_y;
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(dlu_x(9));
  buttons->addStretch(1);
  for (QPushButton* b : {ok, cancel}) {
    b->setMinimumSize(platform::ui::dlu(50, 14));
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(dlu_x(5), dlu_y(5), dlu_x(5), dlu_y(5));
  layout->setSpacing(dlu_y(5));
  layout->addWidget(m_tab, 1);
  layout->addLayout(buttons);

  // The template's size, as far as the screen has room for it at the
  // desktop's font, and never less than the pages need.
  const QSize least = minimumSizeHint();
  resize(platform::ui::dlu(410, 255).boundedTo(platform::ui::client_room_on_screen(this, parent)).expandedTo(least));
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
