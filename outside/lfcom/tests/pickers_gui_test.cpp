// lfcom's model list, event buttons, object choice and script editor: what
// they do with the world, and that tests can answer their dialogs.
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfcom/selobjs.h"
#include "testsupport/testsupport.h"

namespace {

class MenuWorld : public CBaseWorld {
 public:
  void pop_obj_menu(QWidget* owner) override { menus.push_back(owner); }
  void update_ui(int flags) override { refreshes.push_back(flags); }
  std::vector<QWidget*> menus;
  std::vector<int> refreshes;
};

TEST(ModelReportList, ClicksSelectDoubleClicksFrameAndRightClicksPopTheMenu) {
  MenuWorld world;
  auto a = IModel::create_empty(&world, "a");
  auto b = IModel::create_empty(&world, "b");
  b->set_visible(0);
  world.model_scene.models = {a, b};
  CModelReportList list;
  list.set_world(&world);
  list.resize(300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.refill_list(std::vector<IModel*>{a.get(), b.get()});
  ASSERT_EQ(list.get_item_count(), 2);
  EXPECT_EQ(list.get_binded_data(1)->captions, (std::vector<std::string>{"b", "0"}));
  EXPECT_EQ(list.get_binded_data(0)->image, CModelReportList::IMG_MODEL);
  EXPECT_EQ(list.get_binded_data(1)->image, CModelReportList::IMG_HIDDEN_MODEL);

  const QPoint row1 = list.visualRect(list.model()->index(1, 0)).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row1);
  EXPECT_EQ(world.selection.get_list(), std::vector<IVisItem*>{b.get()});
  EXPECT_EQ(world.refreshes, std::vector<int>{2});
  // The same click again changes nothing and refreshes nothing.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row1);
  EXPECT_EQ(world.refreshes.size(), 1u);

  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, row1);
  EXPECT_EQ(world.menus, std::vector<QWidget*>{&list});

  // A double click frames the selection in the active view.
  a->set_box(CBox(VEC(-500.0f, -500.0f, -500.0f), VEC(500.0f, 500.0f, 500.0f)));
  world.set_active_view(world.layout.get(3));
  const QPoint row0 = list.visualRect(list.model()->index(0, 0)).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row0);
  EXPECT_EQ(world.selection.get_list(), std::vector<IVisItem*>{a.get()});
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(row0), QPointF(list.viewport()->mapToGlobal(row0)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  const VEC eye0 = world.layout.get(3)->get_camera().get_eye_pos();
  const VEC other0 = world.layout.get(0)->get_camera().get_eye_pos();
  QApplication::sendEvent(list.viewport(), &dbl);
  EXPECT_NE(world.layout.get(3)->get_camera().get_eye_pos().x, eye0.x);
  EXPECT_EQ(world.layout.get(0)->get_camera().get_eye_pos().x, other0.x);  // only the active view
  world.selection.free(1);
}

TEST(EventButtons, ShowTheEventAndAskTheHandler) {
  QPushButton btn;
  CEventBtn::update_btn_ui(&btn, nullptr);
  EXPECT_EQ(btn.text().toStdString(), "None");
  auto ev = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "http://x");
  CEventBtn::update_btn_ui(&btn, ev.get());
  EXPECT_EQ(btn.text().toStdString(), ev->get_desc());

  CBaseWorld world;
  IBaseEvent* asked_with = nullptr;
  auto old = CEventBtn::set_handler([&](CBaseWorld* w, QWidget*, IBaseEvent* cur, CMyComPtr<IBaseEvent>& out) {
    EXPECT_EQ(w, &world);
    asked_with = cur;
    out = IBaseEvent::create_event(EVT_RUN_FUNC, CGuid(), "f");
    return 1;
  });
  CMyComPtr<IBaseEvent> chosen;
  EXPECT_EQ(CEventBtn::on_sel_event_btn_clicked(&world, &btn, ev.get(), chosen), 1);
  EXPECT_EQ(asked_with, ev.get());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->param, "f");
  CEventBtn::set_handler(old);
}

TEST(SelectedObjects, CaptionAndColourDescribeTheChoice) {
  CBaseWorld world;
  auto a = IModel::create_empty(&world, "a");
  auto b = IModel::create_empty(&world, "b");
  world.model_scene.models = {a, b};
  const CGuid gone = CGuid::s_gen_new();
  struct Case {
    std::vector<CGuid> ids;
    const char* text;
    lfui::colorref color;
  };
  const Case cases[] = {
      {{}, "None", 0},
      {{a->get_id()}, "a", 0},
      {{a->get_id(), b->get_id()}, "2 个物体", 0},
      {{gone}, "1 个物体", lfui::rgb(255, 0, 0)},
      {{a->get_id(), gone}, "2 个物体", lfui::rgb(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const auto cap = CDlgSelObjs::get_sels_caption_and_color(&world, c.ids, 0);
    EXPECT_EQ(cap.text, c.text);
    EXPECT_EQ(cap.color, c.color) << c.text;
  }

  auto old = CDlgSelObjs::set_handler([&](int multi, CBaseWorld*, const std::vector<CGuid>& cur, std::vector<CGuid>& out) {
    EXPECT_EQ(multi, 1);
    out = cur;
    out.push_back(b->get_id());
    return 1;
  });
  std::vector<CGuid> out;
  EXPECT_EQ(CDlgSelObjs::sel_objs(1, 0, &world, {a->get_id()}, out), 1);
  EXPECT_EQ(out, (std::vector<CGuid>{a->get_id(), b->get_id()}));
  CDlgSelObjs::set_handler(old);

  std::vector<std::string> edited;
  auto old_editor = CDlgCmdTest::set_handler([&](const std::string& name, CBaseWorld*, QWidget*) {
    edited.push_back(name);
    return 1;
  });
  EXPECT_EQ(CDlgCmdTest::do_modal("a_OnClick", &world, nullptr), 1);
  EXPECT_EQ(edited, std::vector<std::string>{"a_OnClick"});
  CDlgCmdTest::set_handler(old_editor);
  // Without a handler of the test's and without the function: nothing to edit.
  EXPECT_EQ(CDlgCmdTest::do_modal("missing", &world, nullptr), 0);
}

// Runs fn on the modal dialog once it shows.
void when_dialog(std::function<void(QDialog*)> fn) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, fn]() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    fn(dlg);
  });
  timer->start(10);
}

TEST(ScriptEditor, AnEmptyNameEditsEveryFunctionOfTheScene) {
  lftest::MessageBoxRecorder boxes;
  std::vector<std::string> names_asked;
  auto old_input = set_str_input_handler([&](const StrInputRequest& r, std::string& out) {
    names_asked.push_back(r.prompt);
    out = names_asked.size() == 1 ? "a" : "c";  // a name in use, then a new one
    return true;
  });
  CBaseWorld world;
  for (const char* name : {"a", "b"}) {
    auto f = IFunc::create_func(name);
    f->set_script(std::string("say ") + name);
    world.config_scene.add_function(f, 1, nullptr);
  }
  struct Case {
    const char* name;
    bool ok;
  };
  for (const Case& c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
    SCOPED_TRACE(c.name);
    world.config_scene.clear_modify_flag();
    names_asked.clear();
    boxes.clear();
    std::vector<std::string> rows;
    when_dialog([&](QDialog* dlg) {
      auto* list = dlg->findChild<QListWidget*>(QStringLiteral("ctl_func_list"));
      auto* text = dlg->findChild<QPlainTextEdit*>(QStringLiteral("ctl_script"));
      auto* add = dlg->findChild<QPushButton*>(QStringLiteral("ctl_func_new"));
      ASSERT_TRUE(list && text && add);
      EXPECT_EQ(text->toPlainText().toStdString(), "say a");
      // Edits of one function stay while another is shown.
      list->setCurrentRow(1);
      EXPECT_EQ(text->toPlainText().toStdString(), "say b");
      text->setPlainText(QStringLiteral("say B"));
      list->setCurrentRow(0);
      list->setCurrentRow(1);
      EXPECT_EQ(text->toPlainText().toStdString(), "say B");
      add->click();  // "a": refused
      add->click();  // "c": a new, empty function, shown
      EXPECT_EQ(list->currentRow(), 2);
      EXPECT_TRUE(text->toPlainText().isEmpty());
      text->setPlainText(QStringLiteral("say c"));
      for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
      if (c.ok)
        dlg->accept();
      else
        dlg->reject();
    });
    EXPECT_EQ(CDlgCmdTest::do_modal("", &world, nullptr), c.ok ? 1 : 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"函数名已存在: a"});
    EXPECT_EQ(world.config_scene.find_function("a")->get_script(), "say a");
    if (c.ok) {
      EXPECT_EQ(world.config_scene.find_function("b")->get_script(), "say B");
      ASSERT_NE(world.config_scene.find_function("c"), nullptr);
      EXPECT_EQ(world.config_scene.find_function("c")->get_script(), "say c");
      EXPECT_NE(world.config_scene.get_modify_flag(), 0);
    } else {
      EXPECT_EQ(world.config_scene.find_function("b")->get_script(), "say b");
      EXPECT_EQ(world.config_scene.find_function("c"), nullptr);
      EXPECT_EQ(world.config_scene.get_modify_flag(), 0);
    }
  }
  set_str_input_handler(old_input);
}

}  // namespace
