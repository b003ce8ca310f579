/*
 * Edits a sun object in place through a modal dialog: the edit handlers write straight into m_sun,
 * then call changed(), which reloads the controls from the sun and redraws. OnInitDialog(), which
 * DoModal() runs before exec(), makes the preview, sets the field ranges and fills the flare list.
 * The list's rows stand in the order of the sun's flares, and GetSelFlare() turns the selected row
 * into a pointer to its flare. Code that adds, removes or moves a flare therefore refills the list
 * before it refreshes. SaveSunFile() hands the sun and a captured preview to the preset library.
 */
#include "editor/panels/environment/sunedit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "colorpick/colorpick.h"
#include "core/filedlg/filedlg.h"
#include "core/file/filefun.h"
#include "editor/panels/environment/presetkinds.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/environment/sunviewer.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/filecheck/chosenfile.h"
#include "render/saveopt/saveopt.h"
#include "render/surface/surfacefun.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"

namespace {

// The object name is built from the control id: ctl(1193) gives "ctl_1193".
QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

// 0xAARRGGBB from a picked 0x00BBGGRR, opaque.
std::uint32_t opaque(COLORREF c) {
  // Red and blue change places while green stays: 0x00332211 becomes 0xFF112233.
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
// The way back, for handing a stored colour to the picker: 0x80112233 becomes 0x00332211. Alpha is
// dropped, so a colour that passes through both functions comes out opaque.
COLORREF to_colorref(std::uint32_t argb) {
  return ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
}
// Each byte is scaled to 0..1 and passed as red, green, blue, alpha: 0xFFFF8000 shows as 1.0,
// 0.502, 0.0, 1.0.
void show_color(CColorBtn* b, std::uint32_t c) {
  b->set_color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, ((c >> 24) & 0xFF) / 255.0f);
}
// Gives "" both for a null texture and for one without a file name; RefreshSunControls() takes
// either as no picture.
std::string tex_name(const ITexture* tex) {
  const std::string f = tex ? tex->get_tex_filename() : std::string();
  return f.empty() ? std::string() : filefun::get_pure_filename(f, 1);
}

}  // namespace

// Lays out and connects the widgets only; m_viewer stays null until OnInitDialog(), which is why
// the methods that draw test it. A null sun is allowed for as well: the handlers check m_sun
// before they touch it.
CDlgSunEdit::CDlgSunEdit(CBaseWorld* world, int scene_sun, ISunObj* sun, QWidget* parent)
    : QDialog(parent), m_world(world), m_sun(sun), m_scene_sun(scene_sun) {
  setObjectName(QStringLiteral("dlg_385"));
  setWindowTitle(QStringLiteral("太阳光晕编辑器"));
  auto* layout = new QHBoxLayout(this);

  auto* left = new QVBoxLayout();
  auto* preview = new QGroupBox(QStringLiteral("预览"), this);
  auto* preview_layout = new QVBoxLayout(preview);
  m_frame = new QWidget(preview);
  m_frame->setObjectName(ctl(1193));
  m_frame->setMinimumSize(200, 150);
  preview_layout->addWidget(m_frame);
  left->addWidget(preview, 1);

  auto* sun_box = new QGroupBox(QStringLiteral("太阳贴图"), this);
  auto* sun_grid = new QGridLayout(sun_box);
  m_sun_tex = new CButtonST(QStringLiteral("None"), sun_box);
  m_sun_tex->setObjectName(ctl(3429));
  // The picture's file name, of any length, never widens the dialog.
  m_sun_tex->show_names(platform::ui::Elide::Middle);
  m_clear_tex = new QPushButton(QStringLiteral("X"), sun_box);
  m_clear_tex->setObjectName(ctl(3431));
  sun_grid->addWidget(m_sun_tex, 0, 0, 1, 3);
  sun_grid->addWidget(m_clear_tex, 0, 3);
  sun_grid->addWidget(platform::ui::plain_label(QStringLiteral("颜色:"), sun_box), 1, 0);
  m_sun_color = new CColorBtn(sun_box);
  m_sun_color->setObjectName(ctl(1149));
  sun_grid->addWidget(m_sun_color, 1, 1);
  sun_grid->addWidget(platform::ui::plain_label(QStringLiteral("大小:"), sun_box), 2, 0);
  m_sun_size = new CSuperEdit(sun_box);
  m_sun_size->setObjectName(ctl(3421));
  sun_grid->addWidget(m_sun_size, 2, 1);
  m_flicker = new QCheckBox(QStringLiteral("闪烁动画"), sun_box);
  m_flicker->setObjectName(ctl(3430));
  sun_grid->addWidget(m_flicker, 3, 0, 1, 2);
  left->addWidget(sun_box);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout();
  auto* flare_box = new QGroupBox(QStringLiteral("光晕贴图"), this);
  auto* flare_grid = new QGridLayout(flare_box);
  m_flares = new QTreeWidget(flare_box);
  m_flares->setObjectName(ctl(3227));
  m_flares->setColumnCount(1);
  m_flares->setHeaderLabels({QStringLiteral("光圈贴图文件名")});
  m_flares->header()->resizeSection(0, 100);
  m_flares->setRootIsDecorated(false);
  m_flares->setSelectionMode(QAbstractItemView::SingleSelection);
  m_flares->setSelectionBehavior(QAbstractItemView::SelectRows);
  flare_grid->addWidget(m_flares, 0, 0, 1, 4);
  auto* add = new QPushButton(QStringLiteral("加入光晕"), flare_box);
  add->setObjectName(ctl(3424));
  m_del = new QPushButton(QStringLiteral("删除光晕"), flare_box);
  m_del->setObjectName(ctl(3425));
  m_up = new QPushButton(QStringLiteral("上移"), flare_box);
  m_up->setObjectName(ctl(3426));
  m_down = new QPushButton(QStringLiteral("下移"), flare_box);
  m_down->setObjectName(ctl(3427));
  flare_grid->addWidget(add, 1, 0);
  flare_grid->addWidget(m_del, 1, 1);
  flare_grid->addWidget(m_up, 1, 2);
  flare_grid->addWidget(m_down, 1, 3);
  flare_grid->addWidget(platform::ui::plain_label(QStringLiteral("颜色:"), flare_box), 2, 0);
  m_flare_color = new CColorBtn(flare_box);
  m_flare_color->setObjectName(ctl(1148));
  flare_grid->addWidget(m_flare_color, 2, 1);
  flare_grid->addWidget(platform::ui::plain_label(QStringLiteral("大小:"), flare_box), 3, 0);
  m_flare_size = new CSuperEdit(flare_box);
  m_flare_size->setObjectName(ctl(3419));
  flare_grid->addWidget(m_flare_size, 3, 1);
  flare_grid->addWidget(platform::ui::plain_label(QStringLiteral("位置:"), flare_box), 4, 0);
  m_flare_pos = new CSuperEdit(flare_box);
  m_flare_pos->setObjectName(ctl(3420));
  flare_grid->addWidget(m_flare_pos, 4, 1);
  right->addWidget(flare_box, 1);

  auto* buttons = new QHBoxLayout();
  m_ok = new QPushButton(QStringLiteral("确 定"), this);
  m_ok->setObjectName(ctl(1));
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(ctl(2));
  auto* save = new QPushButton(QStringLiteral("存入样式库"), this);
  save->setObjectName(ctl(3));
  // QDialog makes push buttons auto-default. These three give that up, so Enter pressed in a
  // number field does not end the dialog or store the sun.
  for (QPushButton* b : {m_ok, cancel, save}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  right->addLayout(buttons);
  layout->addLayout(right, 1);

  connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(save, &QAbstractButton::clicked, this, [this]() { SaveSunFile(); });
  connect(add, &QAbstractButton::clicked, this, [this]() { OnAddFlare(); });
  connect(m_del, &QAbstractButton::clicked, this, [this]() { OnDelFlare(); });
  connect(m_up, &QAbstractButton::clicked, this, [this]() { OnFlareUp(); });
  connect(m_down, &QAbstractButton::clicked, this, [this]() { OnFlareDown(); });
  connect(m_sun_tex, &QAbstractButton::clicked, this, [this]() { OnSunTexture(); });
  connect(m_clear_tex, &QAbstractButton::clicked, this, [this]() { OnClearSunTexture(); });
  connect(m_sun_color, &QAbstractButton::clicked, this, [this]() { OnSunColor(); });
  connect(m_flare_color, &QAbstractButton::clicked, this, [this]() { OnFlareColor(); });
  // clicked comes from the user only, not from setChecked(), so the refresh that sets this box
  // does not call OnFlicker() again.
  connect(m_flicker, &QAbstractButton::clicked, this, [this]() { OnFlicker(); });
  // Another row means other values in the flare fields and another flare passed to the preview, so
  // a selection change runs the full refresh.
  connect(m_flares, &QTreeWidget::itemSelectionChanged, this, [this]() { RefreshSunControls(); });
  // Both signals lead to OnEdit(), so the sun follows a value while it is still changing and not
  // just once it is entered.
  for (CSuperEdit* e : {m_sun_size, m_flare_size, m_flare_pos}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgSunEdit::OnEdit);
    connect(e, &CSuperEdit::value_changing, this, &CDlgSunEdit::OnEdit);
  }
}

// Left to the QDialog base, the viewer would be deleted as a child widget only after m_sun had
// been destroyed.
CDlgSunEdit::~CDlgSunEdit() {
  // The viewer draws this dialog's sun: it goes first.
  delete m_viewer;
  m_viewer = nullptr;
}

// Returns the dialog's result code; the caller compares it with QDialog::Accepted to decide
// whether the edits to a scene sun stay.
int CDlgSunEdit::DoModal() {
  OnInitDialog();
  return exec();
}

void CDlgSunEdit::OnInitDialog() {
  // The viewer and its layout are made once, so a second DoModal() on the same dialog reuses them
  // and only resets the controls.
  if (!m_viewer) {
    m_viewer = new CSunViewer(m_frame);
    m_viewer->setObjectName(QStringLiteral("preview"));
    m_viewer->setGeometry(0, 0, 100, 100);
    auto* frame_layout = new QVBoxLayout(m_frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    frame_layout->addWidget(m_viewer);
    m_viewer->InitView(m_world ? m_world->device : nullptr, 1);
    // The viewer asks its owner for the sun and the selected flare; with no owner it draws
    // neither.
    m_viewer->set_owner(this);
  }
  m_sun_size->set_range(1.0f, 90.0f, 1.0f);
  m_sun_size->set_format_string("%.0f");
  m_flare_size->set_range(1.0f, 90.0f, 1.0f);
  m_flare_size->set_format_string("%.0f");
  m_flare_pos->set_range(0.0f, 3.0f, 0.01f);
  m_flare_pos->set_format_string("%.2f");
  // Filling blocks the list's signals, so the refresh has to follow it to bring the flare fields
  // in line with the empty selection.
  FillFlareList(nullptr);
  RefreshSunControls();
  // OK means keeping the changes in the scene. A sun that only the dialog holds has no scene to go
  // to, so it can be stored in the library or dropped.
  m_ok->setEnabled(m_scene_sun != 0);
}

// The row number is used as the position in the sun's flare list, which holds only while
// FillFlareList() has run since the last change of order or count. The result points into the
// sun's own list, so writing through it edits the sun.
CFlare* CDlgSunEdit::GetSelFlare() const {
  if (!m_sun) return nullptr;
  const QList<QTreeWidgetItem*> sel = m_flares->selectedItems();
  if (sel.isEmpty()) return nullptr;
  const int row = m_flares->indexOfTopLevelItem(sel.front());
  auto& list = m_sun->get_flares();
  // With two flares, rows 0 and 1 pass and row 2 gives null instead of stepping past the end.
  if (row < 0 || row >= static_cast<int>(list.size())) return nullptr;
  return &*std::next(list.begin(), row);
}

// Rebuilds the rows from the sun and selects the one whose flare has the address given in select;
// null selects none. The pointer must come from the list as it is now, since flares are told apart
// by address, not by value.
void CDlgSunEdit::FillFlareList(const CFlare* select) {
  // Clearing and selecting would otherwise start a refresh halfway through the rebuild, with rows
  // and flares out of step. Callers refresh once afterwards.
  const QSignalBlocker block(m_flares);
  m_flares->clear();
  if (!m_sun) return;
  for (CFlare& f : m_sun->get_flares()) {
    const QString name = QString::fromStdString(tex_name(f.tex));
    auto* item = new QTreeWidgetItem(m_flares, {name});
    // The column is narrow: a name it shortens is read whole in the tip.
    item->setToolTip(0, platform::ui::name_tip(name));
    if (&f == select) {
      item->setSelected(true);
      m_flares->setCurrentItem(item);
    }
  }
}

// Carries values one way, from the sun to the widgets, and sets which of them can be used. It ends
// with the redraw, so the handlers need no drawing code of their own.
void CDlgSunEdit::RefreshSunControls() {
  if (!m_sun) return;
  CFlare& disc = m_sun->get_bg_sun();
  const std::string name = tex_name(disc.tex);
  m_sun_tex->setText(name.empty() ? QStringLiteral("None") : platform::ui::plain_caption(QString::fromStdString(name)));
  show_color(m_sun_color, disc.color);
  m_sun_size->set_pos(disc.size);
  m_flicker->setChecked(m_sun->get_flicker() != 0);
  // Without a picture name the disc's colour, size and flicker are greyed, but their values stay
  // in the sun and apply again once a picture is set.
  const bool has_tex = !name.empty();
  m_sun_color->setEnabled(has_tex);
  m_sun_size->setEnabled(has_tex);
  m_flicker->setEnabled(has_tex);
  CFlare* flare = GetSelFlare();
  for (QWidget* w : std::initializer_list<QWidget*>{m_del, m_up, m_down, m_flare_color, m_flare_size, m_flare_pos})
    w->setEnabled(flare != nullptr);
  if (flare) {
    show_color(m_flare_color, flare->color);
    m_flare_size->set_pos(flare->size);
    m_flare_pos->set_pos(flare->position);
  } else {
    // No flare chosen: the greyed fields show none, not the flare chosen
    // before.
    const QColor face = palette().color(QPalette::Button);
    m_flare_color->set_color(face.redF(), face.greenF(), face.blueF(), 1.0f);
    m_flare_size->clear();
    m_flare_pos->clear();
  }
  // A sun held only by the dialog stands in no scene view, so for it just the preview is redrawn.
  if (m_scene_sun && m_world) m_world->update_all_views();
  if (m_viewer) m_viewer->update_view();
}

void CDlgSunEdit::changed() { RefreshSunControls(); }

// An empty name, which is how a cancelled or refused pick arrives, gives null; the callers then
// change nothing in the sun.
CMyComPtr<ITexture> CDlgSunEdit::make_texture(const std::string& file) const {
  if (file.empty()) return nullptr;
  CMyComPtr<ITexture> tex = ITexture::create_empty(m_world ? m_world->core : nullptr, 1);
  const CTexPathInfo none;
  tex->create_tex_file(file.c_str(), &none, CTexFileCreateOpt(), 0);
  return tex;
}

void CDlgSunEdit::SetSunTextureFile(const std::string& file) {
  CMyComPtr<ITexture> tex = make_texture(file);
  if (tex && m_sun) m_sun->get_bg_sun().tex = tex;
  changed();
}

void CDlgSunEdit::AddFlareFile(const std::string& file) {
  CMyComPtr<ITexture> tex = make_texture(file);
  if (!tex || !m_sun) return;
  CFlare f;
  f.tex = tex;
  // A new flare starts opaque white, with a size and position inside the fields' ranges of 1 to 90
  // and 0 to 3.
  f.color = 0xFFFFFFFFu;
  f.size = 15.0f;
  f.position = 0.5f;
  m_sun->get_flares().push_back(f);
  // The address is taken from the list after the push, because the list holds a copy and &f would
  // match no row.
  FillFlareList(&m_sun->get_flares().back());
  changed();
}

// A picture that cannot become a texture is refused and goes like a cancelled
// choice: the sun and its flares stay as they were.
std::string CDlgSunEdit::PickTextureFile() {
  const std::string file = filedlg::pop_open_dlg_img(this, 1);
  // The || binds tighter than the ?:, so an empty name skips the check and is returned as it is,
  // while a refused file becomes "".
  return file.empty() || accept_chosen_file(file, ChosenUse::Texture, this) ? file : std::string();
}

void CDlgSunEdit::OnSunTexture() { SetSunTextureFile(PickTextureFile()); }

void CDlgSunEdit::OnClearSunTexture() {
  // The disc gets a new empty texture object and not a null pointer.
  if (m_sun) m_sun->get_bg_sun().tex = ITexture::create_empty(m_world ? m_world->core : nullptr, 1);
  changed();
}

void CDlgSunEdit::OnSunColor() {
  if (!m_sun) return;
  COLORREF c = to_colorref(m_sun->get_bg_sun().color);
  // c is both the starting colour and the result. A cancelled picker leaves the stored colour
  // alone, alpha included; a picked one is stored opaque.
  if (gColorPicker.pop_color_picker(this, c)) m_sun->get_bg_sun().color = opaque(c);
  changed();
}

void CDlgSunEdit::OnFlicker() {
  if (m_sun) m_sun->set_flicker(m_flicker->isChecked() ? 1 : 0);
  // The refresh also redraws the preview, and that redraw starts or stops the viewer's flicker
  // timer.
  changed();
}

void CDlgSunEdit::OnAddFlare() { AddFlareFile(PickTextureFile()); }

void CDlgSunEdit::OnDelFlare() {
  CFlare* flare = GetSelFlare();
  if (!flare) return;
  auto& list = m_sun->get_flares();
  // The selection is known by address, so the list is walked to get the iterator that erase needs.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (&*it == flare) {
      list.erase(it);
      // The erased iterator must not be advanced, so the loop ends here; flare is not used after
      // this point either.
      break;
    }
  FillFlareList(nullptr);
  changed();
}

// Only the sign of step counts: the flare trades places with its neighbour before or after it.
// With flares A, B, C and B selected, -1 gives B, A, C. The search needs no end test, since
// GetSelFlare() took the pointer from this same list.
void CDlgSunEdit::move_selected(int step) {
  CFlare* flare = GetSelFlare();
  if (!flare) return;
  auto& list = m_sun->get_flares();
  auto it = list.begin();
  while (&*it != flare) ++it;
  // The first flare has nothing before it, and std::prev on begin() is not valid.
  if (step < 0 && it == list.begin()) return;
  auto other = step < 0 ? std::prev(it) : std::next(it);
  // The last flare has nothing after it; end() must not be dereferenced by the swap.
  if (other == list.end()) return;
  // All values change places, the one the list does not show included.
  std::swap(*it, *other);
  // After the swap the moved values sit in other, so selecting it keeps the same flare selected
  // and a repeated click moves it on.
  FillFlareList(&*other);
  changed();
}

void CDlgSunEdit::OnFlareUp() { move_selected(-1); }

void CDlgSunEdit::OnFlareDown() { move_selected(1); }

void CDlgSunEdit::OnFlareColor() {
  CFlare* flare = GetSelFlare();
  if (flare) {
    COLORREF c = to_colorref(flare->color);
    if (gColorPicker.pop_color_picker(this, c)) flare->color = opaque(c);
  }
  changed();
}

// Serves all three number fields and tells them apart by pointer. The flare fields write nothing
// when no flare is selected; the disc's size does not depend on the selection.
void CDlgSunEdit::OnEdit(CSuperEdit* edit) {
  if (!m_sun) return;
  const float v = edit->get_pos();
  CFlare* flare = GetSelFlare();
  if (edit == m_flare_size && flare) flare->size = v;
  if (edit == m_flare_pos && flare) flare->position = v;
  if (edit == m_sun_size) m_sun->get_bg_sun().size = v;
  changed();
}

int CDlgSunEdit::write_preview(const std::string& file) {
  if (!m_viewer) return 0;
  const int w = static_cast<int>(m_viewer->get_rect().width), h = static_cast<int>(m_viewer->get_rect().height);
  // An empty render area: a 0 x 0 rectangle would mean the whole render target.
  if (w <= 0 || h <= 0 || !m_world || !m_world->device || !m_world->device->get_dev()) return 0;
  // A 200 x 150 area gives 150 * 76 / 200 = 57 rows. A 1000 x 10 area would give 0 in integer
  // division, so the height is held at 1. The test above keeps w from being zero here.
  const int out_h = std::max(1, h * 76 / w);
  return matlib::preview_written([&] {
    return surfacefun::save_render_target_to_file(m_world->device->get_dev(), IRect(0, 0, w, h), ISize{76, out_h},
                                                  file);
  });
}

std::string CDlgSunEdit::SaveSunFile() {
  if (!m_sun) return {};
  // The kind is a local copy whose two hooks are bound to this dialog's sun and viewer, so it
  // serves this one save.
  PresetKind kind = sun_preset_kind();
  kind.write = [this](CPakNode* root, CSaveOpt& opt) { m_sun->save_sun_to_node(root, "sun", &opt); };
  kind.write_preview = [this](const std::string& preview) {
    // No flare is drawn highlighted in the picture.
    m_flares->clearSelection();
    // Clearing the selection redraws by signal only if a row was selected; this call covers the
    // case where none was.
    if (m_viewer) m_viewer->update_view();
    // The capture reads the shared back buffer: right after the preview's
    // own redraw, before another view draws.
    return write_preview(preview);
  };
  CPresetLibrary lib(kind);
  CBaseLog* log = m_world && m_world->core ? m_world->core->log : nullptr;
  const std::string file = lib.save_to_library(this, lib.first_free_name(), log);
  // An empty name means nothing was stored, so the panel's list needs no refill.
  if (file.empty()) return {};
  if (g_sun_panel) g_sun_panel->FillSunList();
  return file;
}
