// The scene preview: a world-creation record naming the world to run and
// the modal window that runs it. The preview runs the scene as the player
// does: one view of the source world through the run configuration's
// initial camera, in a window of the configuration's title and size, walked
// with the walk keys, with the scene's events carried out by the world's run
// time (outside/lf3d/runtime.h), which keeps its changes apart from the
// scene; Esc or closing the window ends it.
#pragma once

#include <set>
#include <string>

#include <QDialog>

#include "outside/lfcom/inputproc.h"

class CBaseWorld;
class CVport;
class CViewWnd;

// How a preview world is made. The editor fills the fields in this order:
// 0, the source world, 1, 1, "", -1, "", 0. Only the source world is used
// here; the others are kept for callers.
struct CWorldCreatePar {
  CWorldCreatePar() = default;
  CWorldCreatePar(int f0, CBaseWorld* src, int f2, int f3, std::string f4, int f5, std::string f6, int f7)
      : flags(f0), src_world(src), create_dev(f2), create_wnd(f3), data_path(std::move(f4)), start_stage(f5),
        start_event(std::move(f6)), reserved(f7) {}

  int flags = 0;
  CBaseWorld* src_world = nullptr;
  int create_dev = 1;
  int create_wnd = 1;
  std::string data_path;
  int start_stage = -1;
  std::string start_event;
  int reserved = 0;
};

// The preview's keys: the walk keys walk (a held key's first press only),
// everything else is left to the window (Esc ends the preview).
class CRunInputProcessor : public CRInputProcessor {
 public:
  CRunInputProcessor(CBaseWorld* world, QWidget* wnd) : CRInputProcessor(wnd), m_world(world) {}
  int on_key_down(int vk) override;
  int on_key_up(int vk) override;
  // Forgets the held keys and ends every walk.
  void release_all();

 private:
  CBaseWorld* m_world;
  std::set<int> m_held;  // walk keys held down
};

// The preview window. Object name "run_preview".
class CRunWnd : public QDialog {
  Q_OBJECT
 public:
  CRunWnd(CBaseWorld* world, QWidget* parent = nullptr);
  ~CRunWnd() override;

  CViewWnd* GetView() const { return m_view; }
  CVport* GetVport() const { return m_vport; }
  CRunInputProcessor* GetProcessor() const { return m_proc; }

  bool eventFilter(QObject* obj, QEvent* e) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  CBaseWorld* m_world;
  CViewWnd* m_view = nullptr;
  CVport* m_vport = nullptr;
  CRunInputProcessor* m_proc = nullptr;
};

class CDlgRun {
 public:
  explicit CDlgRun(const CWorldCreatePar& par) : m_par(par) {}
  // Runs the preview modally: the source world shows in the preview window
  // in world state 5 with the preview's keyboard processor, the run's mouse
  // tool and a run time. The world's shown and active views, state and
  // processor are what the preview left, and it has no mouse tool; the
  // caller puts its own back. 1 when the preview ran, 0 without a source
  // world.
  int run_me();

 private:
  CWorldCreatePar m_par;
};
