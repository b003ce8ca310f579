/*
 * Builds the rollup page and ties its buttons to the exporter. BeginEditParams stores the
 * interfaces and adds the page, a click reaches OnButton with the button itself as the control,
 * and OnButton loads, calls and unloads the exporter in one go. EndEditParams drops the interfaces
 * and the page and asks for an unload as well, since the panel can be closed from inside a running
 * exporter.
 */
#include "maxplug/plugin/lfxutility.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "maxplug/plugin/exporterloader.h"
#include "platform/ui/plaintext.h"

namespace {

// Strings of the plug-in.
constexpr const char kRollupTitle[] = "Parameters";

struct ButtonDef {
  int id;
  int y;
  const char* text;
};
// The visible buttons, top to bottom; 1006 and 1009 are kept hidden.
constexpr ButtonDef kButtons[] = {{1002, 21, "导出..."},
                                  {1001, 37, "快速预览..."},
                                  {1003, 53, "设置"},
                                  {1004, 69, "工具..."},
                                  {1005, 85, "运行LFD编辑器"}};
constexpr int kHiddenButtons[] = {1006, 1009};

// Dialog units of the page's font to pixels.
struct Units {
  // A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the
  // font height. With cx 8 and cy 16 the 108 by 135 page becomes 216 by 270 pixels; adding 0.5
  // before the cast rounds to nearest.
  explicit Units(const QFont& f) {
    QFontMetrics m(f);
    cx = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    cy = m.height();
  }
  int x(int u) const { return static_cast<int>(u * cx / 4 + 0.5); }
  int y(int u) const { return static_cast<int>(u * cy / 8 + 0.5); }
  double cx, cy;
};

QPixmap banner(const QSize& size) {
  QPixmap pm(size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, size.width(), 0);
  g.setColorAt(0, QColor(24, 48, 96));
  g.setColorAt(1, QColor(80, 140, 200));
  p.fillRect(pm.rect(), g);
  p.setPen(Qt::white);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Lumenfield"));
  return pm;
}

// Presses, moves and releases on the page go to the program, which scrolls
// the panel when the user drags it.
class MouseToHost : public QObject {
 public:
  MouseToHost(Interface* ip, QObject* parent) : QObject(parent), ip_(ip) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        if (ip_) ip_->RollupMouseMessage(static_cast<QWidget*>(watched), event);
        break;
      default:
        break;
    }
    // False lets Qt go on delivering the event, so the page still handles what the host was shown.
    return false;
  }

 private:
  Interface* ip_;
};

QWidget* make_page(CLfxUtility* utility, Interface* ip) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("lfxplug_rollup"));
  const Units u(page->font());
  page->setFixedSize(u.x(108), u.y(135));
  auto* picture = platform::ui::plain_label(page);
  picture->setGeometry(u.x(4), u.y(2), u.x(100), u.y(16));
  picture->setPixmap(banner(picture->size()));
  auto add = [&](int id, int y, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), page);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    b->setGeometry(u.x(14), u.y(y), u.x(79), u.y(13));
    // With the page as context object the connection ends when the page is destroyed.
    QObject::connect(b, &QPushButton::clicked, page, [utility, b]() { utility->OnButton(b); });
    return b;
  };
  for (const ButtonDef& d : kButtons) add(d.id, d.y, d.text);
  for (int id : kHiddenButtons) add(id, 101, "")->hide();
  // The filter is a child of the page and is deleted with it.
  page->installEventFilter(new MouseToHost(ip, page));
  return page;
}

}  // namespace

CLfxUtility& lfx_utility() {
  static CLfxUtility utility;
  return utility;
}

void CLfxUtility::BeginEditParams(Interface* ip, IUtil* iu) {
  m_ip = ip;
  m_iu = iu;
  if (ip) m_panel = ip->AddRollupPage(make_page(this, ip), kRollupTitle, 0, ROLLUP_CAT_STANDARD);
}

void CLfxUtility::EndEditParams(Interface* ip, IUtil* /*iu*/) {
  m_ip = nullptr;
  m_iu = nullptr;
  if (ip && m_panel) ip->DeleteRollupPage(m_panel);
  m_panel = nullptr;
  call_exporter(false, nullptr);
}

void CLfxUtility::OnButton(HWND button) {
  // Returning here also skips the unload below, which belongs to the outer click still in
  // progress.
  if (exporter_running()) return;
  call_exporter(true, button, m_ip, m_iu);
  call_exporter(false, nullptr);
}
