/*
 * Shows messages, indicators and embedded controls in a status bar whose height follows its
 * contents. Each pane is an entry of m_panes with its own widget and label; rebuild creates the
 * missing widgets and puts all of them into the bar in list order. The pane with ID_SEPARATOR
 * takes the messages and stacks its label with a control such as a progress bar, one visible at a
 * time. Text passes through status_line on its way in, so that it stays on one line. Set up the
 * panes before adding controls to them.
 */
#include "editor/shell/frame/statusbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedLayout>

#include <algorithm>

#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"

// Joins the lines of a text into one. A line that ends in punctuation is followed by a space,
// another by a dash: "Saved.\nDone" becomes "Saved. Done", and "Failed\nNo access" becomes "Failed
// — No access". Text without line breaks comes back unchanged, outer spaces included.
QString status_line(const QString& text) {
  if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
  static const QString kEnds = QStringLiteral(".!?;:,。！？；：，、");
  QString out;
  for (QString line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
    line = line.trimmed();
    // Breaks at the start or end of the text, and lines of spaces only, leave empty pieces that
    // must not add a joiner.
    if (line.isEmpty()) continue;
    if (!out.isEmpty()) out += kEnds.contains(out.back()) ? QStringLiteral(" ") : QStringLiteral(" — ");
    out += line;
  }
  return out;
}

// ---------------------------------------------------------------- CTextProgressCtrl

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
  // Replaces Qt's default percentage, so the bar shows no text until SetText is called.
  setFormat(QString());
}

void CTextProgressCtrl::SetText(const std::string& text) {
  const QString line = status_line(QString::fromStdString(text));
  // The format is shown as it is: '%' would start a placeholder.
  setFormat(QString(line).replace(QLatin1Char('%'), QLatin1String("%%")));
  // The window title keeps the plain line for GetText, since the format has its '%' doubled and
  // text() may be shortened.
  setWindowTitle(line);
}

std::string CTextProgressCtrl::GetText() const { return windowTitle().toStdString(); }

// Qt asks for this text when it draws the bar, so the shortening follows the current width: 100
// pixels of contents leave 92 for the text.
QString CTextProgressCtrl::text() const {
  // The style keeps a few pixels free at the bar's ends.
  return fontMetrics().elidedText(QProgressBar::text(), Qt::ElideRight, std::max(0, contentsRect().width() - 8));
}

// ---------------------------------------------------------------- CExtStatusControlBar

CExtStatusControlBar::CExtStatusControlBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(true);
  fit_height();
}

namespace {
// The least height of the bar, whatever its font.
constexpr int kLeastHeight = 20;
}  // namespace

// Takes the layout's minimum height but at least 20: 26 stays 26, 14 becomes 20. Setting the
// height only when it differs keeps the layout request that follows from going round again.
void CExtStatusControlBar::fit_height() {
  const int need = std::max(kLeastHeight, layout() ? layout()->minimumSize().height() : 0);
  if (minimumHeight() != need) setMinimumHeight(need);
}

bool CExtStatusControlBar::event(QEvent* event) {
  // The base class goes first, so that fit_height measures the bar after the change has been
  // handled.
  const bool done = QStatusBar::event(event);
  switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ChildAdded:
      fit_height();
      break;
    default:
      break;
  }
  return done;
}

// Replaces all panes. Deleting a pane's widget also deletes the controls that AddPaneControl put
// into it, so pointers to them become invalid. An empty list changes nothing and returns false.
bool CExtStatusControlBar::SetIndicators(const std::vector<int>& ids) {
  if (ids.empty()) return false;
  for (Pane& p : m_panes) delete p.widget;
  m_panes.clear();
  // The stack was deleted together with its pane; rebuild sets it again if the new list has a
  // message pane.
  m_message_stack = nullptr;
  for (int id : ids) m_panes.push_back({id, id == ID_SEPARATOR ? 0 : 40, nullptr, nullptr});
  rebuild();
  return true;
}

// A position outside the list, such as -1, appends the pane. Later panes move up by one index, so
// look indexes up again with CommandToIndex afterwards.
void CExtStatusControlBar::AddIndicator(int position, int id, int width) {
  if (position < 0 || position > static_cast<int>(m_panes.size())) position = static_cast<int>(m_panes.size());
  for (Pane& p : m_panes) {
    if (p.widget) removeWidget(p.widget);
  }
  m_panes.insert(m_panes.begin() + position, Pane{id, width, nullptr, nullptr});
  rebuild();
}

// Existing panes keep their widget, with its text and controls, and are only taken out and added
// again, since the bar orders its items by the order of adding.
void CExtStatusControlBar::rebuild() {
  for (Pane& p : m_panes) {
    if (!p.widget) {
      p.widget = new QWidget(this);
      p.widget->setObjectName(QStringLiteral("pane_%1").arg(p.id));
      if (p.id == ID_SEPARATOR) {
        // A message may quote a path of any length: it never widens the
        // bar (nor the window), and what does not fit is left out in its
        // middle, the whole text in the pane's tool tip (and in the log).
        auto* message = new platform::ui::NameLabel(platform::ui::Elide::Middle, p.widget);
        message->setObjectName(QStringLiteral("status_message"));
        message->setHintChars(8);
        p.label = message;
      } else {
        p.label = platform::ui::plain_label(p.widget);
        p.label->setText(QStringLiteral(" "));
      }
      if (p.id == ID_SEPARATOR) {
        // The label is added first and so has index 0, which ShowMessageControl relies on.
        m_message_stack = new QStackedLayout(p.widget);
        m_message_stack->setContentsMargins(0, 0, 0, 0);
        m_message_stack->addWidget(p.label);
      } else {
        auto* l = new QHBoxLayout(p.widget);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(p.label);
      }
    } else {
      removeWidget(p.widget);
    }
    if (p.width > 0) p.widget->setFixedWidth(p.width);
  }
  // Panes up to the message pane stand at the left, the message pane takes
  // the rest, the others follow at the right.
  bool after_message = false;
  for (Pane& p : m_panes) {
    if (p.id == ID_SEPARATOR) {
      addWidget(p.widget, 1);
      after_message = true;
    } else if (!after_message) {
      addWidget(p.widget, 0);
    } else {
      addPermanentWidget(p.widget, 0);
    }
    // removeWidget hides a widget, so a pane that was added again must be shown explicitly.
    p.widget->show();
  }
  fit_height();
}

// The control becomes a child of the pane and is deleted with it. Returns false for an unknown id
// or a null control.
bool CExtStatusControlBar::AddPaneControl(QWidget* control, int id) {
  const int index = CommandToIndex(id);
  if (index < 0 || !control) return false;
  Pane& p = m_panes[static_cast<std::size_t>(index)];
  // Must be read before setParent, which hides the control.
  const bool visible = !control->isHidden();
  control->setParent(p.widget);
  // A control takes the height of the bar's row, which its texts set: a
  // button's frame or a progress bar's margins do not make the bar higher.
  QSizePolicy policy = control->sizePolicy();
  policy.setVerticalPolicy(QSizePolicy::Ignored);
  control->setSizePolicy(policy);
  if (p.id == ID_SEPARATOR && m_message_stack) {
    m_message_stack->addWidget(control);
    m_message_stack->setCurrentWidget(visible ? control : static_cast<QWidget*>(p.label));
  } else {
    // In an ordinary pane the control takes the label's place; SetPaneText still changes the
    // label, but it stays hidden.
    p.label->hide();
    p.widget->layout()->addWidget(control);
    control->setVisible(visible);
  }
  return true;
}

// Index 1 is the first control added to the message pane. Without one the call does nothing.
void CExtStatusControlBar::ShowMessageControl(bool show) {
  if (!m_message_stack || m_message_stack->count() < 2) return;
  m_message_stack->setCurrentIndex(show ? 1 : 0);
}

int CExtStatusControlBar::CommandToIndex(int id) const {
  for (std::size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].id == id) return static_cast<int>(i);
  return -1;
}

int CExtStatusControlBar::GetPaneId(int index) const {
  if (index < 0 || index >= static_cast<int>(m_panes.size())) return -1;
  return m_panes[static_cast<std::size_t>(index)].id;
}

// An index outside the list is ignored, so the -1 of CommandToIndex can be passed straight in.
void CExtStatusControlBar::SetPaneText(int index, const std::string& text, bool update) {
  if (index < 0 || index >= static_cast<int>(m_panes.size())) return;
  QLabel* l = m_panes[static_cast<std::size_t>(index)].label;
  if (auto* message = qobject_cast<platform::ui::NameLabel*>(l))
    message->setName(status_line(QString::fromStdString(text)));
  else
    l->setText(status_line(QString::fromStdString(text)));
  // repaint draws at once instead of waiting for the event loop, so the text appears even during
  // long work.
  if (update) l->repaint();
}

// Returns the message pane's full text, not the shortened one on screen, though with its line
// breaks already joined.
std::string CExtStatusControlBar::GetPaneText(int index) const {
  if (index < 0 || index >= static_cast<int>(m_panes.size())) return {};
  const QLabel* l = m_panes[static_cast<std::size_t>(index)].label;
  if (const auto* message = qobject_cast<const platform::ui::NameLabel*>(l)) return message->name().toStdString();
  return l->text().toStdString();
}
