#include "outside/lfcom/dlgrun.h"

#include <QApplication>

#include <algorithm>
#include <vector>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "outside/lf3d/movectrl.h"
#include "outside/lf3d/runtime.h"
#include "outside/lf3d/vport.h"
#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"

// ---------------------------------------------------------------- keys

int CRunInputProcessor::on_key_down(int vk) {
  const int dir = walk_dir_of_key(vk);
  if (dir < 0 || !m_world) return 0;
  // A held key repeats its press; the walk controller counts presses.
  if (m_held.insert(vk).second) CMoveCtrl::process_key_down(m_world, dir);
  return 1;
}

int CRunInputProcessor::on_key_up(int vk) {
  const int dir = walk_dir_of_key(vk);
  if (dir < 0) return 0;
  if (m_held.erase(vk) && m_world) CMoveCtrl::process_key_up(m_world, dir);
  return 1;
}

void CRunInputProcessor::release_all() {
  m_held.clear();
  if (m_world) CMoveCtrl::release_all(m_world);
}

// ---------------------------------------------------------------- window

CRunWnd::CRunWnd(CBaseWorld* world, QWidget* parent) : QDialog(parent), m_world(world) {
  setObjectName(QStringLiteral("run_preview"));
  setModal(true);
  const CRunCfg& cfg = world->run_cfg;
  setWindowTitle(platform::ui::plain_title(QString::fromStdString(cfg.get_wnd_title())));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new CViewWnd(world, this);
  m_view->setObjectName(QStringLiteral("run_view"));
  m_view->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(m_view);
  resize(cfg.width, cfg.height);

  // The view's own camera starts as the active view's looks (the run puts
  // it where the initial camera is, when the configuration names one);
  // walking moves this copy, never a camera of the scene.
  m_vport = new CVport(world, 0, CAMPOS_PERSPECTIVE);
  // It draws with the world's device, as the layout's views do: without it
  // the view has nothing to draw with and its window shows whatever lay
  // under it.
  m_vport->init_3d_envment(world->get_device(), 1);
  // The scene as the player shows it: no editing aids.
  m_vport->set_editing_aids(0);
  if (ICamObj* from = world->get_active_view() ? world->get_active_view()->get_def_cam_obj().get() : nullptr) {
    ICamObj* own = m_vport->get_own_cam_obj();
    own->cam = from->cam;
    own->speed = from->speed;
    own->auto_speed = from->auto_speed;
  }
  m_view->set_view(m_vport);
  m_vport->set_wnd(m_view);
  m_proc = new CRunInputProcessor(world, this);
  qApp->installEventFilter(this);
}

CRunWnd::~CRunWnd() {
  qApp->removeEventFilter(this);
  m_proc->release_all();
  if (m_world->get_input_processor() == m_proc) m_world->set_input_processor(nullptr);
  m_world->shown_views.erase(std::remove(m_world->shown_views.begin(), m_world->shown_views.end(), m_vport),
                             m_world->shown_views.end());
  m_view->set_view(nullptr);
  m_vport->set_wnd(nullptr);
  delete m_view;
  m_view = nullptr;
  delete m_vport;
  delete m_proc;
}

void CRunWnd::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window of its own: it comes to the front with the keyboard, whatever
  // window had it before.
  raise();
  activateWindow();
  m_view->setFocus(Qt::ActiveWindowFocusReason);
}

bool CRunWnd::eventFilter(QObject* obj, QEvent* e) {
  const QEvent::Type t = e->type();
  if (t == QEvent::FocusOut && obj == m_view) m_proc->release_all();
  if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && obj == QApplication::focusWidget() && obj->isWidgetType() &&
      static_cast<QWidget*>(obj)->window() == this) {
    if (remaped_pretranslate_msg(m_world, e)) return true;
  }
  return QDialog::eventFilter(obj, e);
}

// ---------------------------------------------------------------- run

int CDlgRun::run_me() {
  CBaseWorld* w = m_par.src_world;
  if (!w) return 0;
  const std::vector<CVport*> shown = w->shown_views;
  CVport* active = w->get_active_view();
  const int state = w->get_world_state();
  IInputProcessor* proc = w->get_input_processor();
  {
    // A window of its own: the editor's frame is minimised meanwhile.
    CRunWnd wnd(w, nullptr);
    w->shown_views = {wnd.GetVport()};
    w->set_active_view(wnd.GetVport());
    w->set_world_state(WS_RUN);
    w->set_input_processor(wnd.GetProcessor());
    // The run of the scene, as the player runs it: its own mouse tool, the
    // initial camera and the start-up event.
    CRunTime run(w, wnd.GetVport());
    w->create_proper_mt_from_active_view();
    run.start();
    if (w->run_cfg.full_screen) wnd.setWindowState(wnd.windowState() | Qt::WindowFullScreen);
    wnd.exec();
    // Nothing of the world may point at the preview's view once it is gone.
    wnd.GetProcessor()->release_all();
    w->clear_mt();
    w->shown_views = shown;
    w->set_active_view(active);
    w->set_world_state(state);
    w->set_input_processor(proc);
  }
  return 1;
}
