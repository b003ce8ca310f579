#include "outside/lfcom/menufun.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <map>

#include "outside/lf3d/world.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"

namespace menufun {
namespace {

std::map<int, MenuDef>& registry() {
  static std::map<int, MenuDef> menus;
  return menus;
}

MenuExecHandler& exec_handler() {
  static MenuExecHandler h;
  return h;
}

// While a menu runs: the last mouse press outside every open menu, the one
// that puts the menu away.
class OutsidePress : public QObject {
 public:
  OutsidePress() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  }
  ~OutsidePress() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  }
  OutsidePress(const OutsidePress&) = delete;
  OutsidePress& operator=(const OutsidePress&) = delete;

  bool eventFilter(QObject* o, QEvent* e) override {
    // An open menu takes every press; one that lies on no menu closes them.
    if (e->type() == QEvent::MouseButtonPress && qobject_cast<QMenu*>(o)) {
      const auto* me = static_cast<const QMouseEvent*>(e);
      const QPoint at = me->globalPosition().toPoint();
      if (!qobject_cast<QMenu*>(QApplication::widgetAt(at))) {
        seen = true;
        global = at;
        button = me->button();
        modifiers = me->modifiers();
      }
    }
    return false;
  }

  bool seen = false;
  QPoint global;
  Qt::MouseButton button = Qt::NoButton;
  Qt::KeyboardModifiers modifiers;
};

// The press that put a menu away goes on to the widget under it when that
// lies in `target`, as the press would have gone without the menu: the click
// that closes a view's menu is the click the user made in the view. It comes
// once the handler that popped the menu up has returned; when the button is
// up by then, its release follows.
void pass_on_press(QWidget* target, const OutsidePress& p) {
  const QPoint global = p.global;
  const Qt::MouseButton button = p.button;
  const Qt::KeyboardModifiers modifiers = p.modifiers;
  QPointer<QWidget> guard(target);
  QTimer::singleShot(0, target, [guard, global, button, modifiers]() {
    QWidget* w = QApplication::widgetAt(global);
    if (!guard || !w || (w != guard && !guard->isAncestorOf(w)) || !w->isEnabled()) return;
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    const QPointF local = w->mapFromGlobal(QPointF(global));
    QPointer<QWidget> receiver(w);
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), button, held | button, modifiers);
    QCoreApplication::sendEvent(w, &press);
    if ((held & button) || !receiver) return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), button, held & ~button, modifiers);
    QCoreApplication::sendEvent(receiver, &release);
  });
}

bool contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void fill(QMenu* menu, const std::vector<MenuItemDef>& items) {
  for (const MenuItemDef& d : items) {
    if (d.is_popup()) {
      QMenu* sub = menu->addMenu(QString::fromStdString(d.text));
      fill(sub, d.items);
    } else if (d.id == 0) {
      menu->addSeparator();
    } else {
      QAction* a = menu->addAction(QString::fromStdString(d.text));
      a->setData(d.id);
      a->setEnabled(!d.grayed);
    }
  }
}

void apply_states(QMenu* menu, const std::vector<int>& disabled, const std::vector<int>* checked) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      apply_states(a->menu(), disabled, checked);
      continue;
    }
    const int id = get_command(a);
    if (!id) continue;
    if (contains(disabled, id)) a->setEnabled(false);
    if (checked && contains(*checked, id)) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
}

QMenu* build_popup(int menu_id, int sub_index, QWidget* parent) {
  auto it = registry().find(menu_id);
  if (it == registry().end() || sub_index < 0 || sub_index >= static_cast<int>(it->second.size())) return nullptr;
  const MenuItemDef& pop = it->second[static_cast<std::size_t>(sub_index)];
  // A position of the resource that holds no pop-up (yet) gives no menu.
  if (!pop.is_popup()) return nullptr;
  auto* menu = new QMenu(QString::fromStdString(pop.text), parent);
  fill(menu, pop.items);
  return menu;
}

// The first command of the list an entry was put in with, so that a later
// update replaces exactly that list.
const char kRunKey[] = "lf_menu_run";
// The camera an entry of a camera list stands for: its kind and its index
// among the cameras of that kind.
const char kCamKindKey[] = "lf_cam_kind";
const char kCamIndexKey[] = "lf_cam_index";
const char kCamPlaceholder[] = "无";

QAction* make_entry(QMenu* menu, const std::string& text, int id, int first_id, const std::vector<int>* checked,
                    const std::vector<int>& disabled) {
  auto* a = new QAction(QString::fromStdString(text), menu);
  a->setData(id);
  a->setProperty(kRunKey, first_id);
  if (contains(disabled, id)) a->setEnabled(false);
  if (checked && contains(*checked, id)) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  return a;
}

}  // namespace

void register_menu(int menu_id, MenuDef def) { registry()[menu_id] = std::move(def); }
bool has_menu(int menu_id) { return registry().count(menu_id) != 0; }

int get_command(const QAction* a) { return a && a->data().isValid() ? a->data().toInt() : 0; }

QAction* find_command(QMenu* menu, int id) {
  if (!menu) return nullptr;
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      if (QAction* f = find_command(a->menu(), id)) return f;
    } else if (get_command(a) == id) {
      return a;
    }
  }
  return nullptr;
}

int load_sub_menu(QObject*, int menu_id, int sub_index, const std::vector<int>*, const std::vector<int>& disabled,
                  QWidget* parent, QMenu*& out) {
  out = build_popup(menu_id, sub_index, parent);
  if (!out) return 0;
  apply_states(out, disabled, nullptr);
  return 1;
}

MenuExecHandler set_menu_exec_handler(MenuExecHandler h) {
  MenuExecHandler old = exec_handler();
  exec_handler() = std::move(h);
  return old;
}

int pop_menu(QMenu* menu, QWidget* wnd, int align, QWidget* pass_on) {
  if (!menu) return 0;
  QPoint at = QCursor::pos();
  if (align == 1 && wnd) at = wnd->mapToGlobal(QPoint(0, wnd->height()));
  if (exec_handler()) return exec_handler()(menu, at);
  OutsidePress press;
  QAction* chosen = menu->exec(at);
  if (!chosen && pass_on && press.seen) pass_on_press(pass_on, press);
  return get_command(chosen);
}

int pop_menu(QObject*, int menu_id, int sub_index, QWidget* wnd, int align, const std::vector<int>& disabled,
             const std::vector<int>& checked) {
  QMenu* menu = build_popup(menu_id, sub_index, wnd);
  if (!menu) return 0;
  apply_states(menu, disabled, &checked);
  const int cmd = pop_menu(menu, wnd, align);
  delete menu;
  return cmd;
}

void update_menu_inplace(QMenu* menu, int first_id, const std::string& placeholder,
                         const std::vector<std::string>& texts, const std::vector<int>* checked,
                         const std::vector<int>& disabled) {
  if (!menu) return;
  // Where the entries go: the first of the former entries (commands
  // first_id onwards, in a run) or the placeholder.
  const QList<QAction*> actions = menu->actions();
  int at = -1;
  for (int i = 0; i < actions.size(); ++i) {
    if (get_command(actions[i]) == first_id ||
        (get_command(actions[i]) == 0 && actions[i]->text().toStdString() == placeholder && !placeholder.empty())) {
      at = i;
      break;
    }
  }
  if (at < 0) return;
  QAction* before = nullptr;
  int end = at + 1;
  while (end < actions.size() && actions[end]->property(kRunKey).isValid() &&
         actions[end]->property(kRunKey).toInt() == first_id)
    ++end;
  if (end < actions.size()) before = actions[end];
  for (int i = at; i < end; ++i) {
    menu->removeAction(actions[i]);
    delete actions[i];
  }
  if (texts.empty()) {
    QAction* a = make_entry(menu, placeholder, first_id, first_id, checked, disabled);
    a->setEnabled(false);
    menu->insertAction(before, a);
    return;
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    menu->insertAction(before, make_entry(menu, texts[i], first_id + static_cast<int>(i), first_id, checked, disabled));
}

void append_to_last(QMenu* menu, int first_id, const std::string& placeholder, const std::vector<std::string>& texts,
                    const std::vector<int>* checked, const std::vector<int>& disabled) {
  if (!menu) return;
  if (texts.empty()) {
    QAction* a = make_entry(menu, placeholder, first_id, first_id, checked, disabled);
    a->setEnabled(false);
    menu->addAction(a);
    return;
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    menu->addAction(make_entry(menu, texts[i], first_id + static_cast<int>(i), first_id, checked, disabled));
}

void fill_cam_list_menu(CBaseWorld* world, QMenu* menu, int first_id, int kind) {
  if (!world || !menu) return;
  std::vector<std::string> texts;
  for (int i = 0;; ++i) {
    ICamObj* c = CCamScene::find_cam_from_index(world->cam_scene.cams, i, kind);
    if (!c) break;
    texts.push_back(platform::ui::plain_caption(QString::fromStdString(c->get_name())).toStdString());
  }
  QAction* placeholder = find_command(menu, first_id);
  if (!placeholder) return;
  QMenu* owner = menu;
  for (QObject* o : placeholder->associatedObjects())
    if (auto* m = qobject_cast<QMenu*>(o)) owner = m;
  // A scene without cameras of the kind gets the placeholder back, so that
  // the cameras of the scene before it are not offered any more.
  update_menu_inplace(owner, first_id, kCamPlaceholder, texts, nullptr, {});
  if (texts.empty()) return;
  // The two lists' commands overlap; each entry says which camera it stands for.
  for (QAction* a : owner->actions()) {
    if (!a->property(kRunKey).isValid() || a->property(kRunKey).toInt() != first_id) continue;
    const int index = get_command(a) - first_id;
    a->setProperty(kCamKindKey, kind);
    a->setProperty(kCamIndexKey, index);
    // A camera's name of any length keeps the list within the screen.
    if (ICamObj* c = CCamScene::find_cam_from_index(world->cam_scene.cams, index, kind))
      platform::ui::set_name_entry(a, QString::fromStdString(c->get_name()), platform::ui::Elide::End, owner);
  }
}

bool get_cam_entry(const QAction* a, int* kind, int* index) {
  if (!a) return false;
  const QVariant k = a->property(kCamKindKey);
  const QVariant i = a->property(kCamIndexKey);
  if (!k.isValid() || !i.isValid()) return false;
  if (kind) *kind = k.toInt();
  if (index) *index = i.toInt();
  return true;
}

}  // namespace menufun
