/*
 * Hosts the model's material page and its other settings in a tab control and passes the world and
 * the update flags on to both. Without a world, or when the last selected object is something
 * else, GetSelectedModel gives null.
 */
#include "editor/panels/model/modelprop.h"

#include <QResizeEvent>

#include "editor/panels/material/materialpanel.h"
#include "editor/panels/model/modelmisc.h"
#include "editor/shell/bars/tabpages.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"

CDlgModelProp* g_model_prop_page = nullptr;

CDlgModelProp::CDlgModelProp(QWidget* parent) : CChildDlg(parent), m_tab(new CMyTabCtrl(this)) {
  setObjectName(QStringLiteral("panel_page_369"));
  g_model_prop_page = this;
  m_tab->setObjectName(QStringLiteral("ctl_1190"));
  m_tab->InitImageList(16, 16);
  m_material = new CDlgMaterial(this);
  m_misc = new CDlgModelMisc(this);
  m_tab->AddPage(TAB_MODEL_MATERIAL, m_material, "材质 ", 255, 1);
  m_tab->AddPage(TAB_MODEL_MISC, m_misc, "其它 ", 256, 1);
  m_tab->ShowPage(TAB_MODEL_MATERIAL);
}

CDlgModelProp::~CDlgModelProp() {
  // The pages go first: their own destruction may still ask for the model.
  delete m_material;
  // Nulled at once, since deleting the second page may call back here when the first is already
  // gone.
  m_material = nullptr;
  delete m_misc;
  m_misc = nullptr;
  // Clears the global only if it still points here, so a dialog registered later keeps its place.
  if (g_model_prop_page == this) g_model_prop_page = nullptr;
}

IModel* CDlgModelProp::GetSelectedModel() const { return GetSelectedModel(m_world); }

IModel* CDlgModelProp::GetSelectedModel(CBaseWorld* world) {
  IVisItem* last = world ? world->selection.get_last(0, 0) : nullptr;
  // The class id is tested first because static_cast checks nothing at run time.
  return last && last->get_class_id() == LF_CLASS_MODEL ? static_cast<IModel*>(last) : nullptr;
}

void CDlgModelProp::init_3d_envment_once(CBaseWorld* world) {
  // The base goes first, so m_world is there when the pages start.
  CChildDlg::init_3d_envment_once(world);
  m_material->init_3d_envment_once(world);
  m_misc->init_3d_envment_once(world);
}

void CDlgModelProp::update_ui(int flags) {
  m_material->update_ui(flags);
  m_misc->update_ui(flags);
}

void CDlgModelProp::on_set_active(int active) { m_material->on_set_active(active); }

void CDlgModelProp::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  m_tab->setGeometry(rect().adjusted(3, 3, -3, -3));
}
