/*
 * Shows and edits the colour adjustment of the picture in one texture layer. The setting lives in
 * the creation options of the texture file, not in the material, so a change reaches whatever else
 * uses that file. update_ui reads the current material's file; the check box rebuilds the files of
 * the selected models, and the button collects those files and hands them to the adjustment
 * dialog.
 */
#include "editor/panels/material/coloradjpage.h"

#include <QCheckBox>
#include <QGridLayout>

#include <list>

#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/selectionwalk.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/colcurve.h"
#include "outside/lfcom/coloradj.h"
#include "outside/lfui/buttonst.h"
#include "render/material/material.h"
#include "render/texture/texfile.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"

CDlgColorAdjRollup::CDlgColorAdjRollup(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  m_enable = new QCheckBox(this);
  m_enable->setObjectName(QStringLiteral("ctl_3223"));
  m_curve = new CViewColCurve(this);
  m_curve->setObjectName(QStringLiteral("ctl_3370"));
  m_curve->setMinimumSize(112, 56);
  m_adjust = new CButtonST(QStringLiteral("调整"), this);
  m_adjust->setObjectName(QStringLiteral("ctl_3369"));
  m_adjust->setFlat(true);
  grid->addWidget(m_enable, 0, 0, Qt::AlignTop);
  grid->addWidget(m_curve, 0, 1);
  grid->addWidget(m_adjust, 1, 1, Qt::AlignRight);
  grid->setColumnStretch(1, 1);
  // clicked is sent for the user's action and not for setChecked, so update_ui can set the box
  // without applying anything.
  connect(m_enable, &QCheckBox::clicked, this, [this] { OnEnableColorAdj(); });
  connect(m_adjust, &QAbstractButton::clicked, this, [this] { OnAdjust(); });
}

CDlgColorAdjRollup::~CDlgColorAdjRollup() = default;

void CDlgColorAdjRollup::update_ui(int) {
  if (!g_material_panel) return;
  IMaterial* mtl = g_material_panel->GetCurMtl();
  if (!g_material_panel->GetCurMesh() || !mtl) return;
  ITexture* tex = mtl->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(m_slot));
  if (!tex) return;
  // The adjustment belongs to the layer's picture; a switched-off layer
  // keeps it and the greyed page shows it. Without a picture nothing is
  // adjusted.
  CTexFile* file = tex->get_tex_file();
  // Without a file, default options fill the check box and the curve, so nothing from the previous
  // material remains on view.
  const CTexFileCreateOpt opt = file ? file->get_create_opt() : CTexFileCreateOpt();
  const bool usable = tex->is_enable() && file;
  const bool on = opt.is_enable_color_adj() != 0;
  enable_controls(usable);
  m_enable->setChecked(on);
  m_curve->set_new_color_adj_data(opt.get_color_adj());
  // Narrows what enable_controls allowed: with the adjustment off, the check box stays usable
  // while curve and button are greyed. An unusable layer skips this, or the two could be switched
  // on again.
  if (usable) {
    m_curve->setEnabled(on);
    m_adjust->setEnabled(on);
  }
  m_curve->update();
}

void CDlgColorAdjRollup::OnEnableColorAdj() {
  const int st = m_enable->isChecked() ? 1 : 0;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_slot);
  ApplyToSelectedModels(
      m_world,
      [st, slot](IModel*, IMesh*, IMaterial* mtl) {
        ITexture* tex = mtl->get_tex_from_index(slot);
        CTexFile* file = tex ? tex->get_tex_file() : nullptr;
        if (!file) return;
        // The options are changed in a local copy and handed back through apply_new_format,
        // keeping every other option as it was. The loaded status is updated only when that call
        // reports a change.
        CTexFileCreateOpt opt = file->get_create_opt();
        opt.set_enable_color_adj(st);
        // A file shared by several models finds nothing to rebuild the
        // second time.
        if (file->apply_new_format(opt)) file->update_loaded_status_by_ref_parents(1);
      },
      {WalkTail::Views, WalkTail::World});
}

// Collects first and opens the dialog afterwards, so the walk over the selection is finished
// before anything is edited. Materials without a texture or file are skipped, and a file used by
// several materials is listed once for each.
void CDlgColorAdjRollup::OnAdjust() {
  std::list<CTexFile*> files;
  const auto slot = static_cast<WHICH_TEX_OF_MATERIAL>(m_slot);
  ApplyToSelectedModels(
      m_world,
      [&files, slot](IModel*, IMesh*, IMaterial* mtl) {
        ITexture* tex = mtl->get_tex_from_index(slot);
        if (tex && tex->get_tex_file()) files.push_back(tex->get_tex_file());
      },
      {}, nullptr, WalkKind::Collect);
  if (!m_world) return;
  // The world's state value is set to 0 while the dialog call runs and put back at the end. The
  // views are redrawn after the change, so they show the world in that state, and an early return
  // added in between would leave it at 0.
  const int saved = m_world->state_value;
  m_world->state_value = 0;
  m_world->update_all_views();
  CDlgColorAdj::pop_me(m_world, files);
  // Reads the file's options again, so the check box and curve show what the dialog left behind.
  update_ui(1);
  m_world->state_value = saved;
}
