#include "platform/ui/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSize>
#include <QStyle>
#include <QStyleOption>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <mutex>

#include "platform/ui/longnames.h"
#include "platform/ui/translation.h"
#include "platform/ui/wheelrule.h"

namespace platform::ui {
namespace {

std::mutex g_handler_mutex;
MessageBoxHandler g_box_handler;
std::atomic<std::uint64_t> g_boxes_shown{0};
FileDialogHandler g_file_handler;

QMessageBox::StandardButtons qt_buttons(Buttons b) {
  switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

Answer from_qt(int button, Buttons buttons) {
  switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: break;
  }
  // Closed with the window button: the cancelling answer when there is one.
  switch (buttons) {
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel: return Answer::Cancel;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::Ok: break;
  }
  return Answer::Ok;
}

// A box without a title of its own carries the program's name, so that all
// boxes of one program read alike whichever layer shows them.
QString box_title(const std::string& caption) {
  if (!caption.empty()) return QString::fromStdString(caption);
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Lumenfield") : name;
}

Answer default_box(const MessageBoxRequest& r) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box;
    box.setWindowTitle(box_title(r.caption));
    // Messages carry names of files and of the user's things: never markup.
    box.setTextFormat(Qt::PlainText);
    // A path the box names can be taken from it (to open a page by hand).
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (r.parent) box.setParent(r.parent, box.windowFlags());
    // The toolkit breaks a box's lines at spaces only: a path without them
    // would run past the box's edge, its middle hidden. Lines are broken
    // to half the screen's width, anywhere in a word too long for one.
    const QScreen* screen = r.parent ? r.parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() / 2 : 600;
    box.setText(wrap_text(QString::fromStdString(r.text), box.font(), room));
    box.setStandardButtons(qt_buttons(r.buttons));
    switch (r.icon) {
      case Icon::None: break;
      case Icon::Information: box.setIcon(QMessageBox::Information); break;
      case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
      case Icon::Error: box.setIcon(QMessageBox::Critical); break;
      case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    return from_qt(box.exec(), r.buttons);
  }
  std::fprintf(stderr, "%s%s%s\n", r.caption.c_str(), r.caption.empty() ? "" : ": ", r.text.c_str());
  return default_answer(r.buttons);
}

std::vector<std::string> to_strings(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

// The pieces of a pattern list as callers write it: the Windows way, joined
// by ';' ("*.bmp;*.jpg"), or by spaces.
QStringList pattern_pieces(const QString& list) {
  static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
  return list.split(separators, Qt::SkipEmptyParts);
}

// A filter as the toolkit reads it: "name (pattern pattern)". The toolkit
// takes the patterns from the text in the last brackets and splits them at
// spaces only, so a description that carries its own patterns the Windows
// way ("Images (*.bmp;*.jpg)") would have it look for one file named
// "*.bmp;*.jpg" and list nothing. The brackets are written anew from the
// filter's patterns (those of the description when it has none). "*.*"
// means every file there, also names without a dot, which the toolkit's
// "*.*" leaves out: it becomes "*".
QString toolkit_name_filter(const FileDialogFilter& f) {
  QString name = QString::fromStdString(f.description).trimmed();
  QStringList written;
  const qsizetype open = name.lastIndexOf('(');
  if (open >= 0 && name.endsWith(')')) {
    const QStringList pieces = pattern_pieces(name.mid(open + 1, name.size() - open - 2));
    const bool are_patterns =
        !pieces.isEmpty() && std::all_of(pieces.begin(), pieces.end(), [](const QString& p) {
          return p.contains('*') || p.contains('?');
        });
    // Brackets that hold words, not patterns, belong to the name.
    if (are_patterns) {
      written = pieces;
      name = name.left(open).trimmed();
    }
  }
  QStringList given;
  for (const std::string& p : f.patterns) given << pattern_pieces(QString::fromStdString(p));
  if (given.isEmpty()) given = written;
  QStringList patterns;
  for (QString p : given) {
    if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    if (!patterns.contains(p)) patterns << p;
  }
  if (patterns.isEmpty()) return name;
  return (name.isEmpty() ? QString() : name + ' ') + '(' + patterns.join(' ') + ')';
}

FileDialogResult default_file_dialog(const FileDialogRequest& r) {
  FileDialogResult result;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return result;
  QStringList filters;
  for (const FileDialogFilter& f : r.filters) filters << toolkit_name_filter(f);
  QFileDialog dlg(r.parent, QString::fromStdString(r.title), QString::fromStdString(r.folder));
  // Names match whatever their letter case: a picture a camera or a Windows
  // machine named "PIC.JPG" is a "*.jpg" too.
  dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (r.filter_index >= 0 && r.filter_index < filters.size()) dlg.selectNameFilter(filters[r.filter_index]);
  }
  switch (r.mode) {
    case FileDialogMode::Open: dlg.setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogMode::OpenMany: dlg.setFileMode(QFileDialog::ExistingFiles); break;
    case FileDialogMode::Save:
      dlg.setFileMode(QFileDialog::AnyFile);
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      // The callers ask their own overwrite question.
      dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
      break;
    case FileDialogMode::Folder:
      dlg.setFileMode(QFileDialog::Directory);
      dlg.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!r.file_name.empty()) dlg.selectFile(QString::fromStdString(r.file_name));
  if (dlg.exec() != QDialog::Accepted) return result;
  result.accepted = true;
  result.paths = to_strings(dlg.selectedFiles());
  result.filter_index = std::max(0, static_cast<int>(filters.indexOf(dlg.selectedNameFilter())));
  return result;
}

}  // namespace

Answer default_answer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
  }
  return Answer::Ok;
}

bool on_ui_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

static Answer run_box(const MessageBoxRequest& r) {
  ++g_boxes_shown;
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> lock(g_handler_mutex);
    h = g_box_handler;
  }
  return h ? h(r) : default_box(r);
}

Answer message_box(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                   QWidget* parent) {
  MessageBoxRequest r{text, caption, buttons, icon, parent};
  if (!on_ui_thread()) {
    // A box must never be shown from a worker thread: hand it to the UI
    // thread and answer the default here.
    r.parent = nullptr;
    post_to_ui([r] { run_box(r); });
    return default_answer(buttons);
  }
  return run_box(r);
}

std::uint64_t boxes_shown() { return g_boxes_shown; }

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handler_mutex);
  MessageBoxHandler old = std::move(g_box_handler);
  g_box_handler = std::move(handler);
  return old;
}

void post(QObject* obj, std::function<void()> fn) {
  if (!obj || !fn) return;
  QMetaObject::invokeMethod(obj, std::move(fn), Qt::QueuedConnection);
}

void post_to_ui(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !fn) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

WaitCursor::WaitCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && on_ui_thread()) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    active_ = true;
  }
}

WaitCursor::~WaitCursor() {
  if (active_) QGuiApplication::restoreOverrideCursor();
}

namespace {
QFont pick_font(const QFont* font) {
  if (font) return *font;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::font();
  return QFont();
}
int base_x(const QFont& f) {
  QFontMetrics m(f);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return (m.horizontalAdvance(sample) / 26 + 1) / 2;
}
int base_y(const QFont& f) { return QFontMetrics(f).height(); }
int mul_div(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b + (a >= 0 ? c / 2 : -c / 2)) / c); }
}  // namespace

int dlu_x(int units, const QFont* font) { return mul_div(units, base_x(pick_font(font)), 4); }
int dlu_y(int units, const QFont* font) { return mul_div(units, base_y(pick_font(font)), 8); }
QSize dlu(int x, int y, const QFont* font) { return QSize(dlu_x(x, font), dlu_y(y, font)); }
QRect dlu_rect(int x, int y, int w, int h, const QFont* font) {
  return QRect(dlu_x(x, font), dlu_y(y, font), dlu_x(w, font), dlu_y(h, font));
}

QSize client_room_on_screen(const QWidget* window, const QWidget* owner) {
  const QWidget* judge = owner ? owner->window() : QApplication::activeWindow();
  const QScreen* screen = judge ? judge->screen() : (window ? window->screen() : QGuiApplication::primaryScreen());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QSize(1 << 20, 1 << 20);
  QSize frame(0, 0);
  if (judge && judge->isVisible() && judge->frameGeometry() != judge->geometry()) {
    frame = judge->frameGeometry().size() - judge->geometry().size();
  } else {
    const QStyle* style = window ? window->style() : QApplication::style();
    const int border = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    frame = QSize(border, border + style->pixelMetric(QStyle::PM_TitleBarHeight));
  }
  return (screen->availableGeometry().size() - frame).expandedTo(QSize(0, 0));
}

namespace {

class ProgramLook : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (pe == PE_PanelLineEdit && frame && (frame->state & State_ReadOnly)) {
      QStyleOptionFrame look(*frame);
      look.palette.setBrush(QPalette::Base, look.palette.brush(QPalette::Window));
      QProxyStyle::drawPrimitive(pe, &look, p, w);
      return;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& contents,
                         const QWidget* w) const override {
    QSize size = QProxyStyle::sizeFromContents(type, opt, contents, w);
    const auto* combo = qobject_cast<const QComboBox*>(w);
    const auto* combo_opt = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (type != CT_ComboBox || !combo || !combo_opt || combo->isEditable() ||
        combo->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon)
      return size;
    // The widest choice as the box draws it once chosen: its icon, its
    // text's advance, and a pixel free on either side of them.
    const QFontMetricsF fm(combo->font());
    int need = 0;
    for (int i = 0; i < combo->count(); ++i) {
      const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
      need = std::max(need, icon + static_cast<int>(std::ceil(fm.horizontalAdvance(combo->itemText(i)))));
    }
    QStyleOptionComboBox at(*combo_opt);
    at.rect = QRect(QPoint(0, 0), size);
    const QRect field = subControlRect(CC_ComboBox, &at, SC_ComboBoxEditField, w);
    size.rwidth() += std::max(0, need + 2 - field.width());
    return size;
  }
};

}  // namespace

void install_program_look() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (dynamic_cast<ProgramLook*>(QApplication::style())) return;
  // The look wraps the style in use, which it takes over.
  QApplication::setStyle(new ProgramLook(QApplication::style()));
  install_tip_wrapping();
}

void set_up_program(const QString& name) {
  QCoreApplication::setApplicationName(name);
  install_qt_translation();
  install_program_look();
  install_wheel_rule();
}

FileDialogResult file_dialog(const FileDialogRequest& request) {
  FileDialogHandler h;
  {
    std::lock_guard<std::mutex> lock(g_handler_mutex);
    h = g_file_handler;
  }
  return h ? h(request) : default_file_dialog(request);
}

FileDialogHandler set_file_dialog_handler(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_handler_mutex);
  FileDialogHandler old = std::move(g_file_handler);
  g_file_handler = std::move(handler);
  return old;
}

}  // namespace platform::ui
