#include "editor/panels/pages/pages.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "outside/lf3d/world.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/iconfun.h"
#include "render/items/lfitem.h"

std::vector<CPanelPageRecord*> g_panel_pages;

namespace {

// A mode page or a property page of the command panel. The pages' own
// controls come with the panels; until then a page shows its name.
class CDlgPanelPage : public CChildDlg {
 public:
  CDlgPanelPage(const std::string& title, int template_id) : CChildDlg(nullptr) {
    setObjectName(QStringLiteral("panel_page_%1").arg(template_id));
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QString::fromStdString(title), this);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(caption);
    layout->addStretch(1);
  }
};

struct PageDef {
  int key;
  int class_type;
  int icon;
  const char* name;
};

// In the order the function strip and the mode list show them.
const PageDef kPages[] = {
    {PAGE_MODEL, LF_CLASS_MODEL, 163, "三维模型"},     {PAGE_CAMERA, LF_CLASS_CAMOBJ, 149, "相机"},
    {PAGE_SKYBOX, LF_CLASS_SKYBOX, 374, "天空盒"},     {PAGE_FOG, LF_CLASS_NONE, 302, "雾效"},
    {PAGE_SUN, LF_CLASS_SUNOBJ, 398, "太阳光晕"},      {PAGE_COLLISION, LF_CLASS_NONE, 376, "碰撞检测"},
    {PAGE_UI_DESIGNER, LF_CLASS_PANEL, 363, "界面编辑器"},
};

void set_parent_keep_hidden(CChildDlg* dlg, QWidget* parent) {
  // A page taken into a window is a child widget of it, hidden until its
  // host shows it (without the hide it would appear with the window).
  if (!dlg) return;
  dlg->setParent(parent);
  dlg->hide();
}

}  // namespace

// ---------------------------------------------------------------- registry

void CreatePanelPages(QWidget*) {
  if (!g_panel_pages.empty()) return;
  for (const PageDef& d : kPages) {
    auto* rec = new CPanelPageRecord;
    rec->class_type = d.class_type;
    rec->upper_id = d.key;
    rec->upper = new CDlgPanelPage(d.name, d.key);
    // Objects of a kind have properties to show on the property tab.
    if (d.class_type != LF_CLASS_NONE) rec->lower = new CDlgPanelPage(d.name, 0);
    rec->icon_id = d.icon;
    rec->name = d.name;
    rec->label = d.name;
    g_panel_pages.push_back(rec);
  }
}

void SetUpperPagesParent(QWidget* wnd) {
  for (CPanelPageRecord* r : g_panel_pages) set_parent_keep_hidden(r->upper, wnd);
}

void SetLowerPagesParent(QWidget* wnd) {
  for (CPanelPageRecord* r : g_panel_pages) set_parent_keep_hidden(r->lower, wnd);
}

void InitPagesOnce(CBaseWorld* world) {
  for (CPanelPageRecord* r : g_panel_pages)
    if (r->upper) r->upper->init_3d_envment_once(world);
  for (CPanelPageRecord* r : g_panel_pages)
    if (r->lower) r->lower->init_3d_envment_once(world);
}

void DestroyPanelPages() {
  for (CPanelPageRecord* r : g_panel_pages) {
    delete r->upper.data();
    r->upper = nullptr;
    delete r->lower.data();
    r->lower = nullptr;
  }
  for (CPanelPageRecord* r : g_panel_pages) delete r;
  g_panel_pages.clear();
}

CPanelPageRecord* FindPanelPage(int key) {
  for (CPanelPageRecord* r : g_panel_pages)
    if (r->upper_id == key) return r;
  return nullptr;
}

// ---------------------------------------------------------------- CDlgCreator

CDlgCreator::CDlgCreator(QWidget* parent) : CChildDlg(parent), m_combo(new CIconComboBox(this)) {
  setObjectName(QStringLiteral("dlg_creator"));
  m_combo->set_icon_size(16, 16);
  m_pages.Init();
  connect(m_combo, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) {
    const int key = m_combo->get_sel_data();
    if (key > 0) ShowModePage(key);
  });
}

CDlgCreator::~CDlgCreator() = default;

void CDlgCreator::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  if (!m_modes.empty()) ShowModePage(m_modes.front().key);
}

void CDlgCreator::update_ui(int flags) {
  m_pages.UpdateUiAll(flags);
  reselect_combo();
}

void CDlgCreator::FillModes() {
  for (CPanelPageRecord* r : g_panel_pages) {
    m_combo->add_item(r->name, r->upper_id, r->icon_id);
    m_modes.push_back({r->upper_id, r->icon_id});
    m_pages.AddPage(static_cast<unsigned>(r->upper_id), r->upper);
  }
  layout_pages();
}

int CDlgCreator::ShowModePage(int key) {
  int index = -1;
  for (std::size_t i = 0; i < m_modes.size(); ++i)
    if (m_modes[i].key == key) index = static_cast<int>(i);
  if (index < 0) return -1;
  layout_pages();
  m_pages.ShowPage(static_cast<unsigned>(key));
  reselect_combo();
  return index;
}

void CDlgCreator::ClearModes() {
  m_modes.clear();
  m_combo->clear();
  m_pages.Init();
}

QRect CDlgCreator::GetPageRect() const {
  const int top = m_combo->geometry().bottom() + 4;
  return QRect(0, top, width(), std::max(0, height() - top));
}

void CDlgCreator::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  m_combo->setGeometry(2, 2, std::max(0, width() - 4), m_combo->sizeHint().height());
  layout_pages();
}

void CDlgCreator::reselect_combo() {
  const int key = GetCurKey();
  if (key > 0) m_combo->set_sel_by_data(key);
}

void CDlgCreator::layout_pages() {
  const QRect r = GetPageRect();
  CPageSwitcher::MoveAll(m_pages.GetPages(), r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// ---------------------------------------------------------------- CDlgProp

CDlgProp::CDlgProp(QWidget* parent)
    : CChildDlg(parent), m_icon(new QLabel(this)), m_name(new QLabel(this)), m_label(new QLabel(this)) {
  setObjectName(QStringLiteral("dlg_prop"));
  m_icon->setFixedSize(20, 20);
  m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

CDlgProp::~CDlgProp() = default;

void CDlgProp::update_ui(int flags) {
  if (flags & 2) {
    IVisItem* last = m_world ? m_world->selection.get_last(0, 0) : nullptr;
    const CPanelPageRecord* rec = nullptr;
    if (last)
      for (const CPanelPageRecord* r : g_panel_pages)
        if (r->lower && r->class_type == static_cast<int>(last->get_class_id())) rec = r;
    show_record(rec, last ? last->get_name() : std::string());
  }
  if (m_shown && m_shown->lower) m_shown->lower->update_ui(flags);
}

QRect CDlgProp::GetPageRect() const {
  const int top = 26;
  return QRect(0, top, width(), std::max(0, height() - top));
}

void CDlgProp::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  m_icon->setGeometry(2, 3, 20, 20);
  m_name->setGeometry(26, 3, std::max(0, width() / 2 - 26), 20);
  m_label->setGeometry(width() / 2, 3, std::max(0, width() / 2 - 4), 20);
  if (m_shown && m_shown->lower) m_shown->lower->setGeometry(GetPageRect());
}

void CDlgProp::show_record(const CPanelPageRecord* rec, const std::string& object_name) {
  for (const CPanelPageRecord* r : g_panel_pages)
    if (r->lower && r != rec && r->lower->isVisible()) r->lower->set_window_active(0);
  m_shown = rec;
  if (!rec) {
    m_icon->clear();
    m_name->clear();
    m_label->clear();
    return;
  }
  const QIcon icon = iconfun::load_icon(rec->icon_id);
  m_icon->setPixmap(icon.pixmap(16, 16));
  m_name->setText(QString::fromStdString(object_name));
  m_label->setText(QString::fromStdString(rec->label));
  if (rec->lower->parentWidget() == this) {
    rec->lower->setGeometry(GetPageRect());
    rec->lower->set_window_active(1);
  }
}
