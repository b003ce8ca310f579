// A tab control whose tabs switch lfcom pages, and the list of pages it (and
// other page hosts) keeps.
#pragma once

#include <QTabBar>
#include <QWidget>

#include <string>

#include "editor/panels/pages/pageswitch.h"

class CChildDlg;
class QIcon;

// The pages of one host: which one is shown, and showing another.
class CTabPageList {
 public:
  // Empty list, no page shown.
  void Init();
  void AddPage(unsigned key, CChildDlg* page);
  // 0 for a key that is not in the list; 1 when the page is (or already
  // was) shown. Showing another page hides the current one, shows the new
  // one and redraws the world's views.
  int ShowPage(unsigned key);
  void UpdateUiAll(int flags);
  unsigned GetCurKey() const { return m_cur_key; }
  const PageVector& GetPages() const { return m_pages; }

 private:
  PageVector m_pages;
  unsigned m_cur_key = 0;
};

// Tabs over a display area; each tab shows one page (a child window of the
// control placed over the display area).
class CMyTabCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CMyTabCtrl(QWidget* parent = nullptr);
  ~CMyTabCtrl() override;

  // Icons of the tabs at this size, with 3 pixels around each tab's icon
  // and label.
  void InitImageList(int width, int height);
  // Names the page, adds a tab at the end (label "" unless show_title) with
  // the icon (0: none) and appends (key, page).
  void AddPage(unsigned key, CChildDlg* page, const std::string& title, int icon_id, int show_title);
  // Selects the tab of the key and shows its page; -1 for an unknown key.
  int ShowPage(unsigned key);
  // The display area, inflated by the four values (negative shrinks).
  QRect GetPageRect(int left = 0, int top = 0, int right = 0, int bottom = 0) const;
  CTabPageList& GetPageList() { return m_list; }
  QTabBar* GetTabBar() const { return m_bar; }
  // Places every page on the display area.
  void LayoutPages();

  // The tabs' row above the largest page: the least size of each page
  // (pages laid out by a layout), and the size each asks for.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The tabs' row above the largest page, by each one's `hint`.
  QSize pages_hint(QSize (QWidget::*hint)() const) const;
  void on_tab_changed(int index);
  void rebuild_tooltips();

  QTabBar* m_bar;
  CTabPageList m_list;
  bool m_switching = false;
};
