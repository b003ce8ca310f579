// The editor's application object: start-up in its fixed order, the idle
// handling that keeps asking the world for frames while it wants them, and
// the end of the program. One process holds one application object, one
// main frame and one world, reached through the pointers below.
#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "editor/shell/splash/logo.h"
#include "platform/registry/registry.h"

class CDlgLogo;
class CIdleDriver;
class CMainFrame;
class CWorld;
class QWidget;

// Set by the main frame's constructor, cleared when the frame goes.
extern CMainFrame* g_mainframe;
// Set by the world's constructor; cleared when the main frame closes.
extern CWorld* g_world;

// The program's own options. They are written "--lf-<name>=<value>" or
// "--lf-<name>", a form no scene path on the command line takes (a path
// beginning with "-" would be read as a flag anyway); the scene command line
// ignores them like any other flag.
struct CStudioOptions {
  // --lf-screenshot=<file>: once the first frame is drawn, show the four
  // views, draw them, write a PNG picture of the main frame and end (0).
  std::string screenshot;
  // --lf-first-frame: end (0) as soon as the first frame is drawn.
  bool quit_after_first_frame = false;

  // Either option makes a batch run: it shows the user nothing to act on,
  // so it leaves the user's settings (the recent list, the registrations
  // of the outside programs) as they are.
  bool is_batch() const { return !screenshot.empty() || quit_after_first_frame; }

  static CStudioOptions from_args(const std::vector<std::string>& args);
};

class CLFApp {
 public:
  CLFApp();
  ~CLFApp();
  CLFApp(const CLFApp&) = delete;
  CLFApp& operator=(const CLFApp&) = delete;

  // Brings the editor up (args: the command line after the program name);
  // false ends the program.
  bool InitInstance(const std::vector<std::string>& args);
  // One idle pass; true asks for another pass at once.
  bool OnIdle(long count);
  // The class library's part of an idle pass (housekeeping); false: no more.
  bool BaseOnIdle(long count);
  // Destroys the splash window when it is still there, and a main frame
  // still open (without the save question); the exit code.
  int ExitInstance();
  // The about box: the splash window's class, run modally.
  void OnAppAbout();

  QWidget* GetMainWnd() const;
  CDlgLogo* GetSplash() const { return m_splash.data(); }
  CIdleDriver* GetIdleDriver() const { return m_idle.get(); }
  const CStudioOptions& GetOptions() const { return m_options; }

  // The registry key set at start-up and the application name: the profile
  // lives under HKEY_CURRENT_USER\Software\<key>\<name>.
  void SetRegistryKey(const std::string& key) { m_registry_key = key; }
  const std::string& GetRegistryKey() const { return m_registry_key; }
  const std::string& GetAppName() const { return m_app_name; }
  platform::registry::Profile GetProfile() const;

  // Messages of start-up kept until the editor's log is installed: the world
  // (and with it the log) does not exist yet when the outside programs are
  // started.
  void AddStartupNote(int level, const std::string& text);

  // The video-memory probe, started from the installation folder, and the
  // file-association program; neither is waited for.
  static void StartOutsidePrograms(CLFApp& app);
  // Starts them once the event loop runs after the first frame was drawn.
  void StartOutsideProgramsAfterFirstFrame();
  bool OutsideProgramsStarted() const { return m_outside_started; }

  // What the frame and its views are waiting for after start-up when an
  // option asks for the first frame (see CStudioOptions).
  void OnFirstFrameDrawn();
  // Shows the four views, draws them and writes the picture of the frame.
  void TakeScreenshot();
  // The splash window over the main frame, once the first frame is drawn.
  void ShowSplash();
  // The splash while start-up still holds the thread (a large scene named
  // on the command line opens): on the screen before the work goes on.
  void ShowSplashNow();
  // Builds the textures whose loading start-up put off, and redraws.
  void LoadDeferredTextures();

 private:
  void FlushStartupNotes();
  // Waits for the first frame (OnFirstFrame once every view is drawn).
  void WatchFirstFrame();
  // What comes with the first frame (ok: drawn; false: not within the
  // limit): the splash, the pictures put off, the outside programs, and
  // what a batch run waits for.
  void OnFirstFrame(bool ok);

  CLFApp* m_previous = nullptr;
  QPointer<CDlgLogo> m_splash;
  QPointer<QObject> m_watch;  // the wait for the views to be drawn
  std::unique_ptr<CIdleDriver> m_idle;
  CStudioOptions m_options;
  std::string m_registry_key;
  std::string m_app_name = "LFD-Studio";
  struct Note {
    int level;
    std::string text;
  };
  std::vector<Note> m_notes;
  bool m_first_frame_done = false;
  bool m_outside_started = false;
  int m_exit_code = 0;
};

extern CLFApp theApp;
// The application object in use: theApp, or one a test made after it.
CLFApp* AfxGetApp();
