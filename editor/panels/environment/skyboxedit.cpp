/*
 * Edits a sky box object of its own, one texture per cube face, and writes it to the preset
 * library. OnInitDialog creates that object, and loads the preset into it when one is set, so it
 * must run before faces are set or saved; DoModal takes care of the order. Each pick changes a
 * face's texture and then refreshes the buttons from the texture file names. Saving first makes
 * the preview from the back face and then hands the library hooks that write the box and the
 * picture.
 */
#include "editor/panels/environment/skyboxedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/image/dibitmap.h"
#include "core/pak/pakfile.h"
#include "editor/panels/environment/presetkinds.h"
#include "editor/panels/image/imgbrowser.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/filecheck/chosenfile.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"

const int CDlgEditSkybox::kFaceIds[6] = {3230, 3225, 3227, 3228, 3229, 3226};

namespace {

constexpr int kButtonW = 129, kButtonH = 133;  // 86 x 82 dialog units
constexpr int kPreviewSize = 76;

}  // namespace

CDlgEditSkybox::CDlgEditSkybox(CBaseWorld* world, QWidget* parent) : QDialog(parent), m_world(world) {
  setObjectName(QStringLiteral("dlg_354"));
  setWindowTitle(QStringLiteral("天空盒编辑器"));
  auto* layout = new QVBoxLayout(this);
  auto* cross = new QGridLayout();
  // The unfolded cube: left, back, right, front across the middle, up above
  // the back face and down below it.
  const struct {
    const char* label;
    int row, col;
  } place[6] = {{"背面 (BK)", 1, 1}, {"前面 (FR)", 1, 3}, {"左面 (LF)", 1, 0},
                {"右面 (RT)", 1, 2}, {"顶面 (UP)", 0, 1}, {"底面 (DN)", 2, 1}};
  // The index f is the face number everywhere: in the place table, kFaceIds, m_faces and the
  // captured click argument. All of them must keep the same face order.
  for (int f = 0; f < 6; ++f) {
    auto* b = new CButtonST(QString::fromUtf8(place[f].label), this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(kFaceIds[f]));
    b->setFixedSize(kButtonW, kButtonH);
    // Push buttons in a QDialog are auto-default, so without this Enter on a focused face button
    // would open the image browser.
    b->setAutoDefault(false);
    cross->addWidget(b, place[f].row, place[f].col);
    m_faces[f] = b;
    connect(b, &QAbstractButton::clicked, this, [this, f]() { OnPickFace(f); });
  }
  layout->addLayout(cross);

  auto* bottom = new QHBoxLayout();
  auto* icon = platform::ui::plain_label(this);
  icon->setPixmap(iconfun::load_icon(291).pixmap(32, 32));
  bottom->addWidget(icon);
  bottom->addWidget(platform::ui::plain_label(QStringLiteral("提示：可以利用3dsmax来生成六幅图，具体方法请参看帮助"), this), 1);
  auto* ok = new QPushButton(QStringLiteral("存入样式库"), this);
  ok->setObjectName(QStringLiteral("ctl_1"));
  auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
  cancel->setObjectName(QStringLiteral("ctl_2"));
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  connect(ok, &QAbstractButton::clicked, this, [this]() { SaveSkyboxFile(); });
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

CDlgEditSkybox::~CDlgEditSkybox() = default;

int CDlgEditSkybox::DoModal() {
  OnInitDialog();
  return exec();
}

void CDlgEditSkybox::OnInitDialog() {
  // Created before the early return below, so a new sky box also has an object to receive the
  // picked faces.
  m_skybox = ISkybox::create_empty(m_world);
  // The thumbnails are 20 pixels smaller than the button in each direction, 109 x 113. The sizes
  // must be set before RefreshFaceButtons uses them.
  m_thumb_w = kButtonW - 20;
  m_thumb_h = kButtonH - 20;
  if (m_preset_file.empty()) return;
  CPakFile pak;
  CPakNode* node = nullptr;
  bool loaded = false;
  // find runs only after a successful open; a file that does not open and one without a SkyBox
  // node both leave loaded false and share the message below.
  if (pak.open(m_preset_file, 0) && (node = pak.get_root()->find("SkyBox"))) {
    const CTexPathInfo info(m_preset_file, 1);
    // No device is passed here: the buttons and the preview read the pictures from the face files,
    // so the dialog needs the textures mainly for their file names.
    loaded = m_skybox->load_from_node(nullptr, node, &info) != 0;
  }
  if (!loaded) {
    // The faces stay empty; a sky box half read is not shown.
    m_skybox = ISkybox::create_empty(m_world);
    platform::ui::message_box(m_preset_file + ": 天空盒文件错误!", {}, platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  RefreshFaceButtons();
}

void CDlgEditSkybox::OnPickFace(int face) {
  const std::string file = PopImageBrowser(1, nullptr);
  // A file that cannot become a texture leaves the face as it was.
  if (file.empty() || !accept_chosen_file(file, ChosenUse::Texture, this)) return;
  SetFaceFile(face, file);
}

// Replaces the picture inside the face's existing texture object. Does nothing before OnInitDialog
// has made the sky box, or when the face has no texture object.
void CDlgEditSkybox::SetFaceFile(int face, const std::string& file) {
  if (!m_skybox) return;
  ITexture* tex = m_skybox->get_tex(face);
  if (!tex) return;
  const CTexPathInfo none;
  tex->create_tex_file(file.c_str(), &none, CTexFileCreateOpt(), 0);
  RefreshFaceButtons();
}

// Gives an empty string when there is no sky box or no texture for the face. A name with a
// directory, such as a freshly picked file, is returned unchanged; only a bare name gets the
// entry's texture folder in front, and no separator is added between them.
std::string CDlgEditSkybox::face_file(int face) const {
  ITexture* tex = m_skybox ? m_skybox->get_tex(face) : nullptr;
  std::string name = tex ? tex->get_tex_filename() : std::string();
  if (!name.empty() && filefun::is_pure_filename(name) && !m_preset_file.empty())
    name = appinfo::get_lfd_texture_path(m_preset_file) + name;
  return name;
}

// Goes over all six faces, including those without a picture, whose empty name is passed on to the
// button as well.
void CDlgEditSkybox::RefreshFaceButtons() {
  for (int f = 0; f < 6; ++f) {
    const std::string name = face_file(f);
    m_faces[f]->SetTooltipText(name, 1);
    m_faces[f]->set_bitmap_from_file(name, m_world ? m_world->device : nullptr, m_thumb_w, m_thumb_h, 0, 0,
                                     lfui::rgb(255, 255, 255));
  }
}

// Reads the back face again from its file rather than from the texture, and scales it to 76 x 76
// pixels. The row order of the loaded bitmap is passed to the scaling step.
bool CDlgEditSkybox::make_preview(CDibitmap& preview) const {
  CDibitmap face;
  if (!face.create_from_file_by_d3d(face_file(ISkybox::FACE_BK), IMG_CHANNEL_RGB, 0)) return false;
  QImage scaled;
  if (!face.create_scaled_bitmap_from_me(scaled, kPreviewSize, kPreviewSize, 1, face.is_top_down() ? 1 : 0)) return false;
  return preview.create_from_qimage(scaled) != 0;
}

void CDlgEditSkybox::SaveSkyboxFile() {
  if (!m_skybox) return;
  // Only the back face is required; the other five may be empty.
  if (face_file(ISkybox::FACE_BK).empty()) {
    platform::ui::message_box("必须设定背面（BK）的图片!", {}, platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, this);
    return;
  }
  // The preview is part of the entry: a back face that cannot be read
  // stores nothing, and the user picks another.
  CDibitmap preview;
  if (!make_preview(preview)) {
    platform::ui::message_box("Generate Preview Image Error! Please Respecify a Front Image! ", {},
                              platform::ui::Buttons::Ok, platform::ui::Icon::Warning, this);
    return;
  }
  PresetKind kind = skybox_preset_kind();
  // This library only finds a free name. The save goes through a second one, built from the kind
  // after its write hooks are set.
  CPresetLibrary lib(kind);
  // A new box takes the first free name of the form Skybox%.2d, where number 3 reads Skybox03. An
  // edited entry keeps the name taken from its own file.
  const std::string name =
      m_preset_file.empty() ? lib.first_free_name() : filefun::get_pure_filename(m_preset_file, 0);
  kind.write = [this](CPakNode* root, CSaveOpt& opt) { m_skybox->save_to_node(root, "SkyBox", &opt); };
  // The preview is captured by reference, which holds because the library using this hook is a
  // temporary that ends before this function does.
  kind.write_preview = [&preview](const std::string& file) {
    return matlib::preview_written([&] { return preview.save_to_jpg_file(file, 1, 95); });
  };
  CBaseLog* log = m_world && m_world->core ? m_world->core->log : nullptr;
  // An empty result means that nothing was stored: the dialog stays open with the picked faces,
  // and DoModal does not report Accepted.
  if (CPresetLibrary(kind).save_to_library(this, name, log).empty()) return;
  accept();
}
