#include "editor/panels/camera/camorbit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "editor/panels/camera/selcam.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "platform/ui/wraplayout.h"
#include "render/rwnd/mousetool.h"

const char* const CDlgCamObserver::kPickToolName = "选择旋转相机参照物";

CDlgCamObserver::CDlgCamObserver(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("旋转中心参照物"), this);
  auto* gl = new QVBoxLayout(group);
  m_pick = new CButtonST(QStringLiteral("pick..."), group);
  m_pick->setObjectName(QStringLiteral("ctl_3520"));
  m_pick->setCheckable(true);
  m_pick->init_with_icon(410, 0);
  // The centre's name may be of any length: it never widens the page.
  m_pick->show_names();
  gl->addWidget(m_pick);
  box->addWidget(group);

  // The field goes below its caption where the page is too narrow for both.
  auto* row = new platform::ui::WrapLayout();
  box->addLayout(row);
  m_min_height = new CSuperEdit(this);
  m_min_height->setObjectName(QStringLiteral("ctl_3529"));
  m_min_height->set_range(-1e7f, 1e8f, 1.0f);
  m_min_height->set_format_string("%.2f");
  row->addWidget(platform::ui::plain_label(QStringLiteral("最低高度"), this));
  row->addWidget(m_min_height);
  m_auto_center = new QCheckBox(QStringLiteral("Auto Center Target"), this);
  m_auto_center->setObjectName(QStringLiteral("ctl_3338"));
  m_lock = new QCheckBox(QStringLiteral("Lock Target"), this);
  m_lock->setObjectName(QStringLiteral("ctl_3337"));
  box->addWidget(m_auto_center);
  box->addWidget(m_lock);
  m_auto_center->hide();
  m_lock->hide();
  box->addStretch(1);

  connect(m_pick, &QAbstractButton::clicked, this, &CDlgCamObserver::pick_clicked);
  connect(m_min_height, &CSuperEdit::value_entered, this, &CDlgCamObserver::min_height_changed);
  connect(m_min_height, &CSuperEdit::value_changing, this, &CDlgCamObserver::min_height_changed);
  connect(m_auto_center, &QCheckBox::clicked, this, [this] { flag_clicked(m_auto_center); });
  connect(m_lock, &QCheckBox::clicked, this, [this] { flag_clicked(m_lock); });
}

void CDlgCamObserver::update_ui(int) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  IVisItem* ref = m_world->find_obj_from_id(cam->ref_obj, -1);
  m_pick->setText(ref ? QString::fromStdString(ref->get_name()) : QStringLiteral("None"));
  const CMouseTool* mt = m_world->get_mt();
  m_pick->SetCheck(mt && QString::fromStdString(mt->get_name())
                                 .compare(QString::fromUtf8(kPickToolName), Qt::CaseInsensitive) == 0
                       ? 1
                       : 0);
  m_min_height->set_pos(cam->min_height);
  m_auto_center->setChecked(cam->auto_center != 0);
  m_lock->setChecked(cam->lock != 0);
}

void CDlgCamObserver::pick_clicked() {
  auto* world = dynamic_cast<CCommonWorld*>(m_world);
  if (!world) return;
  // The tool may outlive this page: it reaches the page only while it exists.
  QPointer<CDlgCamObserver> self(this);
  world->api_set_mt_pick([self](void*, IVisItem* picked) { return self ? self->on_picked(picked) : 0; }, this,
                         kPickToolName);
  update_ui(1);
}

int CDlgCamObserver::on_picked(IVisItem* picked) {
  ICamObj* cam = campage::selected_camera(m_world);
  // A click on nothing is an empty list: the pick goes on.
  if (!cam || !picked) return 0;
  if (picked == cam) {
    // A camera cannot turn around itself: the pick goes on for another
    // object. The box comes once the click has been handled, not inside
    // the tool's own handler.
    platform::ui::post_to_ui([] { platform::ui::message_box("不能选择相机自身作为旋转中心参照物！"); });
    return 0;
  }
  cam->ref_obj = picked->get_id();
  campage::camera_edited(m_world, cam);
  // The pick button names the new centre at once.
  m_world->update_ui(1);
  return 1;
}

void CDlgCamObserver::min_height_changed() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  cam->min_height = m_min_height->get_pos();
  cam->on_driven_data_changed();
  m_world->update_ui(1);
  campage::camera_edited(m_world, cam);
}

void CDlgCamObserver::flag_clicked(QCheckBox* box) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  (box == m_auto_center ? cam->auto_center : cam->lock) = box->isChecked() ? 1 : 0;
  cam->on_driven_data_changed();
  m_world->update_ui(1);
  campage::camera_edited(m_world, cam);
}
