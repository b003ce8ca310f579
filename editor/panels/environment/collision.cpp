/*
 * Sets how the selected models collide, switches the display of the collision scene and rebuilds
 * its data. Each list row is bound to a model pointer: a refresh selects the rows of the models
 * selected in the world, and SetCollisionType reads the models back from the selected rows. A
 * refresh with bit 4 set refills the list from the model scene; without it, just captions,
 * selection and button states are updated. The handlers do nothing until the page has been given a
 * world.
 */
#include "editor/panels/environment/collision.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/panels/environment/collisionlist.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/wraplayout.h"
#include "render/core/core.h"

namespace {

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgCollision::CDlgCollision(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("panel_page_363"));
  setWindowTitle(QStringLiteral("碰撞检测"));
  auto* layout = new QVBoxLayout(this);

  // Rows of buttons wrap where the page is too narrow for their captions.
  auto* types = new QGroupBox(QStringLiteral("碰撞方式"), this);
  auto* type_row = new platform::ui::WrapLayout(types);
  struct TypeButton {
    int id;
    const char* caption;
    int type;
    bool shown;
  };
  // The dynamic type keeps its button, hidden: the world decides what it does.
  const TypeButton buttons[] = {
      {3267, "无", COL_SUBSTT_NONE, true},
      {3269, "开启", COL_SUBSTT_ON, true},
      {3600, "与可见性一致", COL_SUBSTT_VISIBLE, true},
      {3270, "动态碰撞物", COL_SUBSTT_DYNAMIC, false},
  };
  for (const TypeButton& b : buttons) {
    auto* btn = new QPushButton(QString::fromUtf8(b.caption), types);
    btn->setObjectName(ctl(b.id));
    btn->setVisible(b.shown);
    type_row->addWidget(btn);
    // Copied out of the array so that the lambda holds its own value; the array is gone when the
    // constructor returns.
    const int type = b.type;
    connect(btn, &QAbstractButton::clicked, this, [this, type]() { SetCollisionType(type); });
  }
  layout->addWidget(types);

  m_show = new CButtonST(QStringLiteral("显示碰撞场景"), this);
  m_show->setObjectName(ctl(3264));
  m_show->setCheckable(true);
  layout->addWidget(m_show);

  m_list = new CColReportList(this);
  m_list->setObjectName(ctl(3251));
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The stretch factor gives the list the page's spare height.
  layout->addWidget(m_list, 1);

  auto* row = new platform::ui::WrapLayout();
  layout->addLayout(row);
  auto* rebuild = new QPushButton(QStringLiteral("计算内部数据"), this);
  rebuild->setObjectName(ctl(3265));
  row->addWidget(rebuild);
  m_octree = new CButtonST(QStringLiteral("Octree"), this);
  m_octree->setObjectName(ctl(3274));
  m_octree->setCheckable(true);
  row->addWidget(m_octree);
  auto* specify = new QPushButton(QStringLiteral("Specify..."), this);
  specify->setObjectName(ctl(3271));
  specify->setEnabled(false);
  specify->hide();
  row->addWidget(specify);
  auto* help = new QPushButton(QStringLiteral("?"), this);
  help->setObjectName(ctl(3272));
  help->setEnabled(false);
  row->addWidget(help);

  // OnInitDialog: the show button's icon.
  m_show->init_with_icon(271, 0);

  connect(m_show, &QAbstractButton::clicked, this, [this]() { OnShowCollideScene(); });
  connect(rebuild, &QAbstractButton::clicked, this, [this]() { RebuildCollisionScene(); });
  connect(m_octree, &QAbstractButton::clicked, this, [this]() { OnOctree(); });
}

CDlgCollision::~CDlgCollision() = default;

void CDlgCollision::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  m_list->set_world(world);
}

void CDlgCollision::on_set_active(int active) {
  // Nothing to do when the page is being opened, or when the display is already off; this saves a
  // needless redraw.
  if (active || !m_world || !m_world->model_scene.show_collide) return;
  // Leaving the page always turns the collision display off.
  m_world->model_scene.show_collide_scene(0);
  m_world->update_all_views();
  m_world->update_ui(1);
}

void CDlgCollision::update_ui(int flags) {
  if (!m_world) return;
  // The rows keep plain pointers to models that the scene owns, so a refresh after models were
  // added or removed needs this bit. A flags value of 1 keeps the rows; 5 refills them too.
  if (flags & 4) {
    std::vector<IModel*> models;
    for (const auto& m : m_world->model_scene.models) models.push_back(m.get());
    m_list->refill_list(models);
  }
  m_show->SetCheck(m_world->model_scene.show_collide);
  m_list->refresh_all_item_caption();
  std::vector<IVisItem*> selected = m_world->selection.get_list();
  // Rows are bound to models: look them up through the same pointer type.
  std::vector<IModel*> models;
  // The class id makes the cast valid and drops selected items that are not models.
  for (IVisItem* item : selected)
    if (item->get_class_id() == LF_CLASS_MODEL) models.push_back(static_cast<IModel*>(item));
  m_list->selecte_items_by_ptr_binded(models, 1);
  m_octree->SetCheck(m_world->collide_scene.octree_on);
}

void CDlgCollision::SetCollisionType(int type) {
  if (!m_world) return;
  gCore* core = m_world->core;
  const std::vector<void*> items = m_list->get_ptr_binded_from_selected_items();
  // Without a selected row the page reports it and stops before the modify flag and the redraw.
  if (items.empty()) {
    if (core && core->log) core->log->add_log(log_error, "Nothing selected!");
    return;
  }
  CProgressBar bar(core ? core->status : nullptr, static_cast<int>(items.size()));
  for (void* p : items) {
    // Ticks before the check below, so skipped rows count as well and the bar reaches its total of
    // items.size().
    bar.tick();
    // A void pointer must be cast back to the type it was bound as, and refill_list was given
    // IModel pointers.
    auto* model = static_cast<IModel*>(p);
    if (!model || model->get_class_id() != LF_CLASS_MODEL) continue;
    // A fresh text for each model: one failure is logged once and the loop goes on with the next
    // model.
    std::string err;
    model->set_col_substt_type(m_world->device, type, 0, nullptr, err);
    if (!err.empty() && core && core->log) core->log->add_log(log_error, err.c_str());
  }
  // Set once for the whole batch, even if some of the models reported an error.
  m_world->model_scene.add_modify_flag(4);
  // Bit 4 is not needed: the models are the same, only their captions have to be read again.
  update_ui(1);
  m_world->update_all_views();
  bar.end();
}

void CDlgCollision::RebuildCollisionScene() {
  if (!m_world) return;
  CCollideScene& col = m_world->collide_scene;
  // Has to come before the counts are read, so that the log describes the new data. With 1200
  // vertices and 400 faces it reads "ver count = 1200, face_count = 400".
  col.rebuild_collide_scene_and_octree(1);
  char text[96];
  std::snprintf(text, sizeof text, "ver count = %d, face_count = %d", col.get_vertex_count(), col.get_face_count());
  if (m_world->core && m_world->core->log) m_world->core->log->add_log(log_info, "Build Collision Scene OK, ", text);
}

void CDlgCollision::OnShowCollideScene() {
  if (!m_world) return;
  // Qt toggles a checkable button before it emits clicked, so GetCheck already gives the state the
  // user asked for.
  m_world->model_scene.show_collide_scene(m_show->GetCheck());
  m_world->update_all_views();
  update_ui(1);
}

void CDlgCollision::OnOctree() {
  if (!m_world) return;
  // Reduced to 0 or 1 so that the comparison with the stored flag below is exact.
  const int on = m_octree->GetCheck() ? 1 : 0;
  CCollideScene& col = m_world->collide_scene;
  // The flag is saved with the scene: a real change makes the project need a save.
  if (on != col.octree_on) col.add_modify_flag(1);
  // Stored only after the comparison, which needs the old value.
  col.octree_on = on;
  m_world->update_all_views();
}
