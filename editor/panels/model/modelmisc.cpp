/*
 * Edits a model's flags, mouse events and distance trigger. The controls are built from tables and
 * kept in maps by control id, so a handler gets an id and finds its widget, flag or event row from
 * it. Values are shown from the one model that selected_model returns; most flags and the radius
 * are written to the selected models through apply_to_selection, while events, the trigger switch
 * and the trigger objects go to that one model. Edits to models end in model_changed, which marks
 * the scene modified and redraws the views.
 */
#include "editor/panels/model/modelmisc.h"

#include <QCheckBox>
#include <iterator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/log/status.h"
#include "editor/panels/model/modelprop.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfcom/selobjs.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"
#include "render/core/core.h"

namespace {

// An event row: the event button, its "X" button and its "脚本" button (0
// when none), the fire type of the script, the model's event.
struct EventRow {
  const char* caption;
  int event_id, clear_id, script_id, fire_type;
  // Pointers to the model's getter and setter let the same handlers serve every row:
  // (m->*r->get)() reads whichever event the row stands for.
  IBaseEvent* (IModel::*get)() const;
  void (IModel::*set)(IBaseEvent*);
};

const EventRow kMouseRows[] = {
    {"鼠标单击事件", 3602, 3604, 3617, FIRE_CLICK, &IModel::get_event1, &IModel::set_event1},
    {"第二次鼠标单击事件", 3603, 3605, 0, -1, &IModel::get_event2, &IModel::set_event2},
    {"鼠标进入时触发事件", 3613, 3615, 3620, FIRE_ENTER, &IModel::get_enter_event, &IModel::set_enter_event},
    {"鼠标离开时触发事件", 3614, 3616, 3622, FIRE_LEAVE, &IModel::get_leave_event, &IModel::set_leave_event},
};
const EventRow kTriggerRows[] = {
    {"进入时触发事件", 3606, 3608, 3623, FIRE_TRIGGER_ENTER, &IModel::get_rtriger_enter_event,
     &IModel::set_rtriger_enter_event},
    {"离开时触发事件", 3607, 3609, 3624, FIRE_TRIGGER_LEAVE, &IModel::get_rtriger_leave_event,
     &IModel::set_rtriger_leave_event},
};

// Accepts the id of any of a row's three buttons: 3602, 3604 and 3617 all give the first mouse
// row. The result points into a static table, or is null for an unknown id.
const EventRow* find_row(int id) {
  auto has = [id](const EventRow& r) { return r.event_id == id || r.clear_id == id || r.script_id == id; };
  for (const EventRow& r : kMouseRows)
    if (has(r)) return &r;
  for (const EventRow& r : kTriggerRows)
    if (has(r)) return &r;
  return nullptr;
}

// The display flag of each flag check box.
const std::pair<int, int> kFlagChecks[] = {
    {3342, MODEL_BILLBOARD}, {3343, MODEL_SHOW_NORMALS}, {3344, MODEL_SKY_SPHERE},
    {3345, MODEL_NO_SNAP},   {3621, MODEL_CAM_TRIGGERS},
};

// Gives 0, no flag bit, for an id that is not in the table.
int flag_of(int id) {
  for (const auto& [check, bit] : kFlagChecks)
    if (check == id) return bit;
  return 0;
}

QString ctl(int id) { return QStringLiteral("ctl_%1").arg(id); }

}  // namespace

CDlgModelMisc::CDlgModelMisc(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("panel_page_370"));
  // Its rows scroll where the panel is lower than they are.
  QWidget* body = scrolling_body();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 4, 4, 4);

  // Registers the box under its id; update_ui and the handlers look it up there, so a box made
  // without this lambda would be missing from m_checks.
  auto check = [this](int id, const char* text, QWidget* owner) {
    auto* c = new QCheckBox(QString::fromUtf8(text), owner);
    c->setObjectName(ctl(id));
    m_checks[id] = c;
    return c;
  };
  auto button = [this](int id, const char* text, QWidget* owner) {
    auto* b = new CButtonST(QString::fromUtf8(text), owner);
    b->setObjectName(ctl(id));
    // A checkable button stays pressed after a click, so each handler has to clear it with
    // SetCheck(0, 1).
    b->setCheckable(true);
    m_buttons[id] = b;
    return b;
  };

  auto* type_box = new QGroupBox(QStringLiteral("类型"), body);
  auto* type_layout = new QVBoxLayout(type_box);
  const std::pair<int, const char*> flags[] = {
      {3342, "Billboard 物体"}, {3343, "Show Normals"}, {3344, "是天空球(太阳光晕可穿过)"}, {3345, "捕捉时排除此物体"}};
  for (const auto& [id, text] : flags) {
    QCheckBox* c = check(id, text, type_box);
    // The sky sphere's caption is longer than the page is wide: it wraps.
    if (id == 3344)
      type_layout->addLayout(platform::ui::wrapping_check(c));
    else
      type_layout->addWidget(c);
    // The id is copied into the lambda by name because C++17 does not allow a structured binding
    // to be captured directly.
    connect(c, &QAbstractButton::clicked, this, [this, id = id]() { OnFlag(id); });
  }
  // Hidden, but still created and registered, so that m_checks[3343] is a real widget when OnFlag
  // looks it up.
  m_checks[3343]->hide();
  layout->addWidget(type_box);

  auto add_event_rows = [&](QGridLayout* grid, int first_row, const EventRow* rows, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const EventRow& r = rows[i];
      // Each event takes two grid rows, the caption above its buttons: with first_row 0, the event
      // at i = 1 has its caption in row 2 and its buttons in row 3.
      const int row = first_row + static_cast<int>(i) * 2;
      auto* caption = platform::ui::plain_label(QString::fromUtf8(r.caption), grid->parentWidget());
      grid->addWidget(caption, row, 0, 1, 3);
      CButtonST* ev = button(r.event_id, "None", grid->parentWidget());
      // An event may quote a name of any length (an address, a function):
      // the button takes what the row leaves beside its "X" and "脚本".
      ev->show_names();
      grid->addWidget(ev, row + 1, 0);
      connect(ev, &QAbstractButton::clicked, this, [this, id = r.event_id]() { OnEventButton(id); });
      auto* clear = new CButtonST(QStringLiteral("X"), grid->parentWidget());
      clear->setObjectName(ctl(r.clear_id));
      // Registered by hand since it is not checkable, which is why OnClearEvent has no pressed
      // state to clear.
      m_buttons[r.clear_id] = clear;
      grid->addWidget(clear, row + 1, 1);
      connect(clear, &QAbstractButton::clicked, this, [this, id = r.clear_id]() { OnClearEvent(id); });
      if (r.script_id) {
        CButtonST* script = button(r.script_id, "脚本", grid->parentWidget());
        grid->addWidget(script, row + 1, 2);
        connect(script, &QAbstractButton::clicked, this, [this, id = r.script_id]() { OnScript(id); });
      } else {
        // The second click has no script and is not offered.
        caption->hide();
        ev->hide();
        clear->hide();
      }
    }
  };

  auto* mouse_box = new QGroupBox(QStringLiteral("鼠标触发"), body);
  auto* mouse_grid = new QGridLayout(mouse_box);
  add_event_rows(mouse_grid, 0, kMouseRows, std::size(kMouseRows));
  layout->addWidget(mouse_box);

  QCheckBox* trigger = check(3612, "距离触发", body);
  connect(trigger, &QAbstractButton::clicked, this, [this]() { OnDistTrigger(); });
  layout->addWidget(trigger);
  auto* trigger_box = new QGroupBox(body);
  auto* trigger_rows = new QVBoxLayout(trigger_box);
  // The radius field and the trigger objects' button go below their
  // captions where the page is too narrow for both in one line.
  auto* radius_row = new platform::ui::WrapLayout();
  trigger_rows->addLayout(radius_row);
  radius_row->addWidget(platform::ui::plain_label(QStringLiteral("半径"), trigger_box));
  m_radius = new CSuperEdit(trigger_box);
  m_radius->setObjectName(ctl(3610));
  radius_row->addWidget(m_radius);
  connect(m_radius, &CSuperEdit::value_entered, this, [this](CSuperEdit*) { OnRadius(); });
  // Reports while the value is still changing too, so OnRadius can run many times in one drag.
  connect(m_radius, &CSuperEdit::value_changing, this, [this](CSuperEdit*) { OnRadius(); });
  trigger_rows->addWidget(platform::ui::plain_label(QStringLiteral("触发物体"), trigger_box));
  auto* objects_row = new platform::ui::WrapLayout();
  trigger_rows->addLayout(objects_row);
  QCheckBox* cam = check(3621, "当前相机", trigger_box);
  connect(cam, &QAbstractButton::clicked, this, [this]() { OnFlag(3621); });
  objects_row->addWidget(cam);
  CButtonST* objs = button(3611, "None", trigger_box);
  // The trigger object's name, of any length, within the page's width.
  objs->show_names();
  objs->setSizePolicy(QSizePolicy::Expanding, objs->sizePolicy().verticalPolicy());
  objects_row->addWidget(objs);
  connect(objs, &QAbstractButton::clicked, this, [this]() { OnTriggerObjects(); });
  auto* trigger_grid = new QGridLayout();
  trigger_rows->addLayout(trigger_grid);
  add_event_rows(trigger_grid, 0, kTriggerRows, std::size(kTriggerRows));
  layout->addWidget(trigger_box);
  layout->addStretch(1);
}

CDlgModelMisc::~CDlgModelMisc() = default;

void CDlgModelMisc::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  m_radius->set_range(0.01f, 1e6f, 1.0f);
}

// Asks the open property page first, so that both pages work on the same model; without that page
// the model is taken from the world. The result may be null, and callers check for it.
IModel* CDlgModelMisc::selected_model() const {
  return g_model_prop_page ? g_model_prop_page->GetSelectedModel() : CDlgModelProp::GetSelectedModel(m_world);
}

void CDlgModelMisc::update_ui(int) {
  // Set before the model check, so the radius shows the world's unit even when no model is
  // selected.
  if (m_world) m_radius->set_format_string(m_world->unit.get_fmt_string("%.2f (unit)", 1).c_str());
  IModel* m = selected_model();
  if (!m) return;
  // Box 3343 is left out: it is hidden and its state is not read back from the model.
  for (const auto& [id, bit] : kFlagChecks)
    if (id != 3343) m_checks[id]->setChecked(m->have_flag(bit) != 0);
  for (const EventRow& r : kMouseRows) CEventBtn::update_btn_ui(m_world, m_buttons[r.event_id], (m->*r.get)());
  // The radius, the trigger objects' button and the event and "X" buttons of the trigger rows can
  // be used only while the distance trigger is on.
  const bool on = m->dist_trigger != 0;
  m_checks[3612]->setChecked(on);
  m_radius->set_pos(m->trigger_radius);
  m_radius->setEnabled(on);
  for (const EventRow& r : kTriggerRows) {
    CEventBtn::update_btn_ui(m_world, m_buttons[r.event_id], (m->*r.get)());
    m_buttons[r.event_id]->setEnabled(on);
    m_buttons[r.clear_id]->setEnabled(on);
  }
  const CDlgSelObjs::Caption cap = CDlgSelObjs::get_sels_caption_and_color(m_world, m->trigger_objs, 0);
  CButtonST* objs = m_buttons[3611];
  objs->setText(platform::ui::plain_caption(QString::fromStdString(cap.text)));
  // The caption's color comes with its text and is set for both the normal and the hover state, so
  // it does not change under the mouse.
  objs->SetColor(CButtonST::COLOR_FG_NORMAL, cap.color, 0);
  objs->SetColor(CButtonST::COLOR_FG_HOVER, cap.color, 1);
  objs->setEnabled(on);
}

// Runs fn on each selected model that has a show mesh, then marks the scene modified and redraws
// once for the whole selection.
template <class Fn>
void CDlgModelMisc::apply_to_selection(Fn fn) {
  if (!m_world) return;
  // A copy of the list, so the loop does not depend on the selection staying unchanged while fn
  // runs.
  const std::vector<IVisItem*> items = m_world->selection.get_list();
  CProgressBar bar(m_world->core ? m_world->core->status : nullptr, static_cast<int>(items.size()), "Rebuild");
  for (IVisItem* item : items) {
    bar.msg(("Rebuild " + item->get_name()).c_str());
    // Ticks before the filters below, because the bar's total counts all selected items: three
    // models and two other items make five ticks.
    bar.tick();
    if (item->get_class_id() != LF_CLASS_MODEL) continue;
    auto* model = static_cast<IModel*>(item);
    if (model->get_show_mesh()) fn(model);
  }
  bar.end();
  model_changed();
}

// Call this after a change to a model is stored, so that the redraw shows the new value.
void CDlgModelMisc::model_changed() {
  // What these pages change is saved with the models.
  m_world->model_scene.add_modify_flag(4);
  m_world->update_all_views();
}

void CDlgModelMisc::OnFlag(int id) {
  if (!m_world) return;
  const int on = m_checks[id]->isChecked() ? 1 : 0;
  switch (id) {
    case 3342:
      // Billboard has a call of its own instead of modify_flags because it can fail; the error
      // text then goes to the status line, if there is one, and the loop goes on with the next
      // model.
      apply_to_selection([this, on](IModel* m) {
        std::string err;
        if (!m->set_billboard(m_world->device, on, err) && m_world->core && m_world->core->status)
          m_world->core->status->msg(err.c_str(), nullptr);
      });
      break;
    // Changes just the shown model, not the whole selection.
    case 3343: {
      IModel* m = selected_model();
      if (!m) return;
      m->modify_flags(MODEL_SHOW_NORMALS, on);
      model_changed();
      break;
    }
    // These three are plain flag bits and differ only in the bit looked up by id.
    case 3344:
    case 3345:
    case 3621: {
      const int bit = flag_of(id);
      apply_to_selection([bit, on](IModel* m) { m->modify_flags(bit, on); });
      break;
    }
    default:
      // An unknown id leaves without refreshing the world's UI.
      return;
  }
  m_world->update_ui(1);
}

// Writes the radius to the selected models, then refills the page from the shown one.
void CDlgModelMisc::OnRadius() {
  if (!m_world) return;
  const float r = m_radius->get_pos();
  apply_to_selection([r](IModel* m) { m->trigger_radius = r; });
  update_ui(1);
}

void CDlgModelMisc::OnDistTrigger() {
  IModel* m = selected_model();
  if (!m) return;
  m->dist_trigger = m_checks[3612]->isChecked() ? 1 : 0;
  model_changed();
  update_ui(1);
}

void CDlgModelMisc::OnEventButton(int id) {
  CButtonST* btn = m_buttons[id];
  // Released before the dialog opens, so the early return below cannot leave it pressed.
  btn->SetCheck(0, 1);
  IModel* m = selected_model();
  const EventRow* r = find_row(id);
  if (!m || !r) return;
  CMyComPtr<IBaseEvent> chosen;
  // False means that no choice was made; the model then keeps its event and is not marked
  // modified.
  if (CEventBtn::on_sel_event_btn_clicked(m_world, btn, (m->*r->get)(), chosen)) {
    (m->*r->set)(chosen.get());
    model_changed();
  }
  update_ui(1);
}

// Setting a null event removes it; update_ui then shows the row's empty state.
void CDlgModelMisc::OnClearEvent(int id) {
  IModel* m = selected_model();
  const EventRow* r = find_row(id);
  if (!m || !r) return;
  (m->*r->set)(nullptr);
  model_changed();
  update_ui(1);
}

void CDlgModelMisc::OnTriggerObjects() {
  IModel* m = selected_model();
  if (!m) return;
  std::vector<CGuid> chosen;
  // The new list is collected in chosen and replaces the model's own only when the dialog is
  // accepted.
  if (CDlgSelObjs::sel_objs(1, 0, m_world, m->trigger_objs, chosen)) {
    m->trigger_objs = chosen;
    model_changed();
    update_ui(1);
  }
  m_buttons[3611]->SetCheck(0, 1);
}

void CDlgModelMisc::OnScript(int id) {
  CButtonST* btn = m_buttons[id];
  IModel* m = selected_model();
  const EventRow* r = find_row(id);
  if (m && r && m_world) {
    // The function's name is built from the model's name and the row's fire type, so button 3622
    // opens the script for FIRE_LEAVE.
    const std::string name = IFunc::get_fire_func_name(m->get_name(), r->fire_type);
    // A missing function is created and added first, so that the dialog has one to open. The
    // config scene is marked modified only in that case.
    if (!m_world->config_scene.find_function(name)) {
      CMyComPtr<IFunc> f = IFunc::create_func(name);
      m_world->config_scene.add_function(f, 1, nullptr);
      m_world->config_scene.add_modify_flag(4);
    }
    CDlgCmdTest::do_modal(name, m_world, this);
  }
  // Reached on every path, so the button is released even when there was no model or row to work
  // on.
  btn->SetCheck(0, 1);
}
