/*
 * Offers one button that exchanges the diffuse and light map textures of the selected models'
 * materials. The click runs a single walk over the selection, which swaps the two handles, adjusts
 * both textures to their new slots and then rebuilds the mesh.
 */
#include "editor/panels/material/layerswappage.h"

#include <QVBoxLayout>

#include "editor/panels/material/selectionwalk.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "render/device/device.h"
#include "render/material/material.h"

CDlgMatTex2Misc::CDlgMatTex2Misc(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(6, 4, 6, 4);
  m_swap = new CButtonST(QStringLiteral("交换1、2层贴图"), this);
  m_swap->setObjectName(QStringLiteral("ctl_3360"));
  m_swap->setFlat(true);
  box->addWidget(m_swap);
  connect(m_swap, &QAbstractButton::clicked, this, [this] { OnSwapLayers(); });
}

CDlgMatTex2Misc::~CDlgMatTex2Misc() = default;

void CDlgMatTex2Misc::OnSwapLayers() {
  // Looked up once for the whole walk; null when there is no world or the world has no device.
  gfx::Device* dev = m_world && m_world->get_device() ? m_world->get_device()->get_dev() : nullptr;
  ApplyToSelectedModels(
      m_world,
      [dev](IModel*, IMesh* mesh, IMaterial* mtl) {
        // The kept handle holds the diffuse texture while the slots change.
        const CMyComPtr<ITexture> dif = mtl->get_dif_texture();
        mtl->set_dif_texture(mtl->get_lightmap_texture());
        // An empty slot is exchanged like a filled one, and a second swap puts both textures back
        // in their slots.
        mtl->set_lightmap_texture(dif);
        // Each texture is rebuilt in the format its new slot needs.
        mtl->adjust_tex_format(dev, WTM_DIFFUSE);
        mtl->adjust_tex_format(dev, WTM_LIGHTMAP);
        mesh->rebuild_mesh(1);
      },
      {WalkTail::World, WalkTail::Views});
}
