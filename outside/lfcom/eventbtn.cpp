#include "outside/lfcom/eventbtn.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "outside/lf3d/world.h"
#include "platform/ui/plaintext.h"

namespace {

// Type, target (any visible item) and text parameter of the event.
int choose_event(CBaseWorld* world, QWidget* owner, IBaseEvent* current, CMyComPtr<IBaseEvent>& out) {
  QDialog dlg(owner);
  dlg.setWindowTitle(QStringLiteral("选择事件"));
  auto* form = new QFormLayout(&dlg);
  auto* type = new QComboBox(&dlg);
  for (int t = 0; t < EVT_TYPE_COUNT; ++t) type->addItem(QString::fromUtf8(IBaseEvent::get_event_type_name(t)), t);
  auto* target = new QComboBox(&dlg);
  target->addItem(QStringLiteral("None"));
  std::vector<IVisItem*> items;
  if (world) world->get_all_vis_items(items);
  for (IVisItem* i : items) target->addItem(QString::fromStdString(i->get_name()));
  auto* param = new QLineEdit(&dlg);
  if (current) {
    type->setCurrentIndex(type->findData(current->event_type));
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i]->get_id() == current->target) target->setCurrentIndex(static_cast<int>(i) + 1);
    param->setText(QString::fromStdString(current->param));
  }
  form->addRow(QStringLiteral("类型"), type);
  form->addRow(QStringLiteral("目标"), target);
  form->addRow(QStringLiteral("参数"), param);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  form->addRow(buttons);
  if (dlg.exec() != QDialog::Accepted) return 0;
  const int t = type->currentData().toInt();
  if (t == EVT_NONE) {
    out = nullptr;
    return 1;
  }
  const int ti = target->currentIndex() - 1;
  const CGuid id = ti >= 0 ? items[static_cast<std::size_t>(ti)]->get_id() : CGuid();
  out = IBaseEvent::create_event(t, id, param->text().toStdString());
  return 1;
}

CEventBtn::Handler& handler() {
  static CEventBtn::Handler h = choose_event;
  return h;
}

}  // namespace

void CEventBtn::update_btn_ui(QAbstractButton* btn, IBaseEvent* event) {
  if (!btn) return;
  btn->setText(platform::ui::plain_caption(QString::fromStdString(event ? event->get_desc() : std::string("None"))));
}

int CEventBtn::on_sel_event_btn_clicked(CBaseWorld* world, QAbstractButton* btn, IBaseEvent* current,
                                        CMyComPtr<IBaseEvent>& out) {
  return handler()(world, btn, current, out);
}

CEventBtn::Handler CEventBtn::set_handler(Handler h) {
  Handler old = handler();
  handler() = h ? std::move(h) : Handler(choose_event);
  return old;
}
