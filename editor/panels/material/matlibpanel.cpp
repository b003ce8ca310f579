#include "editor/panels/material/matlibpanel.h"

#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/wnd/wnd.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/presets/presetname.h"
#include "editor/panels/presets/storereport.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/imagelist.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/material/material.h"

CDlgMatLib* g_matlib_panel = nullptr;

namespace {

const char kMaterialExt[] = ".material";
const char kPreviewExt[] = ".jpg";
const char kTexturesSuffix[] = "_textures";

CButtonST* make_button(QWidget* parent, int id, const char* text, int icon) {
  auto* b = new CButtonST(QString::fromUtf8(text), parent);
  b->setObjectName(QStringLiteral("ctl_%1").arg(id));
  b->init_with_icon(icon, 0);
  return b;
}

// A list on a tab page, 4 pixels inside the tab's display area.
CImageListCtrl* make_list(QTabWidget* tab, int id, const char* title) {
  auto* page = new QWidget(tab);
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(4, 4, 4, 4);
  auto* list = new CImageListCtrl(page);
  list->setObjectName(QStringLiteral("ctl_%1").arg(id));
  lay->addWidget(list);
  tab->addTab(page, QString::fromUtf8(title));
  return list;
}

void init_list(CImageListCtrl* list) {
  list->init_once(g_world ? g_world->get_device() : nullptr, g_mtl_preview_size.cx, g_mtl_preview_size.cy, 16, 30);
  list->set_property(1, 0, 1, 1);
  list->set_filter("*.jpg");
}

void tell(QWidget* owner, const std::string& text) {
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, owner);
}

CBaseLog* world_log() { return g_world && g_world->core ? g_world->core->log : nullptr; }

// The entry as a failure names it: its material file as spelled on the disk.
std::string entry_file(const std::string& file) {
  const std::string real = filefun::find_real_path(file);
  return real.empty() ? file : real;
}

// The name is taken when any of the entry's three parts exists in any letter case.
bool entry_taken(const std::string& folder, const std::string& name) {
  for (const std::string& part : {name + kMaterialExt, name + kPreviewExt, name + kTexturesSuffix})
    if (!filefun::find_real_path(folder + part).empty()) return true;
  return false;
}

}  // namespace

CDlgMatLib::CDlgMatLib(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_147"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Material Library"));
  setSizeGripEnabled(true);
  resize(386, 432);

  m_apply = make_button(this, 1, "Apply", 201);
  m_apply->setDefault(true);
  m_rename = make_button(this, 1192, "Rename", 365);
  m_rename->setAutoDefault(false);
  m_delete = make_button(this, 1191, "Delete", 340);
  m_delete->setAutoDefault(false);
  // 22 pixels high, more where the font's line needs it; the tabs start
  // below them (LayoutControls).
  const int button_h = std::max(22, platform::ui::height_for_text(m_apply));
  m_apply->setGeometry(4, 4, 64, button_h);
  m_rename->setGeometry(92, 4, 84, button_h);
  m_delete->setGeometry(180, 4, 80, button_h);
  m_tab = new QTabWidget(this);
  m_tab->setObjectName(QStringLiteral("ctl_1190"));
  m_sys_list = make_list(m_tab, 3313, " System Lib ");
  m_user_list = make_list(m_tab, 1047, " User Lib ");

  setWindowIcon(iconfun::load_icon(&theApp, 366));
  LayoutControls();
  ShowTab(0);

  connect(m_apply, &QAbstractButton::clicked, this, &CDlgMatLib::OnOK);
  connect(m_rename, &QAbstractButton::clicked, this, &CDlgMatLib::OnRename);
  connect(m_delete, &QAbstractButton::clicked, this, &CDlgMatLib::OnDelete);
  connect(m_tab, &QTabWidget::currentChanged, this, [this](int tab) {
    if (tab != -1) ShowTab(tab);
  });
  for (CImageListCtrl* list : {m_sys_list, m_user_list})
    connect(list, &CImageListCtrl::item_double_clicked, this, [this, list](int) {
      if (list->get_first_sel_index() >= 0) OnOK();
    });
  platform::ui::fit_texts(this);
}

CDlgMatLib::~CDlgMatLib() {
  if (g_matlib_panel == this) g_matlib_panel = nullptr;
}

void CDlgMatLib::ShowTab(int tab) {
  if (tab != 0 && tab != 1) return;
  if (m_tab->currentIndex() != tab) m_tab->setCurrentIndex(tab);
  m_rename->setEnabled(tab == 1);
  m_delete->setEnabled(tab == 1);
}

int CDlgMatLib::GetCurTab() const { return m_tab->currentIndex(); }

CImageListCtrl* CDlgMatLib::GetCurList() const {
  switch (GetCurTab()) {
    case 0: return m_sys_list;
    case 1: return m_user_list;
    default: return nullptr;
  }
}

void CDlgMatLib::RefillUserList() {
  // "" when the user folder cannot be made: the list then shows nothing.
  const std::string folder = appinfo::get_user_matlib_path();
  // An entry whose store was cut short shows as the old or the new one.
  if (!folder.empty()) matlib::recover_interrupted_stores(folder);
  m_user_list->init_with_path(folder, 1);
}

void CDlgMatLib::RefillSysList() {
  const std::string sys = appinfo::get_edit_time_matlib_path();
  if (!sys.empty()) matlib::recover_interrupted_stores(sys);
  m_sys_list->init_with_path(sys, 0);
}

void CDlgMatLib::OnOK() {
  CMyWaitCursor wait;
  CWorld* world = g_world;
  if (!world || world->selection.size() == 0) return tell(this, "Please select model first!");
  CImageListCtrl* list = GetCurList();
  const int index = list ? list->get_first_sel_index() : -1;
  if (index < 0) return tell(this, "Please select a material from the list below.");
  const std::string file = filefun::get_rename_ext_file(list->get_filename(index), kMaterialExt);
  // The scene gets its own copy of the entry's textures: what the library
  // does to the entry later must not reach it.
  CMyComPtr<IMaterial> loaded = matlib::load_mtl_for_apply(world->get_core(), file);
  if (!loaded) return;
  bool met = false;
  int changed = 0;
  const std::vector<IVisItem*> items = world->selection.get_list();
  for (IVisItem* item : items) {
    if (item->get_class_id() != LF_CLASS_MODEL) continue;
    met = true;
    const CMyComPtr<IMesh> mesh = static_cast<IModel*>(item)->get_show_mesh();
    if (!mesh || !mesh->get_mtl()) continue;
    mesh->get_mtl()->copy_material_from(loaded);
    mesh->check_and_repair_textures_map_channel();
    mesh->rebuild_mesh(1);
    ++changed;
  }
  if (!met) return tell(this, "No model in selection, Nothing's material applied!");
  // The materials are saved with the scene: closing must ask.
  if (changed) world->model_scene.add_modify_flag(4);
  world->update_all_views();
  world->update_ui(1);
}

void CDlgMatLib::OnCancel() {
  CreateMatLibPanel(0);
  if (g_world) g_world->update_ui(1);
}

void CDlgMatLib::OnRename() {
  if (GetCurTab() != 1) return;
  CImageListCtrl* list = GetCurList();
  const int index = list->get_first_sel_index();
  if (index < 0 || list->get_cur_path().empty()) return;
  const std::string image = list->get_filename(index);
  const std::string listed = filefun::get_rename_ext_file(image, kMaterialExt);
  const std::string pure = filefun::get_pure_filename(image, 0);
  for (;;) {
    std::string answer;
    PopDlgStrInput(this, "Input New Name", pure, answer);
    if (answer.empty() || answer == pure) return;
    // The answer becomes file names: it must stay one plain name in the folder.
    const std::string problem = preset_name_problem(answer, {kMaterialExt, kPreviewExt, kTexturesSuffix});
    if (!problem.empty()) {
      tell(this, problem);
      continue;
    }
    // The entry where a writer finds it: the list shows the installation's
    // own while the library's copy in the user's data folder cannot be made.
    const appinfo::WritePlace place = appinfo::get_place_to_write(listed);
    const std::string& old = place.place;
    const std::string folder = filefun::get_file_path(old);
    if (place.err) {
      CLibStoreReport(world_log(), this, old, "重命名失败").fail_copy(place);
      return;
    }
    if (entry_taken(folder, answer)) {
      tell(this, "Such name already exist, please reinput!");
      continue;
    }
    // Stored entries end in ".material": on a case-sensitive disk any other
    // spelling would be a file Apply never finds.
    CLibStoreReport report(world_log(), this, entry_file(old), "重命名失败");
    std::string reason;
    if (!matlib::rename_mtl_file(old, folder + answer + kMaterialExt, &reason)) {
      report.fail(reason);
      // The list shows the entries as the folder holds them.
      RefillUserList();
      return;
    }
    report.succeeded();
    if (folder == list->get_cur_path())
      list->change_item_file(index, folder + answer + kPreviewExt, 1);
    else
      RefillUserList();  // the copy was made for the rename
    return;
  }
}

void CDlgMatLib::OnDelete() {
  if (GetCurTab() != 1) return;
  CImageListCtrl* list = GetCurList();
  const int index = list->get_first_sel_index();
  if (index < 0 || list->get_cur_path().empty()) return;
  if (platform::ui::message_box("Are you sure to delete the selected material? ", {}, platform::ui::Buttons::YesNo,
                                platform::ui::Icon::Question, this) != platform::ui::Answer::Yes)
    return;
  // The entry where a writer finds it, as for a rename.
  const appinfo::WritePlace place =
      appinfo::get_place_to_write(filefun::get_rename_ext_file(list->get_filename(index), kMaterialExt));
  const std::string& file = place.place;
  CLibStoreReport report(world_log(), this, entry_file(file), "删除失败");
  std::string reason;
  if (place.err)
    report.fail_copy(place);
  else if (matlib::remove_mtl_file(file, &reason))
    report.succeeded();
  else
    report.fail(reason);
  // The list shows what the folder holds, the entry still there when it failed.
  RefillUserList();
}

void CDlgMatLib::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  if (!isMinimized()) LayoutControls();
}

void CDlgMatLib::LayoutControls() {
  if (!m_tab) return;
  m_tab->setGeometry(rect().adjusted(4, m_apply->geometry().bottom() + 1 + 6, -4, -4));
}

void CreateMatLibPanel(int show) {
  if (!g_matlib_panel) {
    g_matlib_panel = new CDlgMatLib(g_mainframe);
    init_list(g_matlib_panel->GetSysList());
    init_list(g_matlib_panel->GetUserList());
  }
  // Each opening reads the folders as they are now (their copies in the
  // user's data folder made, when they could not be before).
  if (show && !g_matlib_panel->isVisible()) {
    g_matlib_panel->RefillSysList();
    g_matlib_panel->RefillUserList();
  }
  g_matlib_panel->setVisible(show != 0);
}

void ToggleMatLibPanel() {
  CreateMatLibPanel(g_matlib_panel && g_matlib_panel->isVisible() ? 0 : 1);
  if (g_world) g_world->update_ui(1);
}

void DestroyMatLibPanel() { delete g_matlib_panel; }
