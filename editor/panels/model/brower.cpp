/*
 * Lists the scene's models and keeps the list's selection in step with the world's. The world
 * arrives through init_3d_envment_once and is handed on to the list; until then update_ui does
 * nothing. The buttons hold no logic of their own and forward to the main frame if there is one.
 * Geometry is set by hand in PlaceList, at construction and after each resize.
 */
#include "editor/panels/model/brower.h"

#include <QImage>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/panels/model/listimages.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/wraplayout.h"

namespace {

constexpr int kMargin = 4, kGap = 4, kButtonWidth = 58, kButtonHeight = 24;

}  // namespace

CDlgBrower::CDlgBrower(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("panel_page_158"));
  auto make_button = [this](int id, const char* text, int icon, const char* tip) {
    auto* b = new CButtonST(QString::fromUtf8(text), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    b->setFlat(true);
    b->init_with_icon_and_tooltip(icon, tip, 0);
    return b;
  };
  m_group = make_button(1084, "编组", 403, "显示物体编组");
  m_import = make_button(1083, "导入", 339, "从lfd文件中导入物体");
  m_export = make_button(1085, "导出", 409, "导出选择物体到指定lfd文件");
  connect(m_group, &QAbstractButton::clicked, this, []() {
    if (g_mainframe) g_mainframe->ShowGroupEditor();
  });
  // The file menu's commands, run as they are there.
  connect(m_import, &QAbstractButton::clicked, this, []() {
    if (g_mainframe) g_mainframe->OnCommand(ID_IMPORT_OBJECTS);
  });
  connect(m_export, &QAbstractButton::clicked, this, []() {
    if (g_mainframe) g_mainframe->OnCommand(ID_EXPORT_SELECTED);
  });

  m_list = new CModelReportList(this);
  m_list->setObjectName(QStringLiteral("ctl_3251"));
  m_list->set_image_list(ModelListImages(), QSize(16, 16));
  // The selection stays visible while the list has no focus.
  m_list->setStyleSheet(QStringLiteral("QTreeView::item:selected:!active { background: palette(highlight); "
                                       "color: palette(highlighted-text); }"));
  // Has no parent widget and so is not the page's own layout: Qt does not run it on a resize, and
  // PlaceList has to call setGeometry on it.
  m_buttons = std::make_unique<platform::ui::WrapLayout>();
  m_buttons->set_spacings(kGap, kGap);
  for (CButtonST* b : {m_group, m_import, m_export}) {
    b->setMinimumSize(kButtonWidth, kButtonHeight);
    m_buttons->addWidget(b);
  }
  PlaceList();
}

CDlgBrower::~CDlgBrower() = default;

void CDlgBrower::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  m_list->set_world(world);
}

void CDlgBrower::update_ui(int flags) {
  if (!m_world) return;
  // The refill comes before the captions and the selection, since both work on the rows it
  // creates.
  if (flags & 4) {
    std::vector<IModel*> models;
    for (const auto& m : m_world->model_scene.models) models.push_back(m.get());
    m_list->refill_list(models);
  }
  m_list->refresh_all_item_caption();
  std::vector<IModel*> selected;
  // The selection can hold items of other classes; the class id is checked before the cast to
  // IModel.
  for (IVisItem* item : m_world->selection.get_list())
    if (item->get_class_id() == LF_CLASS_MODEL) selected.push_back(static_cast<IModel*>(item));
  m_list->selecte_items_by_ptr_binded(selected, 1);
}

void CDlgBrower::PlaceList() {
  if (!m_list || !m_buttons) return;
  const int w = std::max(0, width() - 2 * kMargin);
  // The row's height depends on the width, as buttons may wrap. On a page 208 wide and 300 high, w
  // is 200; three buttons of 58 with two gaps need 182 and fit one line of 24. The list then
  // starts at 4 + 24 + 4 = 32 and is 300 - 4 - 32 = 264 high.
  const int row_h = m_buttons->heightForWidth(w);
  m_buttons->setGeometry(QRect(kMargin, kMargin, w, row_h));
  const int top = kMargin + row_h + kGap;
  m_list->setGeometry(kMargin, top, w, std::max(0, height() - kMargin - top));
}

void CDlgBrower::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  PlaceList();
}
