// User-interface services that the rest of the system calls instead of
// talking to the toolkit directly: message boxes with one replaceable
// handler, posting work to the thread that owns an object, a scoped wait
// cursor, dialog-unit conversion and the file dialog seam.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;
class QFont;
class QRect;
class QString;
class QSize;
class QWidget;

namespace platform::ui {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };
// Numbered like the classic dialog answers so stored or compared values keep meaning.
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
  QWidget* parent = nullptr;
};

using MessageBoxHandler = std::function<Answer(const MessageBoxRequest&)>;

// The answer a box gives when nobody can answer it: its first button.
Answer default_answer(Buttons buttons);

// Shows a message box through the installed handler and returns the answer.
// The toolkit's box shows the text as it is (never markup), its lines
// broken to half the screen's width, inside a word where one is longer.
// Called from a thread other than the UI thread, the box is posted to the UI
// thread (shown there later) and the call returns the default answer at once.
Answer message_box(const std::string& text, const std::string& caption = {},
                   Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                   QWidget* parent = nullptr);

// Installs a handler; an empty one puts the default back. Returns the old one.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

// How many boxes have been shown on the UI thread so far, by any handler:
// a caller that reports a failure can tell whether a lower layer has
// already said why in a box of its own, so that one failure gives one box.
std::uint64_t boxes_shown();

// True on the thread that runs the application's event loop (or, with no
// application object, always: there is nothing else to hand work to).
bool on_ui_thread();

// Runs fn on the thread that owns obj, queued behind its pending events.
void post(QObject* obj, std::function<void()> fn);

// Runs fn on the UI thread: queued even when already there,
// so it never runs inside its caller. Does nothing without an application object.
void post_to_ui(std::function<void()> fn);

// Shows the busy cursor for the lifetime of the scope.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool active_ = false;
};

// Dialog units to pixels with the base units of the given font (the
// application font when none): x units are a quarter of the average
// character width, y units an eighth of the character height.
int dlu_x(int units, const QFont* font = nullptr);
int dlu_y(int units, const QFont* font = nullptr);
QSize dlu(int x, int y, const QFont* font = nullptr);
QRect dlu_rect(int x, int y, int w, int h, const QFont* font = nullptr);

// The room a top-level window's inside (its client area) has on the
// screen it opens on: the part of the screen a window may use (without the
// desktop's panels) less the frame the window manager puts around it,
// judged by the owner's window (or the active one) where that has a frame,
// else by the style's title bar and border. A window laid out for the
// usual font opens no larger than this at a larger one.
QSize client_room_on_screen(const QWidget* window, const QWidget* owner = nullptr);

// The program's look, installed once into the application's style (a
// second call changes nothing):
// - text fields that take no typing are drawn on the window's background,
//   so they do not look like fields waiting for input;
// - a drop list asks for the room its widest choice takes as it is drawn
//   (the toolkit measures a choice by its glyphs, which may take less room
//   than the text is drawn in, and leaves out the pixel kept free on
//   either side of it): a list laid out at its own size shows every
//   choice whole at any font;
// - every tool tip wraps within its screen and stands on it
//   (install_tip_wrapping, longnames.h).
void install_program_look();

// What every program of ours with windows sets up once its application
// object exists, so that all of them read and look alike: its name (the
// title of its message boxes that have none of their own), the toolkit's
// own texts in the desktop's language (install_qt_translation), the
// program's look (install_program_look) and the wheel's rule
// (install_wheel_rule, platform/ui/wheelrule.h).
void set_up_program(const QString& name);

// ---- file dialog seam ----
enum class FileDialogMode { Open, OpenMany, Save, Folder };

// A file type the dialog offers. The description may carry its patterns in
// brackets, joined by ';' or spaces ("Images (*.bmp;*.jpg)"); the dialog
// shows them from `patterns` in the toolkit's own form ("Images (*.bmp
// *.jpg)"), with "*.*" as "*" (every file, also names without a dot).
// Names match whatever their letter case.
struct FileDialogFilter {
  std::string description;            // "Scene (*.lfd)"
  std::vector<std::string> patterns;  // {"*.lfd"}; none: those in the description
};

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;
  std::string folder;     // starting folder
  std::string file_name;  // proposed name
  std::vector<FileDialogFilter> filters;
  int filter_index = 0;   // the filter selected at start
  QWidget* parent = nullptr;
};

struct FileDialogResult {
  bool accepted = false;
  std::vector<std::string> paths;  // one for Open, Save and Folder
  int filter_index = 0;            // the filter the user had chosen
};

using FileDialogHandler = std::function<FileDialogResult(const FileDialogRequest&)>;

FileDialogResult file_dialog(const FileDialogRequest& request);
FileDialogHandler set_file_dialog_handler(FileDialogHandler handler);

}  // namespace platform::ui
