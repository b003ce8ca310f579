#include "outside/lfcom/childdlg.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A page's body: as low as its layout allows at the width it is given, so
// its frame scrolls only where the page is lower than that.
class PageBody : public QWidget {
 public:
  using QWidget::QWidget;
  int heightForWidth(int width) const override {
    return layout() ? layout()->totalMinimumHeightForWidth(width) : QWidget::heightForWidth(width);
  }
};

}  // namespace

CProcDialog::CProcDialog(QWidget* parent) : QDialog(parent) {
  if (parent) setWindowFlags(Qt::Widget);
}

CProcDialog::~CProcDialog() = default;

void CProcDialog::keyPressEvent(QKeyEvent* e) {
  if (!isWindow()) {
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        e->accept();  // a page is not closed by its keys
        return;
      default:
        break;
    }
  }
  QDialog::keyPressEvent(e);
}

void CProcDialog::reject() {
  if (!isWindow()) return;
  QDialog::reject();
}

CScrollWnd::CScrollWnd(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
}

void CScrollWnd::set_page(QWidget* page) { setWidget(page); }

CChildDlg::CChildDlg(QWidget* parent) : CProcDialog(parent) {}

CChildDlg::~CChildDlg() = default;

int CChildDlg::on_parent_ok() { return 1; }
int CChildDlg::on_parent_cancel() { return 1; }
void CChildDlg::on_set_active(int) {}
void CChildDlg::init_3d_envment_once(CBaseWorld* world) { m_world = world; }
void CChildDlg::update_ui(int) {}
void CChildDlg::enable_controls(int enable) { enable_all_controls(this, enable); }

QWidget* CChildDlg::scrolling_body() {
  if (m_scroll) return m_scroll->widget();
  m_scroll = new CScrollWnd(this);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->set_page(new PageBody);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scroll);
  return m_scroll->widget();
}

void CChildDlg::set_window_active(int active) {
  setVisible(active != 0);
  on_set_active(active);
}

namespace {

// A widget that only holds controls: a plain panel or a page's body. A group
// box holds controls too, but greys its own title as a control does.
bool holds_controls_only(const QWidget* w) {
  const QMetaObject* m = w->metaObject();
  return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
         qobject_cast<const QStackedWidget*>(w) || qobject_cast<const CChildDlg*>(w);
}

}  // namespace

void enable_all_controls(QWidget* dlg, int enable) {
  if (!dlg) return;
  for (QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) continue;
    // Qt keeps a control that was disabled on its own disabled when its
    // holder is enabled again: every control, however deep in boxes and
    // bodies it stands, gets the state itself, so enabling a page undoes
    // what its last refresh greyed. A scrolling frame stays usable, so that
    // a greyed page can still be read to its end.
    if (auto* frame = qobject_cast<QScrollArea*>(w)) {
      enable_all_controls(frame->widget(), enable);
      continue;
    }
    if (holds_controls_only(w)) {
      enable_all_controls(w, enable);
      continue;
    }
    w->setEnabled(enable != 0);
    if (qobject_cast<QGroupBox*>(w)) enable_all_controls(w, enable);
  }
}
