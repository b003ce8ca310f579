/*
 * Builds the page that edits how the selected panels show their picture, and carries the edits to
 * them. The constructor lays out the controls and connects them to the handlers; m_world is used
 * only later, by update_ui and the handlers. update_ui goes from the model to the page: it reads
 * the single panel that the_panel gives. The handlers go the other way and write to what
 * every_selected_panel returns, so the page shows one panel while an edit reaches the whole
 * selection. A stored edit ends in panel_page_changed, which gets this page, or null where the
 * page has nothing new to show.
 */
#include "editor/panels/panelprop/paneltexture.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "colorpick/colorpick.h"
#include "core/file/filefun.h"
#include "editor/panels/panelprop/panelpick.h"
#include "editor/panels/panelprop/paneltexmenu.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "outside/lfui/uvaddresscombo.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "render/texture/texture.h"

namespace {

// Returns the pointer it was given, with its own type, so a control is created, named and stored
// in one expression: id 3433 gives the object name "ctl_3433".
template <class T>
T* named(T* w, int id) {
  w->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return w;
}

// Both tiling edits come from here so that they keep the same limits, 0 to 1000, and the same
// one-decimal text, such as "1.5".
CSuperEdit* make_tile_edit(QWidget* parent, int id) {
  auto* e = named(new CSuperEdit(parent), id);
  e->set_range(0.0f, 1000.0f, 1.0f);
  e->set_format_string("%.1f");
  return e;
}

}  // namespace

// The controls get the page as their Qt parent and are deleted with it; the members are plain
// pointers that own nothing.
CDlgPanelProp2::CDlgPanelProp2(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  // Each field stands behind its caption, below it where the page is too
  // narrow for both in one line.
  auto* form = new platform::ui::WrapForm(this);
  form->setContentsMargins(6, 4, 6, 4);

  m_pic = named(new CButtonST(QStringLiteral("None"), this), 1149);
  // Checkable, so it can stay pressed while its menu is open; PopPanelTextureMenu releases it.
  m_pic->setCheckable(true);
  // Long file names use the button's whole width.
  m_pic->narrow = 1;
  m_pic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  form->add_row(platform::ui::plain_label(QStringLiteral("图片"), this), m_pic);

  m_color = named(new CColorBtn(this), 1148);
  form->add_row(platform::ui::plain_label(QStringLiteral("颜色叠加"), this), m_color);

  m_filter = named(new QComboBox(this), 3433);
  // The item index is the texture's filter type.
  m_filter->addItems({QStringLiteral("无"), QStringLiteral("线性"), QStringLiteral("Mipmap")});
  form->add_row(platform::ui::plain_label(QStringLiteral("平滑模式"), this), m_filter);

  m_tile_u = make_tile_edit(this, 1167);
  m_tile_v = make_tile_edit(this, 1168);
  auto* tiles = new QHBoxLayout();
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->addWidget(m_tile_u);
  tiles->addWidget(platform::ui::plain_label(QStringLiteral("x"), this));
  tiles->addWidget(m_tile_v);
  form->add_row(platform::ui::plain_label(QStringLiteral("平铺系数"), this), tiles);

  m_address = named(new CUvAddressCombo(this), 3434);
  m_address->init_combo();
  form->add_row(platform::ui::plain_label(QStringLiteral("uv模式"), this), m_address);

  auto* flips = new QHBoxLayout();
  flips->setContentsMargins(0, 0, 0, 0);
  // The row's position matters: index i becomes the mode given to TransformPanelUV, so reordering
  // the rows would change what each button does.
  const struct {
    int id, icon;
    const char* text;
  } buttons[4] = {{3479, 326, "水平翻转"},
                  {3480, 405, "垂直翻转"},
                  {3481, 406, "Rotate 90 degree Clockwise"},
                  {3482, 407, "Rotate 90 degree count clockwise"}};
  for (int i = 0; i < 4; ++i) {
    m_flip[i] = named(new CButtonST(QString::fromUtf8(buttons[i].text), this), buttons[i].id);
    m_flip[i]->init_with_icon(buttons[i].icon, 1);
    flips->addWidget(m_flip[i]);
    // i is captured by value, because the loop variable is gone by the time of a click.
    connect(m_flip[i], &QAbstractButton::clicked, this, [this, i] { TransformPanelUV(i); });
  }
  // Only the flips are offered; the turns stay hidden.
  m_flip[2]->hide();
  m_flip[3]->hide();
  form->add_row(platform::ui::plain_label(QStringLiteral("贴图坐标"), this), flips);

  m_aspect = named(new QPushButton(QStringLiteral("恢复贴图长宽比"), this), 1174);
  form->addWidget(m_aspect);

  connect(m_pic, &QAbstractButton::clicked, this, [this] { OnPanelTexButton(); });
  connect(m_color, &QAbstractButton::clicked, this, [this] { OnPanelColor(); });
  // activated is sent for the user's choice only, so setCurrentIndex in update_ui does not come
  // back here as an edit.
  connect(m_filter, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnPanelFilterChanged(); });
  connect(m_address, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnPanelUvAddressChanged(); });
  // Both signals lead to one handler, so the panels follow during a drag as well; the edit passed
  // along tells u from v.
  for (CSuperEdit* e : {m_tile_u, m_tile_v}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgPanelProp2::OnTileValue);
    connect(e, &CSuperEdit::value_changing, this, &CDlgPanelProp2::OnTileValue);
  }
  // m_aspect is kept as a plain QWidget; the cast back holds because a QPushButton was stored in
  // it above.
  connect(static_cast<QPushButton*>(m_aspect), &QPushButton::clicked, this, [this] { OnRestoreTexAspect(); });
}

CDlgPanelProp2::~CDlgPanelProp2() = default;

// The flags are ignored: each call refreshes the page from the panel's current state.
void CDlgPanelProp2::update_ui(int) {
  IPanel* panel = panelprop::the_panel(m_world);
  // Has to run before the check for system panels, which switches m_aspect off again.
  for (QWidget* w : {static_cast<QWidget*>(m_pic), static_cast<QWidget*>(m_color), m_aspect,
                     static_cast<QWidget*>(m_tile_u), static_cast<QWidget*>(m_tile_v),
                     static_cast<QWidget*>(m_filter)})
    w->setEnabled(panel != nullptr);
  if (!panel) {
    m_pic->setText(QStringLiteral("None"));
    return;
  }
  // The work area and the 3D area keep the shape the page gives them.
  if (panel->is_sys_panel()) m_aspect->setEnabled(false);
  // A missing texture and a texture without a file name both end up as "无".
  ITexture* tex = panel->get_tex();
  std::string file = tex ? tex->get_tex_filename() : std::string();
  if (file.empty()) file = "无";
  m_pic->setText(platform::ui::plain_caption(QString::fromStdString(filefun::get_pure_filename(file, 1))));
  m_pic->SetTooltipText(file);
  // The colour is packed as ARGB, alpha in the top byte: 0x80FF4000 gives red 1.0, green about
  // 0.25, blue 0 and alpha about 0.5.
  const std::uint32_t c = panel->get_color();
  m_color->set_color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                     ((c >> 24) & 0xFF) / 255.0f);
  m_tile_u->set_pos(panel->tile_u);
  m_tile_v->set_pos(panel->tile_v);
  m_address->set_cur_value(panel->uv_address);
  // Without a texture the index is -1, which leaves the box blank; OnPanelFilterChanged refuses
  // that index.
  m_filter->setCurrentIndex(tex ? static_cast<int>(tex->get_filter_type()) : -1);
}

void CDlgPanelProp2::OnPanelTexButton() {
  panelprop::PopPanelTextureMenu(this, m_world, m_pic, panelprop::picture_slot());
}

void CDlgPanelProp2::OnPanelColor() {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  const std::uint32_t old = panel->get_color();
  // COLORREF keeps red in the lowest byte and ARGB keeps blue there, so the two swap places and
  // alpha drops out: 0xFF102030 becomes 0x00302010. The way back below mirrors this.
  COLORREF cr = ((old >> 16) & 0xFF) | (old & 0xFF00) | ((old & 0xFF) << 16);
  if (gColorPicker.pop_color_picker(this, cr)) {
    // Always opaque: the picker has no alpha.
    const std::uint32_t argb = 0xFF000000u | ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF);
    // The picker started from one panel's colour, but the choice goes to the whole selection.
    for (IPanel* p : panelprop::every_selected_panel(m_world)) p->panel_color = argb;
    panelprop::panel_page_changed(this, m_world);
    return;
  }
  // Cancelled: nothing stored, the page and the views show it again.
  update_ui(1);
  m_world->update_all_views();
}

void CDlgPanelProp2::OnPanelFilterChanged() {
  const int sel = m_filter->currentIndex();
  if (sel < 0 || !panelprop::the_panel(m_world)) return;
  // Also on textures without a file: the filter belongs to the handle.
  for (IPanel* p : panelprop::every_selected_panel(m_world))
    if (ITexture* t = p->get_tex()) t->set_filter_type(static_cast<TEX_FILTER_TYPE>(sel));
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelProp2::OnPanelUvAddressChanged() {
  const int v = m_address->get_cur_value();
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  for (IPanel* p : panels) p->uv_address = v;
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelProp2::OnTileValue(CSuperEdit* edit) {
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  const float v = edit->get_pos();
  // The conditional yields the field itself, not a copy, so the assignment lands in the panel: 3.0
  // from m_tile_v sets tile_v and leaves tile_u alone.
  for (IPanel* p : panels) (edit == m_tile_u ? p->tile_u : p->tile_v) = v;
  panelprop::panel_page_changed(this, m_world);
}

void CDlgPanelProp2::TransformPanelUV(int mode) {
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  // Each panel turns its own coordinates from where they stand, so panels that differed before
  // still get the same relative change.
  for (IPanel* p : panels) p->transf_tex_uv(mode);
  // The page shows nothing of the orientation: only the views change.
  panelprop::panel_page_changed(nullptr, m_world);
}

void CDlgPanelProp2::OnRestoreTexAspect() {
  const std::vector<IPanel*> panels = panelprop::every_selected_panel(m_world);
  if (panels.empty()) return;
  // Fetched once, so that all panels of the selection are measured against the same view.
  CVport* view = m_world->get_active_view();
  for (IPanel* p : panels) {
    // The work area and the 3D area keep the shape the page gives them,
    // also when a mixed selection reaches them.
    if (p->is_sys_panel()) continue;
    // The new rectangle is worked out from the panel's current one and its own texture, so the
    // panels of a selection can end up with different proportions.
    p->set_frt(p->get_frect_that_aspect_same_with_origin_file(p->get_frt(), p->get_tex(), view));
  }
  // Marks the scene and redraws; the editor-wide refresh shows the new size
  // on every page.
  panelprop::panel_page_changed(nullptr, m_world);
  m_world->update_ui(1);
}
