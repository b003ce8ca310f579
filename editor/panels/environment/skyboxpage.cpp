/*
 * Connects the preset library with the sky box held by the world's sky box scene. The constructor
 * gives the library hooks to load, clear and edit, so double-clicks and the context menu come back
 * to this page through them. Handlers change the scene, mark it only on a real change, redraw the
 * views and reload the angle field with update_ui. The list is set up when the world arrives and
 * filled on the first activation, then again after each successful save in the editor.
 */
#include "editor/panels/environment/skyboxpage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/pak/pakfile.h"
#include "editor/panels/environment/presetkinds.h"
#include "editor/panels/environment/skyboxedit.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/texture/texture.h"

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgSkybox::CDlgSkybox(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("panel_page_218"));
  setWindowTitle(QStringLiteral("天空盒"));
  auto* layout = new QVBoxLayout(this);

  m_clear = new CButtonST(QStringLiteral("取消天空盒"), this);
  m_clear->setObjectName(ctl(3224));
  layout->addWidget(m_clear);

  auto* row = new QHBoxLayout();
  row->addWidget(platform::ui::plain_label(QStringLiteral("旋转角度:"), this));
  m_angle = new CSuperEdit(this);
  m_angle->setObjectName(ctl(3246));
  row->addWidget(m_angle, 1);
  layout->addLayout(row);

  m_new = new CButtonST(QStringLiteral("新建..."), this);
  m_new->setObjectName(ctl(3223));
  layout->addWidget(m_new);

  auto* box = new QGroupBox(QStringLiteral("天空盒样式库"), this);
  auto* box_layout = new QVBoxLayout(box);
  m_list = new CImageListCtrl(box);
  m_list->setObjectName(ctl(3222));
  box_layout->addWidget(m_list);
  layout->addWidget(box, 1);

  // OnInitDialog: the rotation edit.
  m_angle->set_range(-360.0f, 360.0f, 1.0f);
  m_angle->set_format_string("%.0f");

  // The hooks must be set before the library is built from this kind. They capture the page, which
  // owns the library, and look up m_world only when they run, because there is no world yet at
  // this point.
  PresetKind kind = skybox_preset_kind();
  kind.load = [this](CPakNode* root, const CTexPathInfo& info, const std::string& file) {
    CPakNode* node = root ? root->find("SkyBox") : nullptr;
    if (!node) {
      platform::ui::message_box(file + ", 天空盒文件有错误!", {}, platform::ui::Buttons::Ok,
                                platform::ui::Icon::Warning, this);
      return;
    }
    CSkyboxScene& scene = m_world->skybox_scene;
    // The rotation belongs to the scene's current box and is carried over: with a box turned to
    // 45, the next preset also appears at 45, whatever angle was stored in it. Without a box the
    // angle is 0.
    const float angle = scene.get_sky_box() ? scene.get_sky_box()->get_angle() : 0.0f;
    // The preset is read into a new box, not into the one in use, so a failed load has nothing to
    // undo.
    CMyComPtr<ISkybox> box = ISkybox::create_empty(m_world);
    if (!box->load_from_node(m_world->device, node, &info)) {
      // The scene keeps the sky box it had.
      platform::ui::message_box(file + ", 天空盒文件有错误!", {}, platform::ui::Buttons::Ok,
                                platform::ui::Icon::Warning, this);
      return;
    }
    // Must come after the load, so that the kept angle wins over one read from the file, and
    // before the box goes into the scene.
    box->set_angle(angle);
    scene.set_sky_box(box);
    after_change(true);
  };
  // A preset whose file is gone does not leave the old sky in place: the scene's sky box is
  // removed.
  kind.on_missing = [this](const std::string&) { OnClearSkybox(); };
  kind.edit = [this](const std::string& file) { EditPreset(file); };
  m_lib = std::make_unique<CPresetLibrary>(kind);

  connect(m_clear, &QAbstractButton::clicked, this, [this]() { OnClearSkybox(); });
  connect(m_new, &QAbstractButton::clicked, this, [this]() { OnNewSkybox(); });
  connect(m_angle, &CSuperEdit::value_entered, this, &CDlgSkybox::OnRotation);
  connect(m_angle, &CSuperEdit::value_changing, this, &CDlgSkybox::OnRotation);
  // The row number is ignored; the library works on the list's selection.
  connect(m_list, &CImageListCtrl::item_double_clicked, this, [this](int) { LoadSkyboxFile(); });
  connect(m_list, &CImageListCtrl::item_right_clicked, this, [this](int, QPoint) {
    m_lib->on_right_click(*m_list, this, m_world && m_world->core ? m_world->core->log : nullptr);
  });
}

CDlgSkybox::~CDlgSkybox() {
  // The loader thread goes before the page.
  if (m_list) m_list->stop_thread();
}

void CDlgSkybox::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  m_lib->setup_list(*m_list);
}

// Fills the list at the first call, whatever the argument, and not again on later ones. This keeps
// the thumbnails from being loaded until the page is used.
void CDlgSkybox::on_set_active(int) {
  if (m_list_filled) return;
  m_list_filled = 1;
  FillSkyboxList();
}

void CDlgSkybox::FillSkyboxList() { m_lib->fill_list(*m_list); }

// Reads the angle from the scene's box each time, so the field follows a box that was replaced or
// removed.
void CDlgSkybox::update_ui(int) {
  if (!m_world) return;
  ISkybox* box = m_world->skybox_scene.get_sky_box();
  // Without a sky box the greyed field shows the angle a box put into this
  // scene starts at, not the last scene's box's.
  m_angle->set_pos(box ? box->get_angle() : 0.0f);
  m_angle->setEnabled(box != nullptr);
}

// Needs a world; the callers check for it or run with one. The redraw happens even when nothing
// changed.
void CDlgSkybox::after_change(bool changed) {
  if (changed) m_world->skybox_scene.add_modify_flag(4);
  update_ui(1);
  m_world->update_all_views();
}

// Runs for typed values and during continuous changes. With no sky box nothing is stored, but the
// field is still reset by update_ui.
void CDlgSkybox::OnRotation(CSuperEdit* edit) {
  if (!m_world) return;
  bool changed = false;
  if (ISkybox* box = m_world->skybox_scene.get_sky_box(); box && edit == m_angle) {
    const float angle = edit->get_pos();
    // Compared before set_angle, since afterwards the two values could no longer differ and the
    // scene would not be marked.
    changed = angle != box->get_angle();
    box->set_angle(angle);
  }
  m_world->update_all_views();
  update_ui(1);
  if (changed) m_world->skybox_scene.add_modify_flag(4);
}

// The chosen preset reaches the scene through the load hook set in the constructor, which also
// reports a damaged file.
void CDlgSkybox::LoadSkyboxFile() {
  if (!m_world) return;
  m_lib->apply_selected(*m_list, m_world->core ? m_world->core->log : nullptr, this);
}

void CDlgSkybox::OnClearSkybox() {
  if (!m_world) return;
  // Read before the box is removed: clearing a scene that has no sky box redraws the views but
  // does not mark the scene.
  const bool changed = m_world->skybox_scene.get_sky_box() != nullptr;
  m_world->skybox_scene.set_sky_box(nullptr);
  after_change(changed);
}

// An empty path makes the editor start a new sky box.
void CDlgSkybox::OnNewSkybox() { EditPreset({}); }

// Cancelling leaves the list as it is. A save refreshes only the list; the scene keeps its present
// box until the preset is applied, even if that box came from the same preset.
void CDlgSkybox::EditPreset(const std::string& preset_file) {
  CDlgEditSkybox dlg(m_world, nullptr);
  dlg.set_preset_file(preset_file);
  if (dlg.DoModal() == QDialog::Accepted) FillSkyboxList();
}
