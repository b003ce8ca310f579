/*
 * Shows and edits one texture slot, m_which_tex, of the material. update_ui reads that slot from
 * the material panel's current mesh and material, while the handlers write to the same slot of
 * every selected model that has a material, so the page shows one model but may change several.
 * The switch, filter, channel and pace handlers each pass one value to ApplyToSelectedModels. The
 * picture button opens a menu instead, and RunTextureCommand carries out the command chosen there.
 */
#include "editor/panels/material/texturepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <memory>
#include <set>

#include "core/file/filefun.h"
#include "core/image/imgfun.h"
#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/panels/image/imgeditors.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/selectionwalk.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/texture/texturemenu.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "render/atx/atxpars.h"
#include "render/filecheck/chosenfile.h"
#include "render/material/material.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"

namespace {

// Names a control after its id, so 3223 gives "ctl_3223", and returns it with its own type so that
// creating and naming fit in one expression.
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// 0x00BBGGRR of the button colours.
constexpr lfui::colorref kButtonFace = 0x00DCDCDC;
constexpr lfui::colorref kRed = 0x000000FF;
constexpr lfui::colorref kBlack = 0x00000000;

}  // namespace

CDlgMatCommonTex::CDlgMatCommonTex(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* form = new platform::ui::WrapForm(this);
  form->setContentsMargins(6, 4, 6, 4);
  m_enable = named(new QCheckBox(this), 3223);
  m_texture = named(new CButtonST(this), 1017);
  m_texture->setCheckable(true);
  m_texture->setFlat(true);
  m_texture->set_align_left(true);
  m_texture->narrow = 1;
  m_texture->SetColor(CButtonST::COLOR_BK_NORMAL, kButtonFace, 1);
  m_texture->SetColor(CButtonST::COLOR_BK_FOCUS, kButtonFace, 1);
  auto* top = new QHBoxLayout();
  form->addLayout(top);
  top->addWidget(m_enable);
  top->addWidget(m_texture, 1);
  m_channel = named(new CMapChannelCombo(this), 3215);
  form->add_row(platform::ui::plain_label(QStringLiteral("UV通道:"), this), m_channel);
  m_filter = named(new QComboBox(this), 3216);
  // The row number is cast to TEX_FILTER_TYPE and back, so the rows must keep the order of that
  // enum.
  m_filter->addItems({QStringLiteral("无"), QStringLiteral("线性"), QStringLiteral("Mipmap")});
  form->add_row(platform::ui::plain_label(QStringLiteral("过滤方式:"), this), m_filter);
  m_pace_label = named(platform::ui::plain_label(QStringLiteral("动画贴图步调:"), this), 3415);
  m_pace = named(new QComboBox(this), 3217);
  // The row number is what gets stored, not the text: "1" stores 0, "8" stores 7 and the last row,
  // random, stores 8.
  for (const char* t : {"1", "2", "3", "4", "5", "6", "7", "8", "随机"}) m_pace->addItem(QString::fromUtf8(t));
  form->add_row(m_pace_label, m_pace);

  connect(m_texture, &QAbstractButton::clicked, this, [this] { OnTextureButton(); });
  // Qt emits clicked, and activated for the plain combos below, on user action but not on
  // setChecked or setCurrentIndex. Filling the controls in update_ui therefore starts no edit
  // through them; toggled or currentIndexChanged would.
  connect(m_enable, &QCheckBox::clicked, this, [this] { OnEnableTexture(); });
  connect(m_filter, &QComboBox::activated, this, [this](int) { OnSelchangeFilter(); });
  connect(m_channel, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnSelchangeMapChannel(); });
  connect(m_pace, &QComboBox::activated, this, [this](int) { OnSelchangePace(); });
}

CDlgMatCommonTex::~CDlgMatCommonTex() = default;

// Copies the slot's state into the controls. When the panel, mesh, material or texture is absent
// it returns early, and the controls keep what they last showed.
void CDlgMatCommonTex::update_ui(int) {
  if (!g_material_panel) return;
  IMesh* mesh = g_material_panel->GetCurMesh();
  IMaterial* mtl = g_material_panel->GetCurMtl();
  if (!mesh || !mtl) return;
  ITexture* tex = mtl->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex));
  if (!tex) return;
  // Comes first because the checkbox and the pace controls override its result further down.
  enable_controls(tex->is_enable());
  // A switched-off slot can always be switched on.
  m_enable->setEnabled(true);

  const std::string name = tex->get_tex_filename();
  // Only a switched-on slot can be missing its file; a switched-off one shows its plain name in
  // black.
  const bool missing = tex->is_enable() && !tex->get_tex_file();
  const std::string text = missing ? "Err: " + filefun::get_pure_filename(name, 1)
                                   : (name.empty() ? std::string() : filefun::get_pure_filename(name, 1));
  const QString caption = platform::ui::plain_caption(QString::fromStdString(text));
  if (m_texture->text() != caption) m_texture->setText(caption);
  m_texture->SetColor(CButtonST::COLOR_FG_NORMAL, missing ? kRed : kBlack, 0);
  m_texture->SetColor(CButtonST::COLOR_FG_HOVER, missing ? kRed : kBlack, 1);
  // The tooltip has the name as stored, since the caption is cut down to the file's own name.
  m_texture->SetTooltipText(name);
  m_enable->setChecked(tex->is_enable() != 0);

  // Filled before the value is set, because the choices depend on the mesh and the slot.
  m_channel->FillReflectionCombo(mesh, m_which_tex);
  m_channel->set_cur_value(tex->get_map_channel_in_origin_data());
  m_filter->setCurrentIndex(static_cast<int>(tex->get_filter_type()));
  // Decided by the file name, not by a loaded file, so it also works for a picture that is
  // missing.
  const bool animated = !name.empty() && imgfun::get_img_file_type(name) == IMG_FILE_ATX;
  // Only an animated picture has a pace: any other shows none.
  const auto* pars = animated ? dynamic_cast<const CAtxPars*>(&tex->get_atx_pars()) : nullptr;
  // -1 clears the combo's selection; it is also the result when the parameters are not of the
  // animated kind.
  m_pace->setCurrentIndex(pars ? static_cast<int>(pars->get_random_flag()) : -1);
  // Only switches off: for an animated picture both controls keep the state enable_controls gave
  // them.
  if (!animated) {
    m_pace_label->setEnabled(false);
    m_pace->setEnabled(false);
  }
}

void CDlgMatCommonTex::OnEnableTexture() {
  // Read once from the checkbox, so models whose slots differed all end up in the same state
  // instead of each being flipped.
  const int on = m_enable->isChecked() ? 1 : 0;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  ApplyToSelectedModels(
      m_world,
      [on, slot](IModel*, IMesh* mesh, IMaterial* mtl) {
        if (ITexture* t = mtl->get_tex_from_index(slot)) t->enable_texture(on);
        // Rebuilds even when the slot has no texture. A channel change rebuilds as well; filter
        // and pace edits do not.
        mesh->rebuild_mesh(1);
      },
      {WalkTail::World, WalkTail::Views});
}

void CDlgMatCommonTex::OnSelchangeFilter() {
  const int sel = m_filter->currentIndex();
  // No row chosen: -1 must not reach the cast to the filter type.
  if (sel < 0) return;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  ApplyToSelectedModels(
      m_world,
      [sel, slot](IModel*, IMesh*, IMaterial* mtl) {
        if (ITexture* t = mtl->get_tex_from_index(slot)) t->set_filter_type(static_cast<TEX_FILTER_TYPE>(sel));
      },
      {WalkTail::World, WalkTail::Views});
}

void CDlgMatCommonTex::OnSelchangeMapChannel() {
  // The combo's value rather than its row, matching set_cur_value in update_ui. A negative value
  // ends here, with no model changed and no refresh run.
  const int value = m_channel->get_cur_value();
  if (value < 0) return;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  ApplyToSelectedModels(
      m_world,
      [value, slot](IModel*, IMesh* mesh, IMaterial* mtl) {
        if (ITexture* t = mtl->get_tex_from_index(slot)) t->set_map_channel_in_origin_data(value);
        mesh->rebuild_mesh(1);
      },
      {WalkTail::World, WalkTail::Views});
}

void CDlgMatCommonTex::OnSelchangePace() {
  const int sel = m_pace->currentIndex();
  if (sel < 0) return;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  ApplyToSelectedModels(
      m_world,
      [sel, slot](IModel*, IMesh*, IMaterial* mtl) {
        ITexture* t = mtl->get_tex_from_index(slot);
        // Only animated textures carry a pace; others are left alone.
        auto* pars = t ? dynamic_cast<CAtxPars*>(&t->get_atx_pars()) : nullptr;
        if (pars) pars->set_random_flag(sel);
      },
      {WalkTail::World, WalkTail::Views});
}

// Builds the menu from the current material's slot, though the command chosen may then change all
// selected models. Without a material no menu opens.
void CDlgMatCommonTex::OnTextureButton() {
  IMaterial* mtl = g_material_panel ? g_material_panel->GetCurMtl() : nullptr;
  ITexture* tex = mtl ? mtl->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex)) : nullptr;
  if (mtl) {
    // Copied before the menu opens, so the command still has the path after the slot's file has
    // been replaced or freed.
    const std::string file = tex ? tex->get_tex_filename() : std::string();
    QMenu* menu = nullptr;
    if (LoadTextureMenu(tex, this, menu) && menu) {
      // The menu is deleted here, after the command has run, on every way out of this block.
      std::unique_ptr<QMenu> owned(menu);
      const int command = menufun::pop_menu(menu, m_texture, 1);
      RunTextureCommand(command, file);
    }
  }
  // The button is checkable, so the click itself leaves it pressed. This releases it on every
  // path, also when no menu was shown.
  m_texture->SetCheck(0, 1);
}

void CDlgMatCommonTex::RunTextureCommand(int command, const std::string& file) {
  switch (command) {
    // Zero, copy and paste end here: this page does nothing more for them.
    case 0:
    case ID_IMG_COPY:
    case ID_IMG_PASTE:
      return;
    case ID_IMG_PICK_BROWSER:
    case ID_IMG_PICK_FILE: {
      // A file that cannot become a texture is refused before any selected
      // model's layer lets its picture go.
      const std::string chosen = PickImageFile(command, file);
      // An empty path means there is nothing to load; testing it first keeps the check from being
      // run on it.
      if (!chosen.empty() && accept_chosen_file(chosen, ChosenUse::Texture, this)) LoadImage(chosen);
      return;
    }
    case ID_IMG_DELETE:
      RemoveImage();
      return;
    case ID_IMG_VIEW:
      PopImageViewer(file, -1);
      return;
    case ID_IMG_EDITOR_SETUP: {
      CDlgAssignImgEditor dlg(this);
      dlg.exec();
      return;
    }
    case ID_IMG_EDIT_ATX:
      RunAnimTexEditor(file);
      return;
    case ID_IMG_SELECT_USERS:
      SelectUsers();
      return;
    default:
      // Editor i of the list, started with the texture's path as its one
      // argument; a command with no editor behind it does nothing.
      RunImageEditorCommand(command, file, this);
      return;
  }
}

// Gives the slot of each selected model's material the picture in the file. The edit may hold the
// path by reference because the walk is over before this returns.
void CDlgMatCommonTex::LoadImage(const std::string& file) {
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  ApplyToSelectedModels(
      m_world,
      [&file, slot](IModel*, IMesh*, IMaterial* mtl) {
        ITexture* t = mtl->get_tex_from_index(slot);
        // A material without this slot is passed over, but its model still counts as edited.
        if (!t) return;
        CTexFileCreateOpt opt;
        // Asked of each material in turn, so the type wanted for the slot comes from the material
        // being changed.
        opt.set_desired_tex_type(mtl->get_tex_prop_type(slot));
        const CTexPathInfo info;
        t->create_tex_file(file.c_str(), &info, opt, 0);
      },
      {WalkTail::Views, WalkTail::Panel});
}

// Frees the slot's file in every selected model's material. The slot's switch is not set here, and
// the Panel refresh then shows the state that results.
void CDlgMatCommonTex::RemoveImage() {
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  ApplyToSelectedModels(
      m_world,
      [slot](IModel*, IMesh*, IMaterial* mtl) {
        if (ITexture* t = mtl->get_tex_from_index(slot)) t->free_tex_file();
      },
      {WalkTail::Views, WalkTail::Panel});
}

void CDlgMatCommonTex::SelectUsers() {
  if (!m_world) return;
  // Taken before the selection is replaced, so that the same item can be made active again at the
  // end.
  IVisItem* current = m_world->selection.get_last(0);
  // A set, so a file shared by several selected models is held once. The pointers are plain ones
  // and are used only within this call.
  std::set<CTexFile*> files;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_which_tex);
  // Only gathers files: Collect leaves the scene unmarked, and the empty tail runs no refresh.
  ApplyToSelectedModels(
      m_world,
      [&files, slot](IModel*, IMesh*, IMaterial* mtl) {
        ITexture* t = mtl->get_tex_from_index(slot);
        if (t && t->get_tex_file()) files.insert(t->get_tex_file());
      },
      {}, nullptr, WalkKind::Collect);
  // Gets the files of all walked models together, not just those of the current one.
  SelectModelsUsingTexture(m_world, files);
  if (current) m_world->selection.set_active_sel_item(current, 1);
}
