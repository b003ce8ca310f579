/*
 * Keeps a row of tabs in step with a set of pages, one of which shows at a time.
 * CMyTabCtrl::AddPage appends to both the bar and the list, so tab n belongs to page n. A click
 * comes in through on_tab_changed and a program's choice through ShowPage; both lay the pages out
 * first and end in CTabPageList::ShowPage, which swaps the pages and redraws the world's views.
 * m_switching marks the tab changes the control makes itself.
 */
#include "editor/shell/bars/tabpages.h"

#include <QIcon>
#include <QResizeEvent>

#include <algorithm>

#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/childdlg.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/plaintext.h"

// ---------------------------------------------------------------- CTabPageList

void CTabPageList::Init() {
  m_pages.clear();
  // Key 0 stands for no page, so a page needs another key: ShowPage(0) on a fresh list would count
  // it as already shown.
  m_cur_key = 0;
}

void CTabPageList::AddPage(unsigned key, CChildDlg* page) { m_pages.emplace_back(key, page); }

int CTabPageList::ShowPage(unsigned key) {
  const int index = CPageSwitcher::IndexOf(m_pages, key);
  if (index < 0) return 0;
  if (key == m_cur_key) return 1;
  const int cur = CPageSwitcher::IndexOf(m_pages, m_cur_key);
  // The key is current before either page hears of the change: a page
  // that refreshes the panel as it comes or goes (the interface designer
  // switches the world's state) has the mode list and the strip show the
  // new mode, not the one that is going.
  m_cur_key = key;
  // A page may be null: its key still becomes current, with nothing to hide or show.
  if (cur >= 0 && m_pages[static_cast<std::size_t>(cur)].second) {
    CChildDlg* old = m_pages[static_cast<std::size_t>(cur)].second;
    old->hide();
    old->set_window_active(0);
  }
  if (CChildDlg* page = m_pages[static_cast<std::size_t>(index)].second) {
    page->show();
    page->set_window_active(1);
  }
  if (g_world) g_world->update_all_views();
  return 1;
}

void CTabPageList::UpdateUiAll(int flags) {
  for (const auto& p : m_pages)
    if (p.second) p.second->update_ui(flags);
}

// ---------------------------------------------------------------- CMyTabCtrl

CMyTabCtrl::CMyTabCtrl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
  m_bar->setDrawBase(true);
  m_bar->setExpanding(false);
  m_bar->setMouseTracking(true);  // hot tracking
  m_list.Init();
  connect(m_bar, &QTabBar::currentChanged, this, &CMyTabCtrl::on_tab_changed);
}

CMyTabCtrl::~CMyTabCtrl() = default;

void CMyTabCtrl::InitImageList(int width, int height) {
  m_bar->setIconSize(QSize(width, height));
  m_bar->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 3px 3px 3px; }"));
}

void CMyTabCtrl::AddPage(unsigned key, CChildDlg* page, const std::string& title, int icon_id, int show_title) {
  if (page) page->setWindowTitle(QString::fromStdString(title));
  QIcon icon;
  if (icon_id != 0) icon = iconfun::load_icon(&theApp, icon_id);
  // The first tab added to an empty QTabBar becomes current and signals it; the flag keeps that
  // from passing for a click.
  m_switching = true;
  const QString label = show_title ? QString::fromStdString(title) : QString();
  if (icon.isNull())
    m_bar->addTab(label);
  else
    m_bar->addTab(icon, label);
  m_switching = false;
  m_list.AddPage(key, page);
  if (page) {
    // The pages are placed in this control's coordinates, so it has to be their parent.
    if (page->parentWidget() != this) page->setParent(this);
    page->hide();
  }
  rebuild_tooltips();
  LayoutPages();
}

int CMyTabCtrl::ShowPage(unsigned key) {
  const int index = CPageSwitcher::IndexOf(m_list.GetPages(), key);
  if (index < 0) return -1;
  m_switching = true;
  m_bar->setCurrentIndex(index);
  m_switching = false;
  LayoutPages();
  return m_list.ShowPage(key);
}

QRect CMyTabCtrl::GetPageRect(int left, int top, int right, int bottom) const {
  QRect r = rect();
  // QRect::bottom() is the last row inside: a bar 24 high at y = 0 ends at 23, and the display
  // area starts at 24.
  r.setTop(m_bar->geometry().bottom() + 1);
  return r.adjusted(-left, -top, right, bottom);
}

void CMyTabCtrl::LayoutPages() {
  const QRect r = GetPageRect(-2, -2, -2, -2);
  // The + 1 turns QRect's inclusive right and bottom into edges just outside: at a width of 200
  // the pages run from 2 to 198.
  CPageSwitcher::MoveAll(m_list.GetPages(), r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// A largest page of 200 x 100 under a bar 150 wide and 24 high gives 204 x 128. The bar's height
// is its sizeHint in both cases, as resizeEvent gives it that height.
QSize CMyTabCtrl::pages_hint(QSize (QWidget::*hint)() const) const {
  QSize page(0, 0);
  for (const auto& p : m_list.GetPages())
    if (p.second) page = page.expandedTo((p.second->*hint)());
  // The pages stand 2 pixels in from the display area's edges.
  return QSize(std::max(page.width() + 4, (m_bar->*hint)().width()), m_bar->sizeHint().height() + page.height() + 4);
}

QSize CMyTabCtrl::minimumSizeHint() const { return pages_hint(&QWidget::minimumSizeHint); }

QSize CMyTabCtrl::sizeHint() const { return pages_hint(&QWidget::sizeHint); }

void CMyTabCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
  rebuild_tooltips();
  LayoutPages();
}

// Qt sends -1 when no tab is left to be current.
void CMyTabCtrl::on_tab_changed(int index) {
  if (m_switching || index < 0) return;
  const auto& pages = m_list.GetPages();
  if (static_cast<std::size_t>(index) >= pages.size()) return;
  LayoutPages();
  m_list.ShowPage(pages[static_cast<std::size_t>(index)].first);
}

// The tip is the title AddPage gave the page, so a tab with only an icon still tells its name.
void CMyTabCtrl::rebuild_tooltips() {
  const auto& pages = m_list.GetPages();
  for (int i = 0; i < m_bar->count(); ++i) {
    const CChildDlg* page = static_cast<std::size_t>(i) < pages.size() ? pages[static_cast<std::size_t>(i)].second.data() : nullptr;
    m_bar->setTabToolTip(i, page ? platform::ui::plain_tip(page->windowTitle()) : QString());
  }
}
