// CModelReportList: a report list of the world's models (name, faces), one
// row per model, bound to its IModel. A click makes the selected rows the
// world's selection; a double click frames the selection in the active view;
// a right click pops the world's object menu.
#pragma once

#include "outside/lfui/reportlist.h"

class CBaseWorld;

class CModelReportList : public CReportList {
  Q_OBJECT

 public:
  explicit CModelReportList(QWidget* parent = nullptr);
  ~CModelReportList() override;

  void set_world(CBaseWorld* world) { m_world = world; }
  CBaseWorld* get_world() const { return m_world; }

  // Row images: indices into the list's small images.
  enum { IMG_MODEL = 0, IMG_HIDDEN_MODEL = 1 };

  void on_click(int index) override;
  void on_rclick(int index, const QPoint& global_pos) override;
  void on_dbclick(int index) override;

 protected:
  void init_list() override;
  void refresh_item_caption(int index) override;

 private:
  CBaseWorld* m_world = nullptr;
};
