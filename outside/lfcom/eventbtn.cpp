#include "outside/lfcom/eventbtn.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/filecheck/chosenfile.h"

namespace {

// A target the dialog offers: an object or a sound of the scene, or a sound
// file chosen in the dialog, which becomes one of the scene's sounds when the
// dialog is confirmed.
struct Target {
  std::string name;
  CGuid id;
  CMyComPtr<IMusic> new_music;
};

// A sound goes by its file's name.
std::string sound_name(const IMusic& m) { return std::filesystem::path(m.get_sound_file()).filename().string(); }

// What an event of the type acts on: the cameras for a camera switch, the
// models and the panels of every interface page for showing and hiding, the
// scene's sounds for playing and stopping; nothing for the others, whose
// parameter says what they do (the function, the address).
std::vector<Target> targets_of(CBaseWorld* world, int type) {
  std::vector<Target> out;
  if (!world) return out;
  switch (type) {
    case EVT_SWITCH_CAM:
      for (const auto& c : world->cam_scene.cams) out.push_back({c->get_name(), c->get_id(), nullptr});
      break;
    case EVT_SHOW_OBJ:
    case EVT_HIDE_OBJ:
      for (const auto& m : world->model_scene.models) out.push_back({m->get_name(), m->get_id(), nullptr});
      for (CUiStage* page : world->ui_scene.get_all_stages())
        for (const auto& p : page->panels) out.push_back({p->get_name(), p->get_id(), nullptr});
      break;
    case EVT_PLAY_MUSIC:
    case EVT_STOP_MUSIC:
      for (const auto& m : world->music_man.musics) out.push_back({sound_name(*m), m->get_id(), nullptr});
      break;
    default: break;
  }
  return out;
}

bool has_targets(int type) {
  return type == EVT_SWITCH_CAM || type == EVT_SHOW_OBJ || type == EVT_HIDE_OBJ || type == EVT_PLAY_MUSIC ||
         type == EVT_STOP_MUSIC;
}
bool is_sound(int type) { return type == EVT_PLAY_MUSIC || type == EVT_STOP_MUSIC; }
bool has_param(int type) { return type == EVT_RUN_FUNC || type == EVT_OPEN_URL; }

// The name of what the event acts on; "" when it acts on nothing or on
// something the scene no longer has.
std::string target_name(CBaseWorld* world, const IBaseEvent& event) {
  if (!world || !has_targets(event.event_type) || event.target.is_zero()) return {};
  if (is_sound(event.event_type)) {
    const IMusic* m = world->music_man.find_music_from_id(event.target);
    return m ? sound_name(*m) : std::string();
  }
  const IVisItem* item = world->find_obj_from_id(event.target, -1);
  return item ? item->get_name() : std::string();
}

// The entry of the sound list that chooses a sound file.
constexpr int kPickSound = -1;

// Type, target and text parameter of the event.
int choose_event(CBaseWorld* world, QWidget* owner, IBaseEvent* current, CMyComPtr<IBaseEvent>& out) {
  QDialog dlg(owner);
  dlg.setWindowTitle(QStringLiteral("选择事件"));
  auto* form = new QFormLayout(&dlg);
  auto* type = new QComboBox(&dlg);
  type->setObjectName(QStringLiteral("ctl_type"));
  for (int t = 0; t < EVT_TYPE_COUNT; ++t) type->addItem(QString::fromUtf8(IBaseEvent::get_event_type_name(t)), t);
  // The targets' names may be of any length: they never widen the dialog.
  auto* target = new platform::ui::NameCombo(&dlg);
  target->setObjectName(QStringLiteral("ctl_target"));
  auto* param = new QLineEdit(&dlg);
  param->setObjectName(QStringLiteral("ctl_param"));
  form->addRow(QStringLiteral("类型"), type);
  form->addRow(QStringLiteral("目标"), target);
  form->addRow(QStringLiteral("参数"), param);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  form->addRow(buttons);

  std::vector<Target> targets;
  int shown_kind = -1;
  int last_target = -1;
  // The target list of the chosen type, with `select` chosen when listed.
  auto fill = [&](const CGuid& select) {
    const int t = type->currentData().toInt();
    const QSignalBlocker quiet(target);
    target->clear();
    // Play and stop share their sounds (a file chosen for one stays offered
    // for the other), show and hide their objects.
    const int kind = is_sound(t) ? EVT_PLAY_MUSIC : (t == EVT_HIDE_OBJ ? EVT_SHOW_OBJ : t);
    if (kind != shown_kind) targets = targets_of(world, t);
    shown_kind = kind;
    int at = targets.empty() ? -1 : 0;
    // A sound's file name keeps its end in view.
    target->setElide(is_sound(t) ? platform::ui::Elide::Middle : platform::ui::Elide::End);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      target->addItem(QString::fromStdString(targets[i].name), static_cast<int>(i));
      if (!select.is_zero() && targets[i].id == select) at = static_cast<int>(i);
    }
    if (is_sound(t)) target->addItem(QStringLiteral("选择声音文件..."), kPickSound);
    target->setCurrentIndex(at);
    last_target = at;
    target->setEnabled(has_targets(t));
    param->setEnabled(has_param(t));
    // An event that acts on something needs something to act on.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!has_targets(t) || at >= 0);
  };
  QObject::connect(type, QOverload<int>::of(&QComboBox::currentIndexChanged), &dlg, [&](int) { fill(CGuid()); });
  QObject::connect(target, QOverload<int>::of(&QComboBox::activated), &dlg, [&](int index) {
    if (target->itemData(index).toInt() != kPickSound) {
      last_target = index;
      return;
    }
    platform::ui::FileDialogRequest ask;
    ask.mode = platform::ui::FileDialogMode::Open;
    ask.title = "选择声音文件";
    ask.filters = {{"声音文件 (*.wav *.mp3 *.ogg *.flac)", {"*.wav", "*.mp3", "*.ogg", "*.flac"}},
                   {"所有文件 (*.*)", {"*"}}};
    ask.parent = &dlg;
    const platform::ui::FileDialogResult got = platform::ui::file_dialog(ask);
    CGuid chosen;
    // A file that is no sound the players play is refused: the list keeps
    // the sound it showed before.
    if (got.accepted && !got.paths.empty() && world &&
        accept_chosen_file(got.paths[0], ChosenUse::Sound, &dlg)) {
      const std::string& file = got.paths[0];
      auto known = std::find_if(targets.begin(), targets.end(), [&](const Target& t) {
        const IMusic* m = t.new_music ? t.new_music.get() : world->music_man.find_music_from_id(t.id);
        return m && m->get_sound_file() == file;
      });
      if (known == targets.end()) {
        CMyComPtr<IMusic> m = IMusic::create_music(file);
        const std::string name = std::filesystem::path(file).filename().string();
        m->set_name(name.c_str());
        targets.push_back({name, m->get_id(), m});
        chosen = m->get_id();
      } else {
        chosen = known->id;
      }
    } else if (last_target >= 0 && static_cast<std::size_t>(last_target) < targets.size()) {
      chosen = targets[static_cast<std::size_t>(last_target)].id;
    }
    fill(chosen);
  });

  type->setCurrentIndex(type->findData(current ? current->event_type : EVT_NONE));
  fill(current ? current->target : CGuid());
  if (current) param->setText(QString::fromStdString(current->param));
  if (dlg.exec() != QDialog::Accepted) return 0;
  const int t = type->currentData().toInt();
  if (t == EVT_NONE) {
    out = nullptr;
    return 1;
  }
  const int ti = target->currentData().isValid() ? target->currentData().toInt() : -1;
  CGuid id;
  if (has_targets(t) && ti >= 0 && static_cast<std::size_t>(ti) < targets.size()) {
    const Target& chosen = targets[static_cast<std::size_t>(ti)];
    if (chosen.new_music && world) world->music_man.add_music(chosen.new_music);
    id = chosen.id;
  }
  out = IBaseEvent::create_event(t, id, has_param(t) ? param->text().toStdString() : std::string());
  return 1;
}

CEventBtn::Handler& handler() {
  static CEventBtn::Handler h = choose_event;
  return h;
}

}  // namespace

void CEventBtn::update_btn_ui(CBaseWorld* world, QAbstractButton* btn, IBaseEvent* event) {
  if (!btn) return;
  std::string text = event ? event->get_desc() : std::string("None");
  const std::string target = event ? target_name(world, *event) : std::string();
  if (!target.empty()) text += " " + target;
  btn->setText(platform::ui::plain_caption(QString::fromStdString(text)));
  // The tip names what the event acts on, also where the button has room
  // for all of it.
  const std::string tip = target.empty() ? std::string() : text;
  if (auto* st = qobject_cast<CButtonST*>(btn))
    st->SetTooltipText(tip, !tip.empty());
  else
    btn->setToolTip(platform::ui::plain_tip(QString::fromStdString(tip)));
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
