/*
 * A dialog that lists saved interface styles as thumbnails and saves, applies or deletes them.
 * CPresetLibrary handles the files and the list, driven by the PresetKind filled in the
 * constructor, and calls back here for the page's content and its preview picture. Applying reads
 * the file into a temporary page and swaps its panels into the active one only after everything
 * has loaded. The list is filled by a thread, which both ways of ending the dialog stop.
 */
#include "editor/panels/uidesign/uilib.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/pak/pakfile.h"
#include "editor/panels/presets/presetlib.h"
#include "editor/shell/frame/popupmenus.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/surface/surfacefun.h"
#include "render/texture/texture.h"

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgUiLib::CDlgUiLib(CBaseWorld* world, QWidget* parent) : QDialog(parent), m_world(world) {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD));
  setWindowTitle(QStringLiteral("界面样式库"));
  // Has to be complete before the library is constructed from it below. As a printf format,
  // name_format turns 1 into Style01.
  PresetKind kind;
  kind.folder = appinfo::get_edit_time_ui_path();
  kind.ext = ".ui";
  kind.name_format = "Style%.2d";
  kind.thumb_size = 128;
  kind.delete_question = "确定删除选中的界面风格吗?";
  kind.missing_text = ", 该ui文件不存在!";
  kind.what = "界面风格";
  kind.menu_id = IDR_UI_DESIGN_MENU;
  kind.menu_popup = 0;
  kind.cmd_apply = ID_APPLY;
  kind.cmd_delete = ID_DELETE;
  // Looks up the active page at each call, so it saves the page active at that moment. Without
  // one, nothing is written to the root.
  kind.write = [this](CPakNode* root, CSaveOpt& opt) {
    if (CUiStage* page = m_world ? m_world->ui_scene.get_active_stage() : nullptr)
      page->save_stage_to_node(root, &opt);
  };
  kind.write_preview = [this](const std::string& file) { return write_preview(file); };
  m_lib = std::make_unique<CPresetLibrary>(kind);

  auto* layout = new QVBoxLayout(this);
  m_list = new CImageListCtrl(this);
  m_list->setObjectName(ctl(3457));
  m_list->setMinimumSize(480, 260);
  layout->addWidget(m_list, 1);
  auto* row = new QHBoxLayout();
  auto* save = new CButtonST(this);
  save->setObjectName(ctl(3458));
  save->setText(QStringLiteral("将当前界面设计存入样式库"));
  auto* restore = new CButtonST(this);
  restore->setObjectName(ctl(3461));
  restore->setText(QStringLiteral("恢复默认样式"));
  auto* apply = new QPushButton(QStringLiteral("应 用"), this);
  apply->setObjectName(ctl(1));
  apply->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(ctl(2));
  row->addWidget(save);
  row->addWidget(restore);
  row->addStretch(1);
  row->addWidget(apply);
  row->addWidget(cancel);
  layout->addLayout(row);

  connect(save, &QAbstractButton::clicked, this, [this]() { SaveStyle(); });
  connect(restore, &QAbstractButton::clicked, this, [this]() { RestoreDefaultStyle(); });
  // "应 用" loads and leaves the dialog open.
  connect(apply, &QAbstractButton::clicked, this, [this]() { LoadStyle(); });
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  // A double-click does the same as the apply button, including the question, and leaves the
  // dialog open too.
  connect(m_list, &CImageListCtrl::item_double_clicked, this, [this](int) { LoadStyle(); });
  connect(m_list, &CImageListCtrl::item_right_clicked, this, [this](int, QPoint) { OnRclickStyleList(); });

  m_lib->setup_list(*m_list);
  FillStyleList();
}

// Covers a dialog destroyed without passing through done. The list is a child widget, deleted only
// after this body has run, so the pointer is still valid.
CDlgUiLib::~CDlgUiLib() {
  if (m_list) m_list->stop_thread();
}

void CDlgUiLib::done(int r) {
  // The loader thread must not outlive the list it fills.
  m_list->stop_thread();
  QDialog::done(r);
}

// Fits the longer side to 128 and keeps the ratio, truncating: 1920 x 1080 gives 128 x 72. Very
// flat views would truncate to 0, as 1000 x 5 does, so each side is raised to at least 1. On
// false, out is left as it was.
bool CDlgUiLib::PreviewSize(int w, int h, ISize& out) {
  if (w <= 0 || h <= 0) return false;
  if (w > h)
    out = ISize(128, h * 128 / w);
  else
    out = ISize(w * 128 / h, 128);
  if (out.cx < 1) out.cx = 1;
  if (out.cy < 1) out.cy = 1;
  return true;
}

std::string CDlgUiLib::GetStyleFile(int index) const { return m_lib->file_of_item(*m_list, index); }

void CDlgUiLib::FillStyleList() { m_lib->fill_list(*m_list); }

// Captures the active view as a thumbnail. Returns 0 without a view, a device or a view area,
// before any display flag has been touched.
int CDlgUiLib::write_preview(const std::string& file) {
  CVport* vp = m_world ? m_world->get_active_view() : nullptr;
  gfx::Device* dev = m_world && m_world->get_device() ? m_world->get_device()->get_dev() : nullptr;
  if (!vp || !dev) return 0;
  const gfx::Viewport& r = vp->get_rect();
  ISize size;
  if (!PreviewSize(static_cast<int>(r.width), static_cast<int>(r.height), size)) return 0;
  // The page alone, without the editing aids.
  const int flags = m_world->display_flags;
  // Clears the two lowest flags and redraws, because the capture reads what the view last
  // rendered.
  m_world->display_flags = flags & ~3;
  m_world->update_active_view();
  const IRect rect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x + r.width),
                   static_cast<int>(r.y + r.height));
  const int written =
      matlib::preview_written([&] { return surfacefun::save_render_target_to_file(dev, rect, size, file); });
  // There is no return between the change and this line, so the flags come back and the view is
  // redrawn even when the file could not be written.
  m_world->display_flags = flags;
  m_world->update_active_view();
  return written;
}

// The name is picked by the library, not asked for here. The list is refilled whatever the save
// returned.
void CDlgUiLib::SaveStyle() {
  if (!m_world) return;
  m_lib->save_to_library(this, m_lib->first_free_name(), m_world->core ? m_world->core->log : nullptr);
  FillStyleList();
}

// Applies the selected style in an order where each step that can fail comes before the active
// page is changed. With no selected item's file the method returns without a message.
void CDlgUiLib::LoadStyle() {
  if (!m_world) return;
  const std::string file = GetStyleFile(m_list->get_first_sel_index());
  if (file.empty()) return;
  if (!filefun::file_exist(file)) {
    platform::ui::message_box(file + ", 该ui文件不存在!", {}, platform::ui::Buttons::Ok, platform::ui::Icon::None,
                              this);
    return;
  }
  if (platform::ui::message_box("注意，这将清除你现有的界面设计！是否继续？", {}, platform::ui::Buttons::YesNo,
                                platform::ui::Icon::None, this) != platform::ui::Answer::Yes)
    return;
  // Released before the panels are replaced, so the selection does not keep pointing at panels
  // that leave the page.
  m_world->selection.free(1);
  CPakFile pak;
  if (!pak.open(file, 0)) return;  // the pak file told the user
  CUiStage* page = m_world->ui_scene.get_active_stage();
  if (!page) return;
  // Read into a page of its own first: a damaged file, or one holding only
  // its root, must leave the active page as it is.
  CPakNode* root = pak.get_root();
  // The page is the first child of the root. A file with only a root gives null here and ends in
  // the error message below.
  CPakNode* node = root && !root->get_children().empty() ? *root->get_children().begin() : nullptr;
  CUiStage fresh(m_world);
  CTexPathInfo info;
  // Fills info, which load_stage_from_node needs, so it runs first.
  if (!m_lib->textures_for_apply(file, info, m_world->core ? m_world->core->log : nullptr, this)) return;
  if (!node || !fresh.load_stage_from_node(node, &info, 0)) {
    platform::ui::message_box(file + ", ui文件有错误!", {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning,
                              this);
    return;
  }
  // The first change to the page's panels; each return above leaves them as they were.
  page->reset_default_panels();
  page->swap_panels(fresh);
  m_world->update_ui(-1);
  m_world->update_all_views();
}

// Unlike LoadStyle it asks no question first. The selection is released before the reset for the
// same reason as there.
void CDlgUiLib::RestoreDefaultStyle() {
  if (!m_world) return;
  m_world->selection.free(0);
  if (CUiStage* page = m_world->ui_scene.get_active_stage()) page->reset_default_panels();
  m_world->update_ui(-1);
  m_world->update_all_views();
}

void CDlgUiLib::OnRclickStyleList() {
  if (GetStyleFile(m_list->get_first_sel_index()).empty()) return;
  // Has to run before pop_menu, which looks the menu up by its id.
  register_popup_menus();
  const int cmd = menufun::pop_menu(QCoreApplication::instance(), IDR_UI_DESIGN_MENU, 0, m_list->current_view(), 0,
                                    std::vector<int>{}, std::vector<int>{});
  // Any other result, such as a menu closed without a choice, does nothing.
  if (cmd == ID_APPLY)
    LoadStyle();
  else if (cmd == ID_DELETE)
    m_lib->delete_selected(*m_list, this, m_world && m_world->core ? m_world->core->log : nullptr);
}
