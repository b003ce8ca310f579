/*
 * Edits the start-up settings of the player on m_cfg, a copy of the world's run_cfg taken in the
 * constructor. The control handlers change only that copy, and most then call Refresh, which
 * derives the controls' state from it again. The world's configuration is replaced in on_parent_ok
 * alone, after the world has accepted the copy, so leaving the page any other way drops the edits.
 * The page also works without a world: it then shows a default configuration and OK has nothing to
 * write.
 */
#include "editor/shell/dialogs/runcfgpage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

#include "editor/shell/frame/popupmenus.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "render/device/device.h"

namespace {

// The length is passed along, so a zero byte inside the text does not cut it short.
QString qs(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }

// The desktop size the device found when it was made (the screen's without
// a device).
QSize desktop_size(const CBaseWorld* world) {
  // A device mode with a zero side is passed over. The fixed size at the end keeps the result
  // usable as an upper limit for the size fields even when no screen is known.
  if (world && world->device) {
    const auto& mode = world->device->get_origin_dismode();
    if (mode.width > 0 && mode.height > 0) return QSize(int(mode.width), int(mode.height));
  }
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->size();
  return QSize(1024, 768);
}

}  // namespace

// Two missing events count as equal through the pointer test, and one missing event against a
// present one counts as different. is_same is reached only when both exist, so it is never called
// on null.
bool same_run_cfg(const CRunCfg& a, const CRunCfg& b) {
  const IBaseEvent* ea = a.get_startup_event();
  const IBaseEvent* eb = b.get_startup_event();
  const bool same_event = ea == eb || (ea && eb && ea->is_same(*eb));
  return a.get_wnd_title() == b.get_wnd_title() && a.full_screen == b.full_screen && a.width == b.width &&
         a.height == b.height && a.init_cam == b.init_cam && same_event;
}

CDlgRunCfg::CDlgRunCfg(CBaseWorld* world, QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_193"));
  m_world = world;

  auto* layout = new QVBoxLayout(this);
  auto* window_box = new QGroupBox(QStringLiteral("运行窗口"), this);
  auto* grid = new QGridLayout(window_box);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("标题文字:"), window_box), 0, 0);
  m_title = new QLineEdit(window_box);
  m_title->setObjectName(QStringLiteral("ctl_3291"));
  grid->addWidget(m_title, 0, 1, 1, 5);

  grid->addWidget(platform::ui::plain_label(QStringLiteral("窗口大小:"), window_box), 1, 0);
  m_fixed = new QRadioButton(QStringLiteral("固定"), window_box);
  m_fixed->setObjectName(QStringLiteral("ctl_3287"));
  m_full = new QRadioButton(QStringLiteral("全屏"), window_box);
  m_full->setObjectName(QStringLiteral("ctl_3288"));
  grid->addWidget(m_fixed, 1, 1);
  grid->addWidget(m_full, 1, 2);
  m_width = new CSuperEdit(window_box);
  m_width->setObjectName(QStringLiteral("ctl_1126"));
  m_height = new CSuperEdit(window_box);
  m_height->setObjectName(QStringLiteral("ctl_1127"));
  grid->addWidget(m_width, 1, 3);
  grid->addWidget(platform::ui::plain_label(QStringLiteral("x"), window_box), 1, 4);
  grid->addWidget(m_height, 1, 5);

  auto* cam_label = platform::ui::plain_label(QStringLiteral("初始相机:"), window_box);
  grid->addWidget(cam_label, 2, 0);
  auto* cam_icon = platform::ui::plain_label(window_box);
  cam_icon->setPixmap(iconfun::load_icon(nullptr, 149).pixmap(16, 16));
  m_cam = new CButtonST(window_box);
  m_cam->setObjectName(QStringLiteral("ctl_3304"));
  m_cam->setCheckable(true);
  // A camera's name may be of any length: it never widens the dialog.
  m_cam->show_names();
  auto* cam_row = new QHBoxLayout();
  cam_row->addWidget(cam_icon);
  cam_row->addWidget(m_cam, 1);
  grid->addLayout(cam_row, 2, 1, 1, 5);
  layout->addWidget(window_box);

  auto* event_box = new QGroupBox(QStringLiteral("启动事件"), this);
  auto* event_row = new QHBoxLayout(event_box);
  m_event_btn = new CButtonST(QStringLiteral("None"), event_box);
  m_event_btn->setObjectName(QStringLiteral("ctl_3534"));
  // So may the start-up event's target or address.
  m_event_btn->show_names();
  event_row->addWidget(m_event_btn, 1);
  m_clear_event = new QPushButton(QStringLiteral("X"), event_box);
  m_clear_event->setObjectName(QStringLiteral("ctl_3535"));
  event_row->addWidget(m_clear_event);
  layout->addWidget(event_box);
  layout->addStretch(1);

  // The fields take 10 pixels up to the desktop's size; on a 1920 x 1080 desktop that is 10 to
  // 1920 and 10 to 1080. The ranges are set before the closing Refresh puts the configured numbers
  // into the fields.
  const QSize desk = desktop_size(world);
  m_width->set_range(10, float(desk.width()), 1);
  m_width->set_format_string("%.0f");
  m_height->set_range(10, float(desk.height()), 1);
  m_height->set_format_string("%.0f");
  if (world) m_cfg = world->run_cfg;

  // textChanged also fires when Refresh calls setText, unlike the radios' clicked, which comes
  // only from a real click. m_refreshing keeps the shown text from being written back into the
  // copy while the controls are being filled.
  connect(m_title, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!m_refreshing) m_cfg.set_wnd_title(t.toStdString());
  });
  connect(m_fixed, &QRadioButton::clicked, this, [this]() {
    m_cfg.full_screen = 0;
    Refresh();
  });
  connect(m_full, &QRadioButton::clicked, this, [this]() {
    m_cfg.full_screen = 1;
    Refresh();
  });
  // The size handlers store the number without a Refresh, since the field being edited already
  // shows it and no other control depends on it.
  auto take_width = [this](CSuperEdit* f) { m_cfg.width = int(f->get_pos()); };
  auto take_height = [this](CSuperEdit* f) { m_cfg.height = int(f->get_pos()); };
  connect(m_width, &CSuperEdit::value_entered, this, take_width);
  connect(m_width, &CSuperEdit::value_changing, this, take_width);
  connect(m_height, &CSuperEdit::value_entered, this, take_height);
  connect(m_height, &CSuperEdit::value_changing, this, take_height);
  connect(m_cam, &QPushButton::clicked, this, &CDlgRunCfg::OnSelInitCam);
  connect(m_event_btn, &QPushButton::clicked, this, &CDlgRunCfg::OnSelStartupEvent);
  connect(m_clear_event, &QPushButton::clicked, this, &CDlgRunCfg::OnClearStartupEvent);
  Refresh();
}

// Brings the controls in line with m_cfg. Call it after any change to the copy that a control does
// not already show.
void CDlgRunCfg::Refresh() {
  m_refreshing = true;
  // setText moves the cursor to the end and drops the undo history, so the title is set only when
  // it really differs.
  if (m_title->text().toStdString() != m_cfg.get_wnd_title()) m_title->setText(qs(m_cfg.get_wnd_title()));
  m_width->set_pos(float(m_cfg.width));
  m_height->set_pos(float(m_cfg.height));
  // The two radios share a parent and so exclude each other. Unchecking the checked one has no
  // effect by itself; it is checking its partner that switches the pair, which is why both are
  // set.
  m_full->setChecked(m_cfg.full_screen != 0);
  m_fixed->setChecked(m_cfg.full_screen == 0);
  m_width->setEnabled(m_cfg.full_screen == 0);
  m_height->setEnabled(m_cfg.full_screen == 0);
  // A zero id means the current view. An id that finds no camera, because the object is gone, is
  // of another kind or there is no world, shows "Error!" but stays in the copy until the user
  // chooses again.
  std::string cam = "当前视图";
  if (!m_cfg.init_cam.is_zero()) {
    auto* obj = m_world ? dynamic_cast<ICamObj*>(m_world->find_obj_from_id(m_cfg.init_cam, -1)) : nullptr;
    cam = obj ? obj->get_name() : "Error!";
  }
  m_cam->setText(platform::ui::plain_caption(qs(cam)));
  CEventBtn::update_btn_ui(m_world, m_event_btn, m_cfg.get_startup_event());
  m_refreshing = false;
}

void CDlgRunCfg::OnSelInitCam() {
  register_popup_menus();
  QMenu* raw = nullptr;
  if (menufun::load_sub_menu(nullptr, IDR_POPUP_MENUS, POPUP_SEL_CAM, nullptr, {}, this, raw)) {
    // The loaded menu belongs to this function from here on and is deleted at the end of the
    // block, whether or not something was chosen.
    std::unique_ptr<QMenu> menu(raw);
    menufun::fill_cam_list_menu(m_world, menu.get(), ID_SEL_CAM_FIRST, 0);
    const int cmd = menufun::pop_menu(menu.get(), m_cam, 1);
    // Cameras are numbered from ID_SEL_CAM_FIRST, so the command ID_SEL_CAM_FIRST + 2 looks up
    // index 2. The call that fills the menu and the lookup must keep the same base and the same
    // last argument, or the index would name another camera. Any other command leaves the camera
    // as it was.
    if (cmd == ID_SEL_CAM_CUR_VIEW) {
      m_cfg.init_cam = CGuid();
    } else if (cmd >= ID_SEL_CAM_FIRST && m_world) {
      if (ICamObj* c = CCamScene::find_cam_from_index(m_world->cam_scene.cams, cmd - ID_SEL_CAM_FIRST, 0))
        m_cfg.init_cam = c->get_id();
    }
  }
  Refresh();
  // The button is checkable, so the click that opened the menu left it pressed; it is released
  // whatever the outcome.
  m_cam->SetCheck(0);
}

// The copy's event is replaced only when the chooser reports a choice. The views and the page are
// refreshed in either case.
void CDlgRunCfg::OnSelStartupEvent() {
  CMyComPtr<IBaseEvent> chosen;
  if (CEventBtn::on_sel_event_btn_clicked(m_world, m_event_btn, m_cfg.get_startup_event(), chosen))
    m_cfg.set_startup_event(chosen);
  if (m_world) m_world->update_all_views();
  Refresh();
}

// Clears the event in the copy only; the world keeps its own until on_parent_ok.
void CDlgRunCfg::OnClearStartupEvent() {
  m_cfg.set_startup_event(nullptr);
  if (m_world) m_world->update_all_views();
  Refresh();
}

// The check comes before the assignment, so a refused configuration leaves the world untouched.
// The comparison keeps an OK without edits from marking the scene as modified.
int CDlgRunCfg::on_parent_ok() {
  if (!m_world) return 1;
  if (!m_world->check_run_cfg(m_cfg, 1)) return 0;
  if (!same_run_cfg(m_cfg, m_world->run_cfg)) {
    m_world->run_cfg = m_cfg;
    m_world->set_modified();
  }
  return 1;
}

// window() is the page itself when it stands alone; the keys then go to the base class. The calls
// to the host are queued so that this handler has returned before the dialog begins to close.
void CDlgRunCfg::keyPressEvent(QKeyEvent* e) {
  QWidget* host = window();
  if (host != this && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    e->accept();
    QMetaObject::invokeMethod(host, "accept", Qt::QueuedConnection);
    return;
  }
  if (host != this && e->key() == Qt::Key_Escape) {
    e->accept();
    QMetaObject::invokeMethod(host, "reject", Qt::QueuedConnection);
    return;
  }
  CChildDlg::keyPressEvent(e);
}
