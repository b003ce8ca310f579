/*
 * Runs the page that ties the sun library to the scene's sun. The preset kind built in the
 * constructor gives the library its two ways into the scene: load puts a stored sun there,
 * on_missing clears it. Changes to the scene pass through after_change(), which marks the scene
 * modified if needed, reloads the two angle fields and redraws the views. m_world arrives with
 * init_3d_envment_once(), so the handlers do nothing before that.
 */
#include "editor/panels/environment/sunpage.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/file/filefun.h"
#include "core/pak/pakfile.h"
#include "editor/panels/environment/presetkinds.h"
#include "editor/panels/environment/sunedit.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/texture/texture.h"

// Set by the constructor and cleared by the destructor, so code that reaches the page through it
// has to test for null.
CDlgSunObj* g_sun_panel = nullptr;

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgSunObj::CDlgSunObj(QWidget* parent) : CChildDlg(parent) {
  g_sun_panel = this;
  setObjectName(QStringLiteral("panel_page_383"));
  setWindowTitle(QStringLiteral("太阳光晕"));
  auto* layout = new QVBoxLayout(this);

  m_edit_current = new CButtonST(QStringLiteral("编辑当前太阳光晕样式"), this);
  m_edit_current->setObjectName(ctl(3226));
  layout->addWidget(m_edit_current);
  m_new = new CButtonST(QStringLiteral("新建"), this);
  m_new->setObjectName(ctl(3225));
  layout->addWidget(m_new);
  m_clear = new CButtonST(QStringLiteral("取消太阳"), this);
  m_clear->setObjectName(ctl(3431));
  layout->addWidget(m_clear);

  auto* props = new QGroupBox(QStringLiteral("当前太阳属性"), this);
  auto* grid = new QGridLayout(props);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("高度(度):"), props), 0, 0);
  m_height = new CSuperEdit(props);
  m_height->setObjectName(ctl(3428));
  grid->addWidget(m_height, 0, 1);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("方向(度):"), props), 1, 0);
  m_dir = new CSuperEdit(props);
  m_dir->setObjectName(ctl(3429));
  grid->addWidget(m_dir, 1, 1);
  layout->addWidget(props);

  auto* box = new QGroupBox(QStringLiteral("样式列表"), this);
  auto* box_layout = new QVBoxLayout(box);
  m_list = new CImageListCtrl(box);
  m_list->setObjectName(ctl(3422));
  box_layout->addWidget(m_list);
  layout->addWidget(box, 1);

  // Height and direction share one setup, whole degrees from -360 to 360. The signals are
  // connected last, so the starting 0 cannot reach OnEdit().
  for (CSuperEdit* e : {m_height, m_dir}) {
    e->set_range(-360.0f, 360.0f, 1.0f);
    e->set_pos(0.0f);
    e->set_format_string("%.0f");
    connect(e, &CSuperEdit::value_entered, this, &CDlgSunObj::OnEdit);
    connect(e, &CSuperEdit::value_changing, this, &CDlgSunObj::OnEdit);
  }

  PresetKind kind = sun_preset_kind();
  kind.load = [this](CPakNode* root, const CTexPathInfo& info, const std::string& file) {
    CPakNode* node = root ? root->find("sun") : nullptr;
    CMyComPtr<ISunObj> sun = ISunObj::create_empty(m_world);
    // The sun is read into a new object that joins the scene only when the whole load succeeds; a
    // file without a "sun" node counts as a failure too.
    if (!node || !sun->load_sun_from_node(m_world, node, &info)) {
      // The scene keeps the sun it had.
      platform::ui::message_box(file + ", 太阳文件有错误!", {}, platform::ui::Buttons::Ok,
                                platform::ui::Icon::Warning, this);
      return;
    }
    m_world->env_scene.set_sun_obj(sun);
    after_change(true);
  };
  kind.on_missing = [this](const std::string&) { OnClearSun(); };
  m_lib = std::make_unique<CPresetLibrary>(kind);

  connect(m_new, &QAbstractButton::clicked, this, [this]() { OnNewSun(); });
  connect(m_edit_current, &QAbstractButton::clicked, this, [this]() { OnEditCurrentSun(); });
  connect(m_clear, &QAbstractButton::clicked, this, [this]() { OnClearSun(); });
  connect(m_list, &CImageListCtrl::item_double_clicked, this, [this](int) { LoadSunFile(); });
  connect(m_list, &CImageListCtrl::item_right_clicked, this, [this](int, QPoint) {
    // The menu acts on the selected item, so it does not open when that item has no file behind
    // it.
    if (m_lib->file_of_item(*m_list, m_list->get_first_sel_index()).empty()) return;
    const int cmd = menufun::pop_menu(QCoreApplication::instance(), IDR_POPUP_MENUS, POPUP_SUN,
                                      m_list->current_view(), 0, std::vector<int>{}, std::vector<int>{});
    if (cmd == ID_SUN_APPLY) LoadSunFile();
    if (cmd == ID_SUN_DELETE) DeleteSelected();
  });
}

CDlgSunObj::~CDlgSunObj() {
  // The list's thread is stopped before the members and child widgets start to go.
  if (m_list) m_list->stop_thread();
  // A page made later may have taken the pointer over; only the page it names clears it.
  if (g_sun_panel == this) g_sun_panel = nullptr;
}

void CDlgSunObj::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  // The list is set up by the library before it is filled from it.
  m_lib->setup_list(*m_list);
  FillSunList();
}

void CDlgSunObj::FillSunList() { m_lib->fill_list(*m_list); }

void CDlgSunObj::update_ui(int) {
  if (!m_world) return;
  const bool has_sun = m_world->env_scene.get_sun_obj() != nullptr;
  m_height->setEnabled(has_sun);
  m_dir->setEnabled(has_sun);
  // Where a sun stands belongs to the scene, sun or no sun: the greyed
  // fields show this scene's, not the last scene's that had one.
  m_height->set_pos(m_world->env_scene.sun_height);
  m_dir->set_pos(m_world->env_scene.sun_dir);
}

// changed governs only the modify flag; fields and views are refreshed either way. m_world is used
// untested, so callers must have checked it.
void CDlgSunObj::after_change(bool changed) {
  if (changed) m_world->env_scene.add_modify_flag(1);
  update_ui(1);
  m_world->update_all_views();
}

void CDlgSunObj::OnEdit(CSuperEdit* edit) {
  if (!m_world || !m_world->env_scene.get_sun_obj()) return;
  CEnvScene& env = m_world->env_scene;
  // The field that sent the signal picks the scene value to write; an edit from any other field is
  // ignored.
  float* target = edit == m_height ? &env.sun_height : edit == m_dir ? &env.sun_dir : nullptr;
  if (!target) return;
  const float v = edit->get_pos();
  // Compared before the write: entering 30 over a height of 30 redraws but does not mark the scene
  // modified.
  const bool changed = v != *target;
  *target = v;
  after_change(changed);
}

void CDlgSunObj::LoadSunFile() {
  if (m_world) m_lib->apply_selected(*m_list, m_world->core ? m_world->core->log : nullptr, this);
}

void CDlgSunObj::DeleteSelected() {
  const std::string file = m_lib->file_of_item(*m_list, m_list->get_first_sel_index());
  if (file.empty()) return;
  // The question names the style; the library's delete asks it.
  PresetKind kind = m_lib->kind();
  kind.delete_question = "确定删除太阳光晕样式 \"" + filefun::get_pure_filename(file, 0) + "\" 及其相关资源吗?";
  // The question holds this one style's name, so it goes into a copy of the kind used by a
  // temporary library; m_lib keeps its own.
  CPresetLibrary(kind).delete_selected(*m_list, this, m_world && m_world->core ? m_world->core->log : nullptr);
}

void CDlgSunObj::OnNewSun() {
  if (!m_world) return;
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(m_world);
  // The 0 tells the dialog that the sun is not the scene's, which greys OK and limits redraws to
  // the preview. A save in the dialog refills this list by itself through g_sun_panel.
  CDlgSunEdit dlg(m_world, 0, sun, nullptr);
  if (dlg.DoModal() == QDialog::Accepted) FillSunList();
}

// The dialog edits the scene's own sun object, so the views follow each change. A copy taken
// beforehand makes cancelling possible: its values are cloned back into the same object, and the
// scene's pointer never has to change.
void CDlgSunObj::OnEditCurrentSun() {
  if (!m_world) return;
  CEnvScene& env = m_world->env_scene;
  CMyComPtr<ISunObj> sun = env.get_sun_obj();
  if (!sun) {
    sun = ISunObj::create_empty(m_world);
    env.set_sun_obj(sun);
    env.add_modify_flag(1);
  }
  CMyComPtr<ISunObj> backup = ISunObj::create_empty(m_world);
  backup->clone_sun_from(sun);
  CDlgSunEdit dlg(m_world, 1, sun, nullptr);
  if (dlg.DoModal() == QDialog::Accepted)
    env.add_modify_flag(1);
  else
    sun->clone_sun_from(backup);
  // An accepted edit has already set the flag, and a cancelled one must not set it here; what
  // remains is the refresh and redraw.
  after_change(false);
}

void CDlgSunObj::OnClearSun() {
  if (!m_world) return;
  // Read before the sun is taken out; clearing a scene that has none leaves the modify flag alone.
  const bool changed = m_world->env_scene.get_sun_obj() != nullptr;
  m_world->env_scene.set_sun_obj(nullptr);
  after_change(changed);
}
