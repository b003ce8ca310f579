#include "editor/panels/object/objprop.h"

#include <QLabel>
#include <QResizeEvent>

#include "editor/panels/pages/pages.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"

CDlgProp::CDlgProp(QWidget* parent)
    : CChildDlg(parent), m_icon(new QLabel(this)), m_name(new QLabel(this)), m_label(new QLabel(this)) {
  setObjectName(QStringLiteral("dlg_prop"));
  m_icon->setFixedSize(20, 20);
}

CDlgProp::~CDlgProp() = default;

void CDlgProp::update_ui(int flags) {
  if (flags & 2) {
    IVisItem* last = m_world ? m_world->selection.get_last(0, 0) : nullptr;
    const PanelPage* rec = last ? FindPanelPage(last->get_class_id()) : nullptr;
    CChildDlg* page = rec ? rec->lower.data() : nullptr;
    if (page != m_shown) {
      if (m_shown) m_shown->set_window_active(0);
      m_shown = page;
      if (page) {
        page->setGeometry(GetPageRect());
        page->set_window_active(1);
      }
    }
    m_icon->setPixmap(rec ? iconfun::load_icon(rec->icon_id).pixmap(20, 20) : QPixmap());
    m_name->setText(last ? QString::fromStdString(last->get_name()) : QString());
    m_label->setText(rec ? QString::fromStdString(rec->label) : QString());
  }
  if (m_shown) m_shown->update_ui(flags);
}

QRect CDlgProp::GetPageRect() const { return QRect(0, 26, width(), std::max(0, height() - 26)); }

void CDlgProp::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  m_icon->setGeometry(2, 3, 20, 20);
  m_name->setGeometry(26, 3, std::max(0, width() / 2 - 26), 20);
  m_label->setGeometry(width() / 2, 3, std::max(0, width() / 2 - 4), 20);
  if (m_shown) m_shown->setGeometry(GetPageRect());
}
