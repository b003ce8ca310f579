#include "editor/panels/object/objprop.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include <algorithm>

#include "editor/panels/camera/camname.h"
#include "editor/panels/pages/pages.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kIconSize = 20;

}  // namespace

CDlgProp::CDlgProp(QWidget* parent)
    : CChildDlg(parent),
      m_name_title(platform::ui::plain_label(QStringLiteral("名称:"), this)),
      m_name(new QLineEdit(this)),
      m_icon(platform::ui::plain_label(this)),
      m_type_title(platform::ui::plain_label(QStringLiteral("类型:"), this)),
      m_label(platform::ui::plain_label(this)),
      m_line(new QFrame(this)),
      m_hint(platform::ui::plain_label(QStringLiteral("( 在视窗中双击可选择物体 )"), this)) {
  setObjectName(QStringLiteral("dlg_prop"));
  m_name->setObjectName(QStringLiteral("ctl_3249"));
  m_icon->setObjectName(QStringLiteral("ctl_3308"));
  m_icon->setAlignment(Qt::AlignCenter);
  m_icon->setFixedSize(kIconSize, kIconSize);
  m_label->setObjectName(QStringLiteral("ctl_3283"));
  m_line->setObjectName(QStringLiteral("ctl_3282"));
  m_line->setFrameShape(QFrame::HLine);
  m_line->setFrameShadow(QFrame::Sunken);
  m_hint->setObjectName(QStringLiteral("ctl_3305"));
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->hide();
  m_name->installEventFilter(this);
}

CDlgProp::~CDlgProp() = default;

void CDlgProp::update_ui(int flags) {
  if (flags & 2) ShowPageForSelection();
  IVisItem* last = m_world ? m_world->selection.get_last(0, 0) : nullptr;
  if (last) {
    m_name->setText(QString::fromStdString(last->get_name()));
    m_name->setEnabled(true);
    PlaceHead();
    // A class without a mode (a group item, say) shows no icon and no label.
    const PanelPage* rec = FindPanelPage(last->get_class_id());
    m_icon->setPixmap(rec ? iconfun::load_icon(rec->icon_id).pixmap(kIconSize, kIconSize) : QPixmap());
    m_label->setText(rec ? QString::fromStdString(rec->label) : QString());
    m_hint->hide();
  } else {
    m_name->clear();
    m_name->setEnabled(false);
    PlaceHead();
    m_icon->setPixmap(QPixmap());
    m_label->clear();
    m_hint->show();
  }
  if (m_shown) m_shown->update_ui(flags);
}

void CDlgProp::ShowPageForSelection() {
  IVisItem* last = m_world ? m_world->selection.get_last(0, 0) : nullptr;
  CChildDlg* page = nullptr;
  if (last)
    if (const PanelPage* rec = FindPanelPage(last->get_class_id())) page = rec->lower;
  if (page == m_shown) return;
  if (m_shown) {
    m_shown->hide();
    m_shown->set_window_active(0);
  }
  m_shown = page;
  if (page) {
    PlacePage(page);
    page->show();
    page->set_window_active(1);
  }
}

void CDlgProp::PlacePage(QWidget* page) {
  if (!page) return;
  const int top = m_line->geometry().bottom() + 1 + 4;
  page->setGeometry(0, top, width(), std::max(0, height() - top));
  page->update();
}

void CDlgProp::OnRename() {
  if (!m_world) return;
  IVisItem* last = m_world->selection.get_last(0, 0);
  // A refused name does not stay in the field: it shows the name the
  // object keeps (the object as the selection holds it once the box is
  // answered).
  const auto keep_name = [this]() {
    IVisItem* now = m_world->selection.get_last(0, 0);
    m_name->setText(now ? QString::fromStdString(now->get_name()) : QString());
    PlaceHead();
  };
  if (m_world->selection.size() >= 2) {
    platform::ui::message_box("您现在选择了多个对象，请使用工具菜单中的“批量更名”功能来更名!");
    keep_name();
    return;
  }
  if (!last) return;
  if (last->get_class_id() == LF_CLASS_PANEL && static_cast<IPanel*>(last)->is_sys_panel()) {
    platform::ui::message_box("系统对象不能更名!");
    keep_name();
    return;
  }
  const std::string text = m_name->text().toStdString();
  if (text.empty() || text == last->get_name()) {
    keep_name();
    return;
  }
  // A camera's name is its own among the scene's cameras.
  if (auto* cam = dynamic_cast<const ICamObj*>(last); cam && !camname::names_free(m_world, {{cam, text}}, this)) {
    keep_name();
    return;
  }
  last->set_name(text.c_str());
  // The name is saved with the scene.
  m_world->set_modified();
  m_world->update_ui(-1);
}

void CDlgProp::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  PlaceHead();
}

void CDlgProp::PlaceHead() {
  const int w = width();
  // The captions take more than their places' widths where their texts
  // need it; the fields follow them.
  const int title_w = std::max({36, m_name_title->sizeHint().width(), m_type_title->sizeHint().width()});
  const int x = 4 + title_w + 2;
  const int beside = std::max(0, w - x - kIconSize - 10);
  const int alone = std::max(0, w - 8);
  // A name the field shows whole only on a line of its own goes there.
  const bool below = alone > beside && platform::ui::field_width_for(m_name, m_name->text()) > beside;
  // Texts 20 pixels high and the field 24, more where the font's line
  // needs it; each row starts below the one above.
  const int text_h = std::max({20, platform::ui::height_for_text(m_name_title), platform::ui::height_for_text(m_hint)});
  const int field_h = std::max(24, platform::ui::height_for_text(m_name));
  const int down = below ? field_h + 4 : 0;
  m_name_title->setGeometry(4, 6 + (field_h - text_h) / 2, title_w, text_h);
  m_name->setGeometry(below ? QRect(4, 6 + field_h + 4, alone, field_h) : QRect(x, 6, beside, field_h));
  m_icon->setGeometry(w - kIconSize - 4, 8, kIconSize, kIconSize);
  const int type_top = 6 + field_h + 6 + down;
  m_type_title->setGeometry(4, type_top, title_w, text_h);
  m_label->setGeometry(x, type_top, std::max(0, w - x - 4), text_h);
  const int line_top = type_top + text_h + 6;
  m_line->setGeometry(2, line_top, std::max(0, w - 4), 2);
  m_hint->setGeometry(0, line_top + 18, w, text_h);
  if (m_shown) PlacePage(m_shown);
}

bool CDlgProp::eventFilter(QObject* obj, QEvent* e) {
  if (obj == m_name && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Return and the keypad's Enter; the key then goes its usual way.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) OnRename();
  }
  return CChildDlg::eventFilter(obj, e);
}
