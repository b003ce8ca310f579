/*
 * Hosts the material editor: a preview with four shapes, a category list, buttons for the material
 * library and a roll-up of property pages. The current material is looked up afresh from the
 * selected model each time, and update_ui spreads it to the controls, the pages and the preview.
 * The constructor has to create the controls before the pages, and the pages before the first
 * layout, because LayoutControls moves what m_switcher holds. Storing a material runs from
 * OnAddToMatLib, which settles the name and folder, to StoreEntry, which writes the files, and
 * back to the library panel, which selects the result.
 */
#include "editor/panels/material/materialpanel.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/math/irect.h"
#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/material/blendpage.h"
#include "editor/panels/material/coloradjpage.h"
#include "editor/panels/material/commonpage.h"
#include "editor/panels/material/layerswappage.h"
#include "editor/panels/material/lightingpage.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/material/materialview.h"
#include "editor/panels/material/selectionwalk.h"
#include "editor/panels/material/texturepage.h"
#include "editor/panels/material/transppage.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/presets/presetname.h"
#include "editor/panels/presets/storereport.h"
#include "editor/shell/bars/rolluppages.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/surface/surfacefun.h"

CDlgMaterial* g_material_panel = nullptr;
ISize g_mtl_preview_size{96, 96};

namespace fs = std::filesystem;

namespace {

// Dialog units of the template to pixels (the panel's 8-point font).
QRect du(int x, int y, int w, int h) {
  // Sizes are rounded and positions cut: du(68, 2, 11, 10) gives x 102, y 3 and a size of 17 by 17
  // pixels.
  return QRect(x * 3 / 2, y * 13 / 8, (w * 3 + 1) / 2, (h * 13 + 7) / 8);
}

CButtonST* make_button(QWidget* parent, int id, int icon, bool check, const char* text = "") {
  auto* b = new CButtonST(QString::fromUtf8(text), parent);
  b->setObjectName(QStringLiteral("ctl_%1").arg(id));
  b->setFlat(true);
  b->setCheckable(check);
  b->init_with_icon(icon, 1);
  return b;
}

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for negative values, which bytes above 127
  // have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file of the folder whose name equals `name` without regard to case;
// "" when there is none.
std::string find_nocase(const std::string& folder, const std::string& name) {
  // The error code replaces exceptions: a folder that is missing or cannot be read ends the loop
  // and counts as having no match.
  std::error_code ec;
  const std::string want = lower(name);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (lower(it->path().filename().string()) == want) return it->path().string();
  return {};
}

const char kMaterialExt[] = ".material";
const char kPreviewExt[] = ".jpg";

}  // namespace

CDlgMaterial::CDlgMaterial(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  // Set before the pages are created, since pages such as CDlgMatCom find their material through
  // this pointer.
  g_material_panel = this;
  resize(du(0, 0, 137, 343).size());

  // Set-up of the template's controls.
  m_ball = make_button(this, 1238, 242, true);
  m_cylinder = make_button(this, 1236, 244, true);
  m_cube = make_button(this, 1235, 243, true);
  m_plane = make_button(this, 1237, 257, true);
  m_ball->setGeometry(du(68, 2, 11, 10));
  m_cylinder->setGeometry(du(79, 2, 11, 10));
  m_cube->setGeometry(du(90, 2, 11, 10));
  m_plane->setGeometry(du(101, 2, 11, 10));
  m_add = make_button(this, 1228, 367, false, "Add to Matlib");
  m_add->setGeometry(du(68, 16, 13, 12));
  m_show_matlib = make_button(this, 1196, 366, true, "Show MatLib");
  m_show_matlib->setGeometry(du(84, 16, 13, 12));
  // The caption takes more than its place where its text needs it; what
  // stands below it moves down as far as a taller caption needs. The
  // combo's width follows the panel's (LayoutControls).
  auto* label = platform::ui::plain_label(QStringLiteral("材质类型:"), this);
  QRect place = du(84, 38, 36, 8);
  place.setSize(place.size().expandedTo(label->sizeHint()));
  label->setGeometry(place);
  m_category = new CMtlCategoryCombo(this);
  m_category->setObjectName(QStringLiteral("ctl_1186"));
  m_category->set_icon_size(16, 16);
  m_category->FillMtlCategoryCombo();
  QRect combo = du(69, 48, 67, 12);
  // The template puts the combo at 78. A caption 13 high ends at 73 and leaves it there; one 20
  // high ends at 80 and pushes it to 82.
  combo.moveTop(std::max(combo.top(), place.bottom() + 2));
  m_category->setGeometry(combo);
  // Taller where the font's line needs it; what stands below moves down.
  combo.setHeight(std::max(combo.height(), platform::ui::height_for_text(m_category)));
  m_category->setGeometry(combo);
  m_placeholder = platform::ui::plain_label(this);
  m_placeholder->setObjectName(QStringLiteral("ctl_1229"));
  m_placeholder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_placeholder->setGeometry(du(1, 2, 65, 60));
  m_placeholder->hide();
  m_frame = new QFrame(this);
  m_frame->setObjectName(QStringLiteral("ctl_1193"));
  m_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QRect frame = du(0, 66, 16, 14);
  // The same rule for the frame, which starts at 107: a combo at 78 that is 30 high ends at 107
  // and moves the frame to 109.
  frame.moveTop(std::max(frame.top(), combo.bottom() + 2));
  m_frame->setGeometry(frame);

  // The preview sits where the hidden placeholder is.
  m_view = new CMaterialView(this);
  m_view->setObjectName(QStringLiteral("preview"));
  m_view->setProperty("ctl_id", 4199);
  m_view->setGeometry(m_placeholder->geometry());
  m_view->show();

  CreatePages();
  // The whole roll-up is one page of the switcher, held under key 0. It must be added before
  // LayoutControls, or it would miss the first MoveAll.
  m_switcher.AddPage(0, m_rollup);
  LayoutControls();

  // The numbers are the preview's model indices and do not follow the order on screen, where the
  // cylinder stands before the cube.
  connect(m_ball, &QAbstractButton::clicked, this, [this] { SetPreviewModel(0); });
  connect(m_cube, &QAbstractButton::clicked, this, [this] { SetPreviewModel(1); });
  connect(m_cylinder, &QAbstractButton::clicked, this, [this] { SetPreviewModel(2); });
  connect(m_plane, &QAbstractButton::clicked, this, [this] { SetPreviewModel(3); });
  connect(m_show_matlib, &QAbstractButton::clicked, this, [this] { OnShowMatLib(); });
  connect(m_add, &QAbstractButton::clicked, this, [this] { OnAddToMatLib(); });
  connect(m_category, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnCategoryChanged(); });
}

CDlgMaterial::~CDlgMaterial() {
  // The roll-up was handed to the switcher, so m_rollup is dropped along with the pages and not
  // used afterwards.
  m_switcher.DestroyAll();
  m_rollup = nullptr;
  // A panel created later may have taken over the pointer; in that case it stays.
  if (g_material_panel == this) g_material_panel = nullptr;
}

void CDlgMaterial::CreatePages() {
  m_rollup = new CMtlRollup(this);
  m_rollup->setObjectName(QStringLiteral("mtl_rollup"));
  m_rollup->setGeometry(rect());
  m_rollup->set_cursors(gCursorMan.get(CCursorMan::CUR_ROLLUP_HOVER), gCursorMan.get(CCursorMan::CUR_ROLLUP_DRAG));
  // Pages of a texture layer stand indented under the layer's page; all
  // start collapsed.
  auto add = [this](QWidget* page, const char* title, int level, int icon) {
    page->show();
    m_rollup->insert_page(title, level, page, -1, 1, icon);
  };
  // Sets the slot before the page is inserted, and hands the page back with its own type so that
  // the call can stand inside add.
  auto slot = [](auto* page, int which) {
    page->SetTexSlot(which);
    return page;
  };
  // The order of these calls matters: level 1 pages belong to the level 0 page added before them,
  // so a layer's pages must follow it directly.
  add(new CDlgMatCom(m_rollup), "一般属性", 0, 393);
  add(new CDlgMatDynamicLtn(m_rollup), "动态光照", 0, 394);
  add(slot(new CDlgMatCommonTex(m_rollup), WTM_DIFFUSE), "第一层贴图", 0, 285);
  add(new CDlgMatTransp(m_rollup), "透明", 1, 391);
  add(slot(new CDlgColorAdjRollup(m_rollup), WTM_DIFFUSE), "色彩调整", 1, 397);
  add(slot(new CDlgMatCommonTex(m_rollup), WTM_LIGHTMAP), "第二层贴图", 0, 388);
  add(slot(new CDlgMatBlendMode(m_rollup), WTM_LIGHTMAP), "混合模式", 1, 392);
  add(slot(new CDlgColorAdjRollup(m_rollup), WTM_LIGHTMAP), "色彩调整", 1, 397);
  add(new CDlgMatTex2Misc(m_rollup), "其它", 1, 395);
  add(slot(new CDlgMatCommonTex(m_rollup), WTM_ENVMAP), "反射贴图", 0, 396);
  add(slot(new CDlgMatBlendMode(m_rollup), WTM_ENVMAP), "混合模式", 1, 392);
  add(slot(new CDlgColorAdjRollup(m_rollup), WTM_ENVMAP), "色彩调整", 1, 397);
}

void CDlgMaterial::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  // The preview needs the world's device and core, so it is set up only with a world; the pages
  // receive the pointer either way.
  if (world) m_view->InitView(world->get_device(), 2, world->core);
  RollupInitPagesOnce(m_rollup, world);
}

IMesh* CDlgMaterial::GetCurMesh() const {
  IModel* model = CDlgModelProp::GetSelectedModel(m_world);
  // Null when no model is selected or the model has no mesh to show. The raw pointer holds no
  // reference, so it is fetched anew for each use and not stored.
  return model ? model->get_show_mesh().get() : nullptr;
}

IMaterial* CDlgMaterial::GetCurMtl() const {
  IMesh* mesh = GetCurMesh();
  return mesh ? mesh->get_mtl().get() : nullptr;
}

void CDlgMaterial::RefreshPreview() {
  // Runs without a selection too: the preview then receives null in place of the last material.
  m_view->SetPreviewMaterial(GetCurMtl());
  m_view->update_view();
}

void CDlgMaterial::update_ui(int flags) {
  IMesh* mesh = GetCurMesh();
  IMaterial* mtl = GetCurMtl();
  // Without a material the buttons, category and pages keep their last state; the preview below is
  // refreshed in both cases.
  if (mesh && mtl) {
    m_show_matlib->SetCheck(g_matlib_panel && g_matlib_panel->isVisible());
    const int k = m_view->GetPreviewModelIndex();
    m_ball->SetCheck(k == CMaterialView::PREVIEW_BALL);
    m_cube->SetCheck(k == CMaterialView::PREVIEW_CUBE);
    m_cylinder->SetCheck(k == CMaterialView::PREVIEW_CYLINDER);
    m_plane->SetCheck(k == CMaterialView::PREVIEW_PLANE);
    m_category->set_cur_value(mtl->get_category());
    ShowCategoryPage(mtl->get_category());
    if (m_switcher.CurrentWindow()) RollupUpdatePages(m_rollup, flags);
  }
  RefreshPreview();
}

void CDlgMaterial::on_set_active(int active) {
  if (active == 0) RefreshPreview();
}

void CDlgMaterial::ShowCategoryPage(int category) {
  // Bump materials have no pages of their own: key 3 is not held, so the
  // page area keeps what it showed.
  if (category == MTL_CATEGORY_NORMAL || category == MTL_CATEGORY_BUMP) m_switcher.ShowPage(category);
}

void CDlgMaterial::LayoutControls() {
  // Resizing can ask for a layout while the panel is still being built. m_category is created
  // before m_frame, so this one test covers both.
  if (!m_frame) return;
  // The combo is as wide as its choices need, as far as the panel reaches.
  const int least = du(69, 48, 67, 12).width();
  // The lower bound also keeps clamp valid, which needs its low limit not above the high one. With
  // the combo at x 103, a panel 206 wide leaves 102; one 150 wide would leave 46, and the
  // template's 101 is used.
  const int room = std::max(least, width() - m_category->x() - 1);
  m_category->resize(std::clamp(platform::ui::combo_width_for(m_category), least, room), m_category->height());
  const QRect client = rect();
  const int top = m_frame->geometry().top();
  // QRect::bottom is the last row inside the rectangle, hence the 1 added. A panel 558 high with
  // the frame at 107 gives a height of 451; a panel shorter than the top gives 0.
  m_frame->setGeometry(client.left(), top, client.width(), std::max(0, client.bottom() + 1 - top));
  const QRect r = m_frame->geometry();
  // Edges, not sizes, are passed, and are built from left plus width because QRect::right is one
  // less. That frame at width 206 gives 2, 111, 204, 554.
  m_switcher.MoveAll(r.left() + 2, r.top() + 4, r.left() + r.width() - 2, r.top() + r.height() - 4);
}

void CDlgMaterial::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  LayoutControls();
}

void CDlgMaterial::SetPreviewModel(int k) {
  if (k != m_view->GetPreviewModelIndex()) {
    m_view->LoadPreviewModel(k);
    m_view->SetPreviewMaterial(GetCurMtl());
    m_view->update_view();
  }
  // Also needed when the shape stays the same: the click has flipped the checkable button, and
  // update_ui sets all four from the view's index again.
  update_ui(1);
}

void CDlgMaterial::OnCategoryChanged() {
  const int value = m_category->get_cur_value();
  // -1 stands for no choice and must not be cast to a category.
  if (value == -1) return;
  ApplyToSelectedModels(
      m_world,
      [value](IModel*, IMesh* mesh, IMaterial* mtl) {
        mtl->set_category(static_cast<MATERIAL_CATEGORY>(value));
        mesh->rebuild_mesh(1);
      },
      {WalkTail::Views, WalkTail::World});
}

void CDlgMaterial::OnShowMatLib() {
  // A visible library is hidden, a hidden or absent one shown. update_ui then sets the toggle from
  // what is really visible.
  CreateMatLibPanel(g_matlib_panel && g_matlib_panel->isVisible() ? 0 : 1);
  update_ui(1);
}

void CDlgMaterial::OnAddToMatLib() {
  IMaterial* mtl = GetCurMtl();
  if (!mtl) return;
  std::string offer = IMaterial::get_category_name(mtl->get_category());
  // Each round asks for a name. A bad name or a refused overwrite asks again, while an empty name,
  // a missing folder or an attempt to store ends the loop.
  for (;;) {
    std::string name;
    PopDlgStrInput(this, "Material Name", offer, name);
    if (name.empty()) return;
    // The next round offers what was typed, so the user can correct it instead of starting over.
    offer = name;
    // The name becomes the entry's file names in the library folder.
    const std::string problem = preset_name_problem(name, {kMaterialExt, kPreviewExt, "_textures"});
    if (!problem.empty()) {
      platform::ui::message_box(problem, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, this);
      continue;
    }
    std::string why;
    const std::string folder = appinfo::get_user_matlib_path(&why);
    // Another name would not help here, so this reports the reason and leaves instead of asking
    // again.
    if (folder.empty()) {
      const char* head = "无法创建用户材质库目录!";
      if (m_world && m_world->core && m_world->core->log) m_world->core->log->add_log(log_error, head, " ", why.c_str());
      platform::ui::message_box(std::string(head) + "\n" + why, {}, platform::ui::Buttons::Ok,
                                platform::ui::Icon::Error, this);
      return;
    }
    // Either file is enough to count as taken, in any ASCII letter case: "steel" meets an existing
    // "Steel.jpg".
    const bool taken =
        !find_nocase(folder, name + kMaterialExt).empty() || !find_nocase(folder, name + kPreviewExt).empty();
    if (taken && platform::ui::message_box("Such material name already exist, Overwrite?", {},
                                           platform::ui::Buttons::YesNo, platform::ui::Icon::Question,
                                           this) != platform::ui::Answer::Yes)
      continue;
    const std::string jpg = StoreEntry(mtl, folder, name);
    // An empty path means that nothing was stored; StoreEntry has already passed the reason to its
    // report.
    if (!jpg.empty()) {
      // The library opens on its user tab with the new entry selected.
      CreateMatLibPanel(1);
      g_matlib_panel->ShowTab(1);
      // The list is refilled before the search, as the new picture would not be found in the old
      // contents.
      g_matlib_panel->RefillUserList();
      CImageListCtrl* list = g_matlib_panel->GetUserList();
      if (const int i = list->find_from_filename(jpg); i >= 0) {
        list->clear_selected_items();
        list->select_item(i, 1);
      }
    }
    update_ui(1);
    return;
  }
}

std::string CDlgMaterial::StoreEntry(IMaterial* mtl, const std::string& folder, const std::string& name) {
  // An entry stored under the name in another letter case is the one
  // replaced; its files keep their spelling.
  std::string file = find_nocase(folder, name + kMaterialExt);
  // Plain joining, so the folder has to end with a separator.
  if (file.empty()) file = folder + name + kMaterialExt;
  std::string jpg = find_nocase(folder, name + kPreviewExt);
  // Taken from the material file and not from the typed name: storing "steel" over
  // "Steel.material" gives the preview the spelling "Steel" as well.
  if (jpg.empty()) jpg = filefun::get_rename_ext_file(file, kPreviewExt);

  // The new entry, textures and preview included, replaces the old one only
  // once it is complete: a failed save leaves the old entry as it was. The
  // preview comes only from a preview that really drew: otherwise the render
  // target holds another view's pixels, and the entry keeps its old picture.
  const auto write_preview = [this, mtl](const std::string& target) {
    // The material being stored is set explicitly, so the picture does not depend on what the
    // preview showed last.
    m_view->SetPreviewMaterial(mtl);
    if (!m_view->DrawPreview()) return 0;
    const gfx::Viewport& area = m_view->get_rect();
    return matlib::preview_written([&] {
      return surfacefun::save_render_target_to_file(
          m_view->get_dev(), IRect(0, 0, static_cast<int>(area.width), static_cast<int>(area.height)),
          g_mtl_preview_size, target);
    });
  };
  CLibStoreReport report(m_world && m_world->core ? m_world->core->log : nullptr, this, file);
  std::string reason;
  // The caller takes an empty string as failure and any other as the path of the preview to
  // select.
  if (!matlib::store_mtl_entry(mtl, file, write_preview, &reason)) return report.fail(reason);
  report.succeeded();
  return jpg;
}
