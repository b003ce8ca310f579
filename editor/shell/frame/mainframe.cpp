#include "editor/shell/frame/mainframe.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "core/appinfo/appinfo.h"
#include "core/log/busywork.h"
#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/creator.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/flickbtn.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/debugdlg.h"
#include "editor/shell/dialogs/hardaadlg.h"
#include "editor/shell/dialogs/tapelib.h"
#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/copyreport.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/frame/splitwnd.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/frame/viewswatch.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/filecmd/framecmd.h"
#include "editor/shell/logbar/logbar.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/inputproc.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/inputproc.h"
#include "outside/lfui/iconfun.h"
#include "platform/process/process.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/rwnd/mousetool.h"

CMainFrame::CMainFrame()
    : m_file_host(std::make_unique<CFrameFileHost>(this)),
      m_file_cmds(std::make_unique<CFileCommands>(m_file_host.get())) {
  g_mainframe = this;
  setObjectName(QStringLiteral("main_frame"));
  setAttribute(Qt::WA_DeleteOnClose);
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
    if (st != Qt::ApplicationActive) ReleaseWalkKeys();
    OnActivateApp(st == Qt::ApplicationActive);
  });
}

CMainFrame::~CMainFrame() {
  qApp->removeEventFilter(this);
  // The panel pages were made for this frame; they go with it.
  DestroyPanelPages();
  // The log dialog's sinks must not stay in a core that outlives them.
  if (m_log_bar && m_log_bar->GetDlg()) {
    m_log_bar->GetDlg()->GetLog().DetachAppLog();
    m_log_bar->GetDlg()->GetStatus().DetachAppStatus();
  }
  if (g_mainframe == this) g_mainframe = nullptr;
}

bool CMainFrame::LoadFrame() {
  register_main_menu();
  register_popup_menus();
  install_tool_menu_loader();
  setWindowTitle(QString::fromUtf8(kEditorTitleWord));
  if (!OnCreate()) return false;
  setMenuBar(build_main_menu_bar(this, false));
  HookMenus(menuBar());
  register_commands();
  register_world_commands();
  install_accelerators();
  return true;
}

bool CMainFrame::OnCreate() {
  m_icon = iconfun::load_icon(&theApp, 128);
  setWindowIcon(m_icon);

  // Status bar: message pane and the three lock indicators, then the icon,
  // log button and blank panes.
  m_status_bar = new CExtStatusControlBar(this);
  m_status_bar->setObjectName(QStringLiteral("status_bar"));
  if (!m_status_bar->SetIndicators({ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL})) return false;
  setStatusBar(m_status_bar);
  m_status_bar->AddIndicator(0, ID_STATUS_ICON_PANE, 64);
  m_status_bar->AddIndicator(2, ID_LOG_BUTTON_PANE, 20);
  m_status_bar->AddIndicator(3, ID_BLANK_PANE, 300);

  // The pane controls are children of the status bar.
  m_status_icon = platform::ui::plain_label(m_status_bar);
  m_status_icon->setObjectName(QStringLiteral("status_icon"));
  m_status_icon->setAlignment(Qt::AlignCenter);
  m_status_icon->setPixmap(iconfun::load_icon(&theApp, 260).pixmap(16, 16));
  m_status_bar->AddPaneControl(m_status_icon, ID_STATUS_ICON_PANE);

  m_progress = new CTextProgressCtrl(m_status_bar);
  m_progress->setObjectName(QStringLiteral("progress"));
  m_progress->hide();
  if (!m_status_bar->AddPaneControl(m_progress, ID_SEPARATOR)) return false;

  m_log_button = new CFlickBtn(m_status_bar);
  m_log_button->setObjectName(QStringLiteral("log_button"));
  m_log_button->setCheckable(true);
  m_log_button->setFlat(true);
  m_log_button->init_with_icon(261, 1);
  m_log_button->SetTooltipText("Show/Hide Logs", 1);
  m_log_button->SetFlashParams(261, 381, 200, 9);
  m_status_bar->AddPaneControl(m_log_button, ID_LOG_BUTTON_PANE);
  connect(m_log_button, &QAbstractButton::clicked, this, [this]() {
    // The click already flipped the check; the toggle flips it again.
    m_log_button->SetCheck(m_log_button->GetCheck() ? 0 : 1, 1);
    OnCommand(ID_LOG_BUTTON);
  });

  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

  m_log_bar = new CLogBar(this);
  if (!m_log_bar->Create("Logbar", this, QSize(104, 104), false, ID_LOG_BAR)) return false;
  m_log_bar->setAllowedAreas(Qt::AllDockWidgetAreas);
  addDockWidget(Qt::BottomDockWidgetArea, m_log_bar);
  resizeDocks({m_log_bar}, {104}, Qt::Vertical);
  m_log_bar->hide();
  // The panel pages below open the libraries: copies of them that cannot be
  // made are said from here on, for as long as the frame lives.
  new CCopyFailureReport(this, m_log_bar->GetDlg() ? &m_log_bar->GetDlg()->GetLog() : nullptr);

  m_toolbar_host = new CDialogBarExt(this);
  if (!m_toolbar_host->Create(this, ID_TOOLBAR_HOST)) return false;

  m_mt_bar = new CMtBar(this);
  if (!m_mt_bar->Create(this, 371, 0, ID_MT_BAR)) return false;

  m_main_bar = new CMainBar(this);
  // 262 pixels wide at the usual font; a larger desktop font widens the
  // panel with its texts (149 dialog units are those 262 pixels there).
  const int bar_width = std::max(262, platform::ui::dlu_x(149));
  if (!m_main_bar->Create("MainBar", this, QSize(bar_width, 600), ID_MAIN_BAR)) return false;
  m_main_bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, m_main_bar);
  resizeDocks({m_main_bar}, {bar_width}, Qt::Horizontal);

  CreatePanelPages(this);
  m_main_bar->GetCreator()->FillModes();
  SetUpperPagesParent(m_main_bar->GetCreator());
  SetLowerPagesParent(m_main_bar->GetProp());
  m_main_bar->CreateFuncStrip();

  m_view_area = new QWidget(this);
  m_view_area->setObjectName(QStringLiteral("view_area"));
  auto* layout = new QVBoxLayout(m_view_area);
  layout->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(m_view_area);
  CreateSplitViews(0);
  return true;
}

QMenuBar* CMainFrame::BuildMainMenu() {
  QMenuBar* bar = build_main_menu_bar(this, true);
  HookMenus(bar);
  return bar;
}

void CMainFrame::HookMenus(QMenuBar* bar) {
  if (!bar) return;
  for (QMenu* m : bar->findChildren<QMenu*>()) {
    HookPopup(m);
    HookCameraMenu(m);
  }
  // Commands of every pop-up of the bar arrive here once; the entries of
  // the camera lists are their lists'.
  connect(bar, &QMenuBar::triggered, this, [this](QAction* a) {
    if (menufun::get_cam_entry(a, nullptr, nullptr)) return;
    const int id = menufun::get_command(a);
    if (id > 0 && !a->menu()) OnCommand(id);
  });
}

void CMainFrame::HookPopup(QMenu* menu) {
  if (!menu) return;
  connect(menu, &QMenu::aboutToShow, this, [this, menu]() { UpdateMenuItems(menu); });
}

QMenu* CMainFrame::GetMainMenuPopup(int index) const {
  QMenuBar* bar = menuBar();
  if (!bar) return nullptr;
  const auto actions = bar->actions();
  if (index < 0 || index >= actions.size()) return nullptr;
  return actions[index]->menu();
}

// ---------------------------------------------------------------- world

void CMainFrame::SetWorld(CWorld* world) {
  for (CChildView* v : GetViews())
    if (v) v->m_world = world;
  if (m_main_bar) m_main_bar->SetWorld(world);
  InitPagesOnce(world);
  if (m_log_bar && m_log_bar->GetDlg()) {
    m_log_bar->GetDlg()->GetStatus().AttachAppStatus(world);
    m_log_bar->GetDlg()->GetLog().AttachAppLog(world);
  }
}

std::vector<CChildView*> CMainFrame::GetViews() const {
  if (m_view) return {m_view};
  if (m_split) return m_split->GetPanes();
  return {};
}

// ---------------------------------------------------------------- views

void CMainFrame::CreateSplitViews(int layout) {
  if (!m_view_area) return;
  if (layout == 0) {
    m_view = new CChildView(m_view_area);
    m_view->setObjectName(QStringLiteral("view_%1").arg(AFX_IDW_PANE_FIRST));
    m_view->m_split = 0;
    m_view->m_world = g_world;
    m_view_area->layout()->addWidget(m_view);
    m_view->show();
  } else {
    m_split = new CMySplitWnd(m_view_area);
    m_split->setObjectName(QStringLiteral("split_%1").arg(AFX_IDW_PANE_FIRST));
    const QSize area = m_view_area->size();
    m_split->CreateStatic(area.width() / 2, area.height() / 2);
    for (CChildView* pane : m_split->GetPanes()) {
      pane->m_split = 1;
      pane->m_world = g_world;
    }
    m_view_area->layout()->addWidget(m_split);
    m_split->show();
  }
}

void CMainFrame::SetViewLayout(int split) {
  CWorld* w = g_world;
  auto unbind_shown = [w]() {
    if (!w) return;
    for (CVport* vp : w->shown_views)
      if (vp) vp->set_wnd(nullptr);
    w->shown_views.clear();
  };
  if (split) {
    if (m_split) return;
    unbind_shown();
    if (m_view) {
      // The layout may change from inside a key or mouse handler of the
      // view going away (Alt+W typed into it): it goes once that returns.
      m_view->set_view(nullptr);
      m_view->hide();
      m_view->deleteLater();
      m_view = nullptr;
    }
    CreateSplitViews(1);
    if (!w) return;
    const auto panes = m_split->GetPanes();
    for (int i = 0; i < static_cast<int>(panes.size()) && i < CLayout::kViews; ++i) {
      CVport* vp = w->layout.get(i);
      panes[static_cast<std::size_t>(i)]->set_view(vp);
      vp->set_wnd(panes[static_cast<std::size_t>(i)]);
      w->shown_views.push_back(vp);
    }
  } else {
    if (m_view) return;
    unbind_shown();
    if (m_split) {
      for (CChildView* pane : m_split->GetPanes()) pane->set_view(nullptr);
      m_split->hide();
      m_split->deleteLater();
      m_split = nullptr;
    }
    CreateSplitViews(0);
    if (!w) return;
    CVport* vp = w->get_active_view();
    if (!vp) return;
    m_view->set_view(vp);
    vp->set_wnd(m_view);
    w->shown_views.push_back(vp);
  }
}

void CMainFrame::OnSplitView() {
  SetViewLayout(m_view ? 1 : 0);
  if (!g_world) return;
  g_world->update_all_views();
  g_world->update_ui(1);
}

// ---------------------------------------------------------------- title, save

std::string CMainFrame::MakeTitle(const std::string& project_file) { return CFileCommands::make_title(project_file); }

void CMainFrame::UpdateTitle(int flags) { m_file_cmds->UpdateTitle(flags); }

void CMainFrame::ShowGroupEditor(int show) {
  if (!m_group_editor) {
    if (!show) return;
    m_group_editor = new CDlgGroupEditor(this);
    m_group_editor->set_world(g_world);
    m_group_editor->move(geometry().center() - m_group_editor->rect().center());
  }
  m_group_editor->setVisible(show != 0);
  if (show) {
    m_group_editor->raise();
    m_group_editor->activateWindow();
  }
}

int CMainFrame::AskSaveProject() { return m_file_cmds->AskSaveProject(); }

void CMainFrame::OnFileNew() { m_file_cmds->OnFileNew(); }

void CMainFrame::OnFileOpen() { m_file_cmds->OnFileOpen(); }

int CMainFrame::OnFileSave() { return m_file_cmds->OnFileSave(); }

int CMainFrame::OnFileSaveAs() { return m_file_cmds->OnFileSaveAs(); }

int CMainFrame::SafeSaveProject(const std::string& target, CSaveOpt* opt) {
  return m_file_cmds->SafeSaveProject(target, opt);
}

int CMainFrame::SaveCopy(int selected_only) { return m_file_cmds->SaveCopy(selected_only); }

void CMainFrame::OnImportObjects() { m_file_cmds->OnImportObjects(); }

void CMainFrame::OnExportSelected() { SaveCopy(1); }

void CMainFrame::OnToggleLogBar() {
  if (!m_log_button || !m_log_bar) return;
  const int now = m_log_button->GetCheck() ? 0 : 1;
  m_log_button->SetCheck(now, 1);
  m_log_bar->setVisible(now != 0);
}

// ---------------------------------------------------------------- commands

void CMainFrame::on(int id, Handler h, Updater u) {
  m_commands[id] = {std::move(h), std::move(u)};
  // A command that gets its handler later gets its keys too.
  auto range = m_shortcuts.equal_range(id);
  for (auto it = range.first; it != range.second; ++it) it->second->setEnabled(true);
}

void CMainFrame::register_commands() {
  on(ID_APP_EXIT, [this]() { close(); });
  on(ID_APP_ABOUT, []() {
    if (CLFApp* app = AfxGetApp()) app->OnAppAbout();
  });
  on(ID_FILE_NEW, [this]() { OnFileNew(); });
  on(ID_FILE_CLOSE, [this]() { m_file_cmds->OnFileClose(); });
  on(ID_FILE_OPEN, [this]() { OnFileOpen(); });
  on(ID_FILE_SAVE, [this]() { OnFileSave(); });
  on(ID_FILE_SAVE_AS, [this]() { OnFileSaveAs(); });
  on(ID_FILE_BACKUP, [this]() { SaveCopy(0); });
  on(ID_EXPORT_SELECTED, [this]() { OnExportSelected(); });
  on(ID_IMPORT_OBJECTS, [this]() { OnImportObjects(); });
  on(ID_ATX_EDITOR, []() { RunAnimTexEditor(""); });
  on(ID_SCENE_DIAGNOSIS, []() { ShowSceneDiagnosis(); });
  on(ID_MAKE_STANDALONE_EXE, [this]() { OnMakeStandaloneExe(this); });
  on(ID_PROJECT_SETUP, [this]() { OnProjectSetup(this); });
  on(ID_BATCH_RENAME, []() { BatchRenameSelection(); });
  on(ID_EXPORT_IMAGE, []() { ShowExportImgDlg(); });
  on(ID_MEASURE_TOOL, []() {
    if (g_world) g_world->StartMeasureTool();
  });
  on(ID_SOUND_LIBRARY, []() { PopSoundLibrary(CGuid(), 0); });
  on(ID_CLONE_SELECTION, []() {
    if (g_world) g_world->CloneSelection();
  }, [](CCmdUI& ui) { ui.Enable(g_world && !g_world->selection.empty()); });
  // The interface designer works in one view: its key, menu item and tool
  // button leave the layout alone there.
  on(ID_SPLIT_VIEW, [this]() { OnSplitView(); },
     [](CCmdUI& ui) { ui.Enable(!g_world || g_world->world_state != WS_UI_EDIT); });
  on(ID_TRANSFORM_MOVE, []() { if (g_world) g_world->SetTransformTool(CMtTransfMesh::MODE_MOVE); });
  on(ID_TRANSFORM_ROTATE, []() { if (g_world) g_world->SetTransformTool(CMtTransfMesh::MODE_ROTATE); });
  on(ID_TRANSFORM_SCALE, []() { if (g_world) g_world->SetTransformTool(CMtTransfMesh::MODE_SCALE); });
  on(ID_TRANSFORM_MIRROR, []() { if (g_world) g_world->SetTransformTool(CMtTransfMesh::MODE_MIRROR); });
  on(ID_IMAGE_BROWSER, []() { PopImageBrowser(0, nullptr); });
  on(ID_TEXTURE_MANAGER, [this]() { CDlgTexFileMan(this).exec(); });
  on(ID_MATLIB, []() { ToggleMatLibPanel(); },
     [](CCmdUI& ui) { ui.SetCheck(g_matlib_panel && g_matlib_panel->isVisible()); });
  on(ID_VIEW_LOGBAR, [this]() { OnToggleLogBar(); },
     [this](CCmdUI& ui) { ui.SetCheck(m_log_bar && !m_log_bar->isHidden()); });
  on(ID_LOG_BUTTON, [this]() { OnToggleLogBar(); });
  on(ID_VIEW_TOOLBAR, [this]() { m_toolbar_host->setVisible(m_toolbar_host->isHidden()); },
     [this](CCmdUI& ui) { ui.SetCheck(!m_toolbar_host->isHidden()); });
  on(ID_VIEW_STATUS_BAR, [this]() { m_status_bar->setVisible(m_status_bar->isHidden()); },
     [this](CCmdUI& ui) { ui.SetCheck(!m_status_bar->isHidden()); });
  on(ID_VIEW_MAINBAR, [this]() { m_main_bar->setVisible(m_main_bar->isHidden()); },
     [this](CCmdUI& ui) { ui.SetCheck(!m_main_bar->isHidden()); });
  on(ID_DEBUG_WINDOW, [this]() {
    if (!m_debug_info) m_debug_info = new CDlgDebugInfo(this);
    m_debug_info->show();
  });
  // The anti-aliasing command stays disabled.
  on(ID_HARD_AA, []() { CDlgHardAA().exec(); }, [](CCmdUI& ui) { ui.Enable(false); });
  on(ID_INSTALL_MAX_PLUGIN, []() { OnInstallMaxPlugin(); });
}

void CMainFrame::install_accelerators() {
  for (const auto& [seq, id] : main_accelerators()) {
    auto* sc = new QShortcut(seq, this);
    sc->setContext(Qt::WindowShortcut);
    // A key whose command has no handler stays with the widget that has the focus.
    sc->setEnabled(m_commands.count(id) > 0);
    m_shortcuts.emplace(id, sc);
    const int cmd = id;
    const int key = seq.isEmpty() ? 0 : seq[0].key();
    connect(sc, &QShortcut::activated, this, [this, cmd, key]() {
      if (m_popup_key.key != 0 && m_popup_key.key == key) {
        m_popup_key = {};
        return;
      }
      OnCommand(cmd);
    });
  }
}

bool CMainFrame::IsCommandEnabled(int id) {
  if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST)
    return id != ID_FILE_MRU_FIRST || !GetMruPath(ID_FILE_MRU_FIRST).empty();
  auto it = m_commands.find(id);
  if (it == m_commands.end()) return false;
  if (!it->second.second) return true;
  CCmdUI ui;
  ui.id = id;
  it->second.second(ui);
  return ui.enabled;
}

bool CMainFrame::OnCommand(int id) {
  if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) {
    RunUserWork([this, id]() { m_file_cmds->OnOpenRecent(id); });
    return true;
  }
  auto it = m_commands.find(id);
  if (it == m_commands.end() || !IsCommandEnabled(id)) return false;
  // The handler may refresh the frame's commands while it runs.
  const Handler handler = it->second.first;
  RunUserWork(handler);
  return true;
}

void CMainFrame::RunUserWork(const std::function<void()>& work) {
  // A command over a large scene may hold the window for a while.
  CBusyWork busy;
  work();
  // A work that closed the editor leaves nothing to show.
  if (!g_world || !isVisible()) return;
  // The work is over once the window shows it: what it queued for the
  // window (the editor's refresh after a new selection, the paints of the
  // lists and pages, the views' drawing) is done now, under its cursor,
  // and the views it brought onto the screen are drawn there. The user's
  // input waits for its end, as it waited for the work.
  CBusyWork::WaitsAreWork waiting;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  WaitForViewsDrawn(kViewsDrawnLimitMs);
  // The input held back meanwhile (the rest of a drag, its release) waits
  // in the toolkit for the event loop to look at the window system again,
  // which it does only once woken: woken now, it comes at once, not with
  // whatever the user does next.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void RunAsUserWork(const std::function<void()>& work) {
  if (g_mainframe)
    g_mainframe->RunUserWork(work);
  else
    work();
}

void CMainFrame::UpdateMenuItems(QMenu* menu) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (a->menu() || a->isSeparator() || menufun::get_cam_entry(a, nullptr, nullptr)) continue;
    const int id = menufun::get_command(a);
    if (id <= 0) continue;
    a->setEnabled(IsCommandEnabled(id));
    auto it = m_commands.find(id);
    if (it != m_commands.end() && it->second.second) {
      CCmdUI ui;
      ui.id = id;
      it->second.second(ui);
      a->setCheckable(ui.checked >= 0);
      if (ui.checked >= 0) a->setChecked(ui.checked == 1);
    }
  }
}

// ---------------------------------------------------------------- keys

bool CMainFrame::eventFilter(QObject* obj, QEvent* e) {
  const QEvent::Type t = e->type();
  // A view losing the focus (to a widget, a pop-up, a dialog or another
  // application) never sees the releases of the keys held in it.
  if (t == QEvent::FocusOut && obj->isWidgetType() && is_3d_view_widget(static_cast<QWidget*>(obj))) ReleaseWalkKeys();
  // A modal dialog blocks the frame as it shows, before the window system
  // moves the focus.
  if (t == QEvent::WindowBlocked && obj == this) ReleaseWalkKeys();
  // A key typed while a pop-up is open (a drop list, a menu) is the
  // pop-up's alone. Asked whether the key is a shortcut, a drop list
  // closes itself on Esc (and takes Return), and the frame's accelerator
  // of that key would then run as well: it is told to stand back for that
  // key (its asking reaches here for each object it passes, the pop-up
  // gone for the later ones).
  if (t == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(e);
    if (QApplication::activePopupWidget())
      m_popup_key = {ke->key(), ke->timestamp()};
    else if (ke->timestamp() != m_popup_key.time)
      m_popup_key = {};
  }
  if ((t == QEvent::ShortcutOverride || t == QEvent::KeyPress || t == QEvent::KeyRelease) && g_world &&
      obj == QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget())) {
    auto* ke = static_cast<QKeyEvent*>(e);
    if (t == QEvent::ShortcutOverride) {
      // The shortcut check comes before the key press: the keyboard
      // processor answers here, so that a key it uses never reaches an
      // accelerator.
      QKeyEvent press(QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(), ke->count());
      m_swallow_key = 0;
      if (remaped_pretranslate_msg(g_world, &press)) {
        m_swallow_key = ke->key();
        e->accept();
        return true;
      }
      m_swallow_key = -ke->key();  // asked already: the press goes on as it is
      return false;
    }
    if (t == QEvent::KeyPress) {
      const int asked = m_swallow_key;
      m_swallow_key = 0;
      if (asked == ke->key()) return true;
      if (asked == -ke->key()) return false;
      if (remaped_pretranslate_msg(g_world, e)) return true;
      return false;
    }
    if (remaped_pretranslate_msg(g_world, e)) return true;
  }
  return QMainWindow::eventFilter(obj, e);
}

void CMainFrame::ReleaseWalkKeys() {
  if (g_world && g_world->GetInputProcessor()) g_world->GetInputProcessor()->release_all();
}

// ---------------------------------------------------------------- close

void CMainFrame::closeEvent(QCloseEvent* e) { OnClose(e); }

void CMainFrame::CloseDown() {
  // Its items hold groups of the scene: it goes before the scene is emptied.
  delete m_group_editor;
  m_group_editor = nullptr;
  if (CWorld* w = g_world) {
    w->new_project();
    DestroyPanelPages();
    if (m_main_bar && m_main_bar->GetCreator()) m_main_bar->GetCreator()->ClearModes();
    // Nothing of the frame may reach the world once it is gone: the log and
    // status sinks leave its core, the views and bars forget it.
    if (m_log_bar && m_log_bar->GetDlg()) {
      m_log_bar->GetDlg()->GetLog().DetachAppLog();
      m_log_bar->GetDlg()->GetStatus().DetachAppStatus();
    }
    for (CChildView* v : GetViews()) {
      v->m_world = nullptr;
      v->set_view(nullptr);
    }
    if (m_main_bar) m_main_bar->SetWorld(nullptr);
    delete w;
    g_world = nullptr;
  } else {
    DestroyPanelPages();
    if (m_main_bar && m_main_bar->GetCreator()) m_main_bar->GetCreator()->ClearModes();
  }
  DestroyMatLibPanel();
  delete m_view;
  m_view = nullptr;
  delete m_split;
  m_split = nullptr;
}

void CMainFrame::OnClose(QCloseEvent* e) {
  if (m_closing) {
    e->ignore();
    return;
  }
  m_closing = true;
  const int go_on = AskSaveProject();
  m_closing = false;
  if (!go_on) {
    e->ignore();
    return;
  }
  CloseDown();
  QMainWindow::closeEvent(e);
  e->accept();
}
