// lfcom's model list, event buttons and their dialog (the targets each kind
// of event acts on), object choice and script editor: what they do with the
// world, and that tests can answer their dialogs.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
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
#include "outside/lfui/buttonst.h"
#include "testsupport/namefit.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

// Tests the widgets with which a user picks parts of a scene: the model list, the event button and
// its dialog, the object choice and the script editor. Each test fills a small world, acts on a
// widget and then checks both the widget and the world. Dialogs are answered in two ways: a static
// handler takes the dialog's place, or when_dialog waits for the real modal dialog and works its
// controls while the call that opened it blocks. Static handlers outlive a test, so the tests that
// set one put the previous one back.
class MenuWorld : public CBaseWorld {
 public:
  // Only notes which widget asked, so a right click can be checked without a menu waiting for an
  // answer.
  void pop_obj_menu(QWidget* owner) override { menus.push_back(owner); }
  void update_ui(int flags) override { refreshes.push_back(flags); }
  std::vector<QWidget*> menus;
  std::vector<int> refreshes;
};

TEST(ModelReportList, ClicksSelectDoubleClicksFrameAndRightClicksPopTheMenu) {
  MenuWorld world;
  auto a = IModel::create_empty(&world, "a");
  auto b = IModel::create_empty(&world, "b");
  // Hidden before the list is filled, so that row 1 must get the hidden image while row 0 gets the
  // plain one.
  b->set_visible(0);
  world.model_scene.models = {a, b};
  CModelReportList list;
  list.set_world(&world);
  list.resize(300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, lftest::kStateWaitMs));
  list.refill_list(std::vector<IModel*>{a.get(), b.get()});
  ASSERT_EQ(list.get_item_count(), 2);
  EXPECT_EQ(list.get_binded_data(1)->captions, (std::vector<std::string>{"b", "0"}));
  EXPECT_EQ(list.get_binded_data(0)->image, CModelReportList::IMG_MODEL);
  EXPECT_EQ(list.get_binded_data(1)->image, CModelReportList::IMG_HIDDEN_MODEL);

  // visualRect gives viewport coordinates, which is why the clicks below go to the viewport and
  // not to the list.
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
  // Framing moves the active view's camera. View 3 is made active and view 0 serves as the control
  // that must stay where it is.
  world.set_active_view(world.layout.get(3));
  const QPoint row0 = list.visualRect(list.model()->index(0, 0)).center();
  // The double click frames what is selected, so a, which has just been given a box, is selected
  // first.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row0);
  EXPECT_EQ(world.selection.get_list(), std::vector<IVisItem*>{a.get()});
  // Sent as one event with no press or release around it, so a camera move after it comes from the
  // double click itself.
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
  // A null event is allowed and reads "None"; no world is needed for that.
  CEventBtn::update_btn_ui(nullptr, &btn, nullptr);
  EXPECT_EQ(btn.text().toStdString(), "None");
  auto ev = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "http://x");
  CEventBtn::update_btn_ui(nullptr, &btn, ev.get());
  EXPECT_EQ(btn.text().toStdString(), ev->get_desc());

  CBaseWorld world;
  lftest::TempDir dir;
  auto cam = ICamObj::create_simple(&world, "Camera2", CCamera());
  world.cam_scene.cams.push_back(cam);
  auto ball = IModel::create_empty(&world, "ball");
  world.model_scene.models.push_back(ball);
  auto song = IMusic::create_music(lftest::write_wav(dir.path() / "snd" / "song.wav", 800));
  world.music_man.add_music(song);
  // An event that acts on something names it, on the button and in its tip
  // (also where the button shows it whole); one that acts on nothing, or on
  // something gone, has no tip of its own.
  const struct {
    int type;
    CGuid target;
    const char* text;
    const char* tip;
  } cases[] = {
      {EVT_SWITCH_CAM, cam->get_id(), "切换相机 Camera2", "切换相机 Camera2"},
      {EVT_HIDE_OBJ, ball->get_id(), "隐藏物体 ball", "隐藏物体 ball"},
      {EVT_PLAY_MUSIC, song->get_id(), "播放音乐 song.wav", "播放音乐 song.wav"},
      {EVT_SHOW_OBJ, CGuid::s_gen_new(), "显示物体", ""},
      {EVT_OPEN_URL, CGuid(), "打开网址 http://x", ""},
  };
  for (const auto& c : cases) {
    // The address travels as the event's parameter and not as a target, so it shows in the caption
    // but gives no tip.
    auto e = IBaseEvent::create_event(c.type, c.target, c.type == EVT_OPEN_URL ? "http://x" : "");
    for (bool names : {false, true}) {
      // A plain button, and the family's button showing names whole.
      CButtonST st;
      // btn serves several cases in turn, so an old tip has to be cleared: after the music case it
      // holds "播放音乐 song.wav", and the next case, whose target is gone, expects an empty tip. st
      // is new on each pass.
      QAbstractButton* b = names ? static_cast<QAbstractButton*>(&st) : &btn;
      if (names) {
        st.show_names();
        // Wide enough that the name is not cut, so the tip expected here does not depend on the
        // text being shortened.
        st.resize(2000, 30);
      }
      CEventBtn::update_btn_ui(&world, b, e.get());
      EXPECT_EQ(b->text().toStdString(), c.text);
      EXPECT_EQ(lftest::tip_text(b->toolTip()).toStdString(), c.tip) << c.text << (names ? " (names)" : "");
    }
  }
  IBaseEvent* asked_with = nullptr;
  // Takes the place of the event dialog: it gets the button's current event and hands back the new
  // one through out, and its 1 becomes the result of the click.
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
  // The handler refers to locals of this test, so it must be gone before they are.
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
  // One id that is found shows its name, several show their count, and an id that no object has
  // turns the caption red. A missing object still counts: a together with gone reads as 2 objects,
  // in red.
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
    // Starting from the current choice keeps a in front, so the result is a, then b.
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
  // Put back here and not at the end, because the next check needs do_modal to run without the
  // test's handler.
  CDlgCmdTest::set_handler(old_editor);
  // Without a handler of the test's and without the function: nothing to edit.
  EXPECT_EQ(CDlgCmdTest::do_modal("missing", &world, nullptr), 0);
}

// Runs fn on the modal dialog once it shows.
void when_dialog(std::function<void(QDialog*)> fn) {
  // Call this before the code that opens the dialog, since that code blocks until the dialog
  // closes. The timer then fires inside the dialog's own event loop. It has no parent and disposes
  // of itself once the dialog has been found.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, fn]() {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Keep polling: a dialog may not be up yet, or be active but not shown.
    if (!dlg || !dlg->isVisible()) return;
    // Stopped before fn runs, because fn may enter another event loop, where a running timer would
    // call it a second time.
    timer->stop();
    // A plain delete would destroy the timer while its signal is being delivered, along with the
    // running lambda that holds fn.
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
    // names_asked is cleared for each case, so both rounds get the same two answers in the same
    // order.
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
  // The cancelled round goes first because it must leave the scene as it was; after a confirmed
  // round, b would be changed and c would exist already.
  for (const Case& c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
    SCOPED_TRACE(c.name);
    // Cleared after the functions were added, so that the flag checked below tells only what the
    // dialog did.
    world.config_scene.clear_modify_flag();
    names_asked.clear();
    boxes.clear();
    std::vector<std::string> rows;
    when_dialog([&](QDialog* dlg) {
      // The controls are looked up by object name, so renaming one in the dialog breaks this test.
      auto* list = dlg->findChild<QListWidget*>(QStringLiteral("ctl_func_list"));
      auto* text = dlg->findChild<QPlainTextEdit*>(QStringLiteral("ctl_script"));
      auto* add = dlg->findChild<QPushButton*>(QStringLiteral("ctl_func_new"));
      ASSERT_TRUE(list && text && add);
      EXPECT_EQ(text->toPlainText().toStdString(), "say a");
      // Edits of one function stay while another is shown.
      list->setCurrentRow(1);
      EXPECT_EQ(text->toPlainText().toStdString(), "say b");
      text->setPlainText(QStringLiteral("say B"));
      // Leaving row 1 and coming back makes the editor load the text again, which shows that the
      // edit was kept by the dialog and not just left in the text box.
      list->setCurrentRow(0);
      list->setCurrentRow(1);
      EXPECT_EQ(text->toPlainText().toStdString(), "say B");
      add->click();  // "a": refused
      add->click();  // "c": a new, empty function, shown
      // a and b are rows 0 and 1, so the new function is appended as row 2 and becomes the current
      // one.
      EXPECT_EQ(list->currentRow(), 2);
      EXPECT_TRUE(text->toPlainText().isEmpty());
      text->setPlainText(QStringLiteral("say c"));
      // Copied while the dialog is open; its list is not used after do_modal has returned.
      for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
      if (c.ok)
        dlg->accept();
      else
        dlg->reject();
    });
    EXPECT_EQ(CDlgCmdTest::do_modal("", &world, nullptr), c.ok ? 1 : 0);
    // Expected in both rounds: the dialog lists c as soon as it is named, even if the user cancels
    // afterwards.
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"函数名已存在: a"});
    EXPECT_EQ(world.config_scene.find_function("a")->get_script(), "say a");
    if (c.ok) {
      EXPECT_EQ(world.config_scene.find_function("b")->get_script(), "say B");
      ASSERT_NE(world.config_scene.find_function("c"), nullptr);
      EXPECT_EQ(world.config_scene.find_function("c")->get_script(), "say c");
      EXPECT_NE(world.config_scene.get_modify_flag(), 0);
    } else {
      // Cancel drops the edited text and the new function alike, and the scene is not marked as
      // modified.
      EXPECT_EQ(world.config_scene.find_function("b")->get_script(), "say b");
      EXPECT_EQ(world.config_scene.find_function("c"), nullptr);
      EXPECT_EQ(world.config_scene.get_modify_flag(), 0);
    }
  }
  set_str_input_handler(old_input);
}

// The event dialog's controls.
struct EventDialog {
  // Looks the controls up by object name or by their role in the button box. findChild gives null
  // for a missing one, so found() is to be checked before the other members are used.
  explicit EventDialog(QDialog* dlg)
      : type(dlg->findChild<QComboBox*>(QStringLiteral("ctl_type"))),
        target(dlg->findChild<QComboBox*>(QStringLiteral("ctl_target"))),
        param(dlg->findChild<QLineEdit*>(QStringLiteral("ctl_param"))),
        ok(dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)) {}
  bool found() const { return type && target && param && ok; }
  // Goes by the type stored with the entry and not by its position or label, so reordering or
  // translating the entries does no harm.
  void choose_type(int t) { type->setCurrentIndex(type->findData(t)); }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (int i = 0; i < target->count(); ++i) out.push_back(target->itemText(i).toStdString());
    return out;
  }
  // These belong to the dialog and are good only while it lives, so an EventDialog must stay
  // within the callback.
  QComboBox* type;
  QComboBox* target;
  QLineEdit* param;
  QPushButton* ok;
};

// A world with something for each kind of target: a model, a panel, two cameras and a sound.
// choose() arms when_dialog and then opens the real event dialog.
class EventChoice : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    auto m = IModel::create_empty(&world, "ball");
    world.model_scene.models.push_back(m);
    // ball and panel are plain pointers; the world's own lists keep the objects for the length of
    // the test.
    ball = m;
    auto p = IPanel::create_panel(&world, FRect(0.1f, 0.1f, 0.2f, 0.2f), 0xFFFFFFFFu, nullptr);
    p->set_name("button1");
    world.ui_scene.get_active_stage()->panels.push_back(p);
    panel = p;
    for (const char* name : {"Camera1", "Camera2"}) world.cam_scene.cams.push_back(ICamObj::create_simple(&world, name, CCamera()));
    world.music_man.add_music(IMusic::create_music(lftest::write_wav(dir.path() / "snd" / "song.wav", 800)));
  }
  // Runs the event chooser (its own dialog) with fn on the dialog; the answer.
  int choose(IBaseEvent* current, CMyComPtr<IBaseEvent>& out, std::function<void(EventDialog&, QDialog*)> fn) {
    when_dialog([fn](QDialog* dlg) {
      EventDialog d(dlg);
      // Rejecting matters as much as the failure: with the dialog left open, the call below would
      // not return and the test would hang.
      if (!d.found()) {
        ADD_FAILURE() << "the event dialog lacks a control";
        dlg->reject();
        return;
      }
      fn(d, dlg);
    });
    QPushButton btn;
    // Blocks until fn has closed the dialog. The result is 1 when it was accepted and 0 when it
    // was rejected, and the event comes back through out.
    return CEventBtn::on_sel_event_btn_clicked(&world, &btn, current, out);
  }

  CBaseWorld world;
  IModel* ball = nullptr;
  IPanel* panel = nullptr;
};

TEST_F(EventChoice, EachKindOffersWhatItActsOn) {
  // A kind takes a target, a parameter or neither; none listed here takes both. The two music
  // kinds end with an extra entry that asks for a sound file, so their list is not empty even
  // without sounds.
  const struct {
    int type;
    std::vector<std::string> targets;
    bool target_on, param_on;
  } kinds[] = {
      {EVT_NONE, {}, false, false},
      {EVT_SWITCH_CAM, {"Camera1", "Camera2"}, true, false},
      {EVT_RUN_FUNC, {}, false, true},
      {EVT_PLAY_MUSIC, {"song.wav", "选择声音文件..."}, true, false},
      {EVT_STOP_MUSIC, {"song.wav", "选择声音文件..."}, true, false},
      {EVT_SHOW_OBJ, {"ball", "button1"}, true, false},
      {EVT_HIDE_OBJ, {"ball", "button1"}, true, false},
      {EVT_OPEN_URL, {}, false, true},
  };
  CMyComPtr<IBaseEvent> out;
  const int answer = choose(nullptr, out, [&](EventDialog& d, QDialog* dlg) {
    for (const auto& k : kinds) {
      d.choose_type(k.type);
      EXPECT_EQ(d.targets(), k.targets) << IBaseEvent::get_event_type_name(k.type);
      EXPECT_EQ(d.target->isEnabled(), k.target_on) << IBaseEvent::get_event_type_name(k.type);
      EXPECT_EQ(d.param->isEnabled(), k.param_on) << IBaseEvent::get_event_type_name(k.type);
      // OK is enabled for each kind because the fixture supplies every sort of target; the next
      // test takes the cameras away.
      EXPECT_TRUE(d.ok->isEnabled());
    }
    // The user picks the panel to hide.
    d.choose_type(EVT_HIDE_OBJ);
    d.target->setFocus();
    // A key press counts as the user's choice in a combo box, which setCurrentIndex does not. The
    // list starts on ball, so one Down reaches button1, the panel whose id is expected below.
    QTest::keyClick(d.target, Qt::Key_Down);
    dlg->accept();
  });
  ASSERT_EQ(answer, 1);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->event_type, EVT_HIDE_OBJ);
  EXPECT_EQ(out->target, panel->get_id());

  // Chosen again, the dialog shows the event as it is.
  auto cam = IBaseEvent::create_event(EVT_SWITCH_CAM, world.cam_scene.cams[1]->get_id(), "");
  choose(cam, out, [&](EventDialog& d, QDialog* dlg) {
    EXPECT_EQ(d.type->currentData().toInt(), EVT_SWITCH_CAM);
    // The event holds only the id of the second camera; the dialog has to find the entry that
    // belongs to it.
    EXPECT_EQ(d.target->currentText().toStdString(), "Camera2");
    dlg->reject();
  });
}

TEST_F(EventChoice, AKindWithNothingToActOnCannotBeChosen) {
  // Emptied before the dialog opens, so it finds no camera to offer.
  world.cam_scene.cams.clear();
  CMyComPtr<IBaseEvent> out;
  choose(nullptr, out, [&](EventDialog& d, QDialog* dlg) {
    d.choose_type(EVT_SWITCH_CAM);
    EXPECT_TRUE(d.targets().empty());
    EXPECT_FALSE(d.ok->isEnabled());
    // OK follows the kind chosen at the moment: a kind that needs no target enables it again.
    d.choose_type(EVT_OPEN_URL);
    EXPECT_TRUE(d.ok->isEnabled());
    dlg->reject();
  });
}

TEST_F(EventChoice, ASoundFileChosenInTheDialogBecomesASoundOfTheScene) {
  lftest::FileDialogScript files;
  // Lies outside the snd folder and is not yet a sound of the world, so it is new to the dialog's
  // list.
  const std::string chosen = lftest::write_wav(dir.path() / "new.wav", 800);
  struct Case {
    const char* name;
    bool accept;
  };
  // Cancelled comes first here too: a confirmed round adds new.wav to the scene, and the count of
  // one sound would no longer hold.
  for (const Case c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
    SCOPED_TRACE(c.name);
    // Three answers are queued for the three End presses below, which use them up in this order.
    files.cancel();              // the first choice of a file is cancelled
    files.accept({chosen});      // the second gives a file
    files.accept({world.music_man.musics[0]->get_sound_file()});  // the third one the scene has
    CMyComPtr<IBaseEvent> out;
    const int answer = choose(nullptr, out, [&](EventDialog& d, QDialog* dlg) {
      d.choose_type(EVT_PLAY_MUSIC);
      d.target->setFocus();
      // End jumps to the last entry, and choosing that opens the file dialog. When it is
      // cancelled, the choice returns to the sound selected before, so the entry itself never
      // stays chosen.
      QTest::keyClick(d.target, Qt::Key_End);  // "选择声音文件...": cancelled
      EXPECT_EQ(d.target->currentText().toStdString(), "song.wav");
      QTest::keyClick(d.target, Qt::Key_End);
      // The new sound goes in before the file entry, which stays last so that End reaches it
      // again.
      EXPECT_EQ(d.targets(), (std::vector<std::string>{"song.wav", "new.wav", "选择声音文件..."}));
      EXPECT_EQ(d.target->currentText().toStdString(), "new.wav");
      QTest::keyClick(d.target, Qt::Key_End);  // a file already listed is not listed twice
      EXPECT_EQ(d.targets().size(), 3u);
      // The file is matched to the sound already in the list, and that one becomes the choice.
      EXPECT_EQ(d.target->currentText().toStdString(), "song.wav");
      // Moves from song.wav back to new.wav, so the confirmed round accepts the new file and not
      // the sound the scene had.
      QTest::keyClick(d.target, Qt::Key_Down);
      EXPECT_EQ(d.target->currentText().toStdString(), "new.wav");
      if (c.accept)
        dlg->accept();
      else
        dlg->reject();
    });
    EXPECT_EQ(answer, c.accept ? 1 : 0);
    if (!c.accept) {
      // new.wav was listed while the dialog was open, but a cancelled dialog adds nothing to the
      // scene.
      EXPECT_EQ(world.music_man.musics.size(), 1u);
      continue;
    }
    ASSERT_TRUE(out);
    // The event names its sound by id, so the sound must be in the scene's music list by the time
    // the dialog has returned.
    IMusic* m = world.music_man.find_music_from_id(out->target);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_sound_file(), chosen);
    // song.wav and new.wav: choosing the known file a second time added no third sound.
    EXPECT_EQ(world.music_man.musics.size(), 2u);
  }
}

}  // namespace
