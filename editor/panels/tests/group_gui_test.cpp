// The group editor: groups made from the selection and saved with the
// scene, members added once, the keys that must not act, member items that
// outlive their objects, and the frame's refresh and close.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/group/grouptree.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "testsupport/testsupport.h"

namespace {

// A world with three empty models, A, B and C, and the group editor opened from the model
// browser's own button. Tests press the editor's buttons by id and compare the tree, the world's
// groups and the selection.
class GroupEditorTest : public FrameTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    frame->SetWorld(world);
    for (const char* n : {"A", "B", "C"}) {
      auto m = IModel::create_empty(world, n);
      // The scene and the fixture each hold a reference, so a test that wants a model gone has to
      // remove it from both lists.
      world->model_scene.models.push_back(m);
      models.push_back(m);
    }
    // Pressing button 1084 on the browser also covers the way in: it must exist, be enabled and
    // bring the editor up.
    auto* brower = static_cast<CDlgBrower*>(FindPanelPage(LF_CLASS_MODEL)->upper.data());
    auto* button = brower->findChild<QPushButton*>(QStringLiteral("ctl_1084"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    editor = frame->GetGroupEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisible());
    tree = editor->tree();
  }
  // Empties the selection before the base class closes the world. A test that closed the frame
  // itself leaves g_world null, and then there is nothing to empty.
  void TearDown() override {
    if (g_world) g_world->selection.free(1);
    FrameTest::TearDown();
  }
  QPushButton* button(int id) { return editor->findChild<QPushButton*>(QStringLiteral("ctl_%1").arg(id)); }
  // An empty list clears the selection.
  void select(std::vector<IVisItem*> items) { world->selection.set_by_list(items, 1); }
  // The first-column texts below one top-level item, in tree order. A group index that does not
  // exist gives an empty list, which a comparison then reports.
  std::vector<std::string> children(int group) const {
    std::vector<std::string> out;
    QTreeWidgetItem* g = tree->topLevelItem(group);
    for (int i = 0; g && i < g->childCount(); ++i) out.push_back(g->child(i)->text(0).toStdString());
    return out;
  }

  std::vector<CMyComPtr<IModel>> models;
  CDlgGroupEditor* editor = nullptr;
  CGroupTree* tree = nullptr;
};

TEST_F(GroupEditorTest, ANewGroupOfTheSelectionIsSavedInSelectionOrder) {
  select({models[0], models[1]});
  // Adding and selecting models has not marked the project, so the mark checked below comes from
  // the new group.
  ASSERT_EQ(world->is_project_need_save(), 0);
  button(3504)->click();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "group1");
  EXPECT_EQ(children(0), (std::vector<std::string>{"A", "B"}));
  EXPECT_NE(world->is_project_need_save(), 0);

  // The file is read back with the pak reader and not through a world, so the test sees the stored
  // nodes themselves.
  const std::string path = (dir.path() / "groups.lfd").string();
  ASSERT_EQ(world->save_project(path, nullptr), 1);
  CPakFile pak;
  ASSERT_TRUE(pak.open(path, 0));
  CPakNode* groups = pak.get_root()->find("groups");
  ASSERT_TRUE(groups);
  std::vector<CPakNode*> saved;
  for (CPakNode* g : groups->get_children()) saved.push_back(g);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]->get_name(), "group");
  std::string name;
  EXPECT_TRUE(lf3dio::get_str(saved[0], "name", name));
  EXPECT_EQ(name, "group1");
  std::vector<CGuid> members;
  ASSERT_TRUE(lf3dio::get_guids(saved[0], "members", members));
  // Members are stored by id, and in the order they were selected.
  EXPECT_EQ(members, (std::vector<CGuid>{models[0]->get_id(), models[1]->get_id()}));
}

// Button 3506 adds the selection to the current group and 3507 takes the selected objects out of
// it.
TEST_F(GroupEditorTest, AMemberIsAddedOnceAndRemovedWithItsItem) {
  select({models[0]});
  button(3504)->click();
  tree->setCurrentItem(tree->topLevelItem(0));
  select({models[1]});
  button(3506)->click();
  // The second press finds B already in the group and adds nothing, so both the tree and the group
  // stay at two members.
  button(3506)->click();
  EXPECT_EQ(children(0), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(world->groups[0]->get_members().size(), 2u);

  // From a member item the command works on its group.
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  select({models[0]});
  button(3507)->click();
  EXPECT_EQ(children(0), (std::vector<std::string>{"B"}));
  EXPECT_EQ(world->groups[0]->get_members(), (std::vector<CGuid>{models[1]->get_id()}));
}

// A is selected and the new-group button has the focus, so an Enter that reached the button would
// make a group and the empty check would fail.
TEST_F(GroupEditorTest, EscAndEnterNeitherCloseTheWindowNorClickAButton) {
  select({models[0]});
  button(3504)->setFocus();
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClick(button(3504), Qt::Key_Enter);
  EXPECT_TRUE(world->groups.empty());
  QTest::keyClick(editor, Qt::Key_Escape);
  QTest::keyClick(tree, Qt::Key_Escape);
  EXPECT_TRUE(editor->isVisible());
}

TEST_F(GroupEditorTest, DeleteAndRenameNeedAGroup) {
  select({models[0], models[2]});
  button(3504)->click();
  lftest::MessageBoxRecorder boxes;
  // A member row is current here, not the group. Delete and rename each refuse with the same box,
  // which makes two texts.
  tree->setCurrentItem(tree->topLevelItem(0)->child(1));
  button(3505)->click();
  tree->rename_group(tree->currentItem(), "x");
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Please select group!", "Please select group!"}));
  ASSERT_EQ(world->groups.size(), 1u);

  tree->setCurrentItem(tree->topLevelItem(0));
  // An empty name is ignored and "group1" stays.
  tree->rename_group(tree->currentItem(), "");
  EXPECT_EQ(world->groups[0]->get_name(), "group1");
  tree->rename_group(tree->currentItem(), "doors");
  EXPECT_EQ(world->groups[0]->get_name(), "doors");
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "doors");

  button(3505)->click();
  EXPECT_TRUE(world->groups.empty());
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  // Deleting a group leaves its member models in the scene.
  EXPECT_EQ(world->model_scene.models.size(), 3u);
}

TEST_F(GroupEditorTest, EnterDuringALabelEditRenamesTheGroup) {
  // Nothing is selected, yet the command still makes a group, here one without members.
  button(3504)->click();
  QTreeWidgetItem* item = tree->topLevelItem(0);
  tree->setCurrentItem(item);
  tree->editItem(item, 0);
  // The line edit exists only while the label is being edited, so it is looked up after editItem.
  auto* editor_line = tree->findChild<QLineEdit*>();
  ASSERT_TRUE(editor_line);
  // With the old text selected, the typed keys replace it and are not added to it.
  editor_line->selectAll();
  QTest::keyClicks(editor_line, "doors");
  QTest::keyClick(editor_line, Qt::Key_Return);
  // The view commits the edit from its event loop.
  EXPECT_TRUE(lftest::wait_until([&] { return world->groups[0]->get_name() == "doors"; }));
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "doors");
  EXPECT_EQ(world->groups.size(), 1u);
  EXPECT_TRUE(editor->isVisible());
}

// Qt's tree expands or collapses an item on a double click by default. Here the double click
// selects, and the group must stay open both times.
TEST_F(GroupEditorTest, DoubleClickOnAMemberSelectsItAloneAndDoesNotToggle) {
  select({models[0], models[1]});
  button(3504)->click();
  select({});
  QTreeWidgetItem* group = tree->topLevelItem(0);
  // A child of a collapsed group has no visible rectangle to click on.
  group->setExpanded(true);
  QTreeWidgetItem* member = group->child(1);
  const QRect r = tree->visualItemRect(member);
  ASSERT_TRUE(r.isValid());
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // tree widget.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  EXPECT_EQ(world->selection.get_list(), std::vector<IVisItem*>{models[1]});
  EXPECT_TRUE(group->isExpanded());

  // A double click on the group row selects all its members, in member order.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(group).center());
  EXPECT_EQ(world->selection.get_list(), (std::vector<IVisItem*>{models[0], models[1]}));
  EXPECT_TRUE(group->isExpanded());
}

// Button 3510 moves a member one down, 3511 to the top, 3512 to the bottom and 3509 one up.
TEST_F(GroupEditorTest, MovesReorderTheMembersAndKeepTheMovedOneCurrent) {
  select({models[0], models[1], models[2]});
  button(3504)->click();
  struct Case {
    int from, button;
    std::vector<std::string> after;
    int current;
  };
  // The cases build on each other. From A B C, moving row 0 down gives B A C; moving row 2 to the
  // top gives C B A; moving row 0 to the bottom gives B A C again. The last number is the row
  // where the moved member must then be current.
  const Case cases[] = {
      {0, 3510, {"B", "A", "C"}, 1}, {2, 3511, {"C", "B", "A"}, 0}, {0, 3512, {"B", "A", "C"}, 2},
      {0, 3509, {"B", "A", "C"}, 0},  // the first cannot go up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    tree->setCurrentItem(tree->topLevelItem(0)->child(c.from));
    button(c.button)->click();
    EXPECT_EQ(children(0), c.after);
    // The refused move up checks only the order, not which item is current.
    if (c.button != 3509) {
      EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(c.current));
    }
  }
}

TEST_F(GroupEditorTest, SelectingFromTheTreeUsesTheWorldsObjects) {
  select({models[0], models[1]});
  button(3504)->click();
  select({});
  tree->setCurrentItem(tree->topLevelItem(0));
  button(3508)->click();
  EXPECT_EQ(world->selection.get_list(), (std::vector<IVisItem*>{models[0], models[1]}));

  // A member deleted elsewhere: its item finds nothing and selects nothing.
  tree->setCurrentItem(tree->topLevelItem(0)->child(1));
  // The selection is emptied first, so it does not hold the model that is about to go.
  select({});
  // B is dropped from the scene and then from the fixture's list. The tree item remains, but the
  // lookup through the world finds no object for it.
  world->model_scene.models.erase(world->model_scene.models.begin() + 1);
  models.erase(models.begin() + 1);
  EXPECT_EQ(tree->member_of_item(tree->currentItem()), nullptr);
  button(3508)->click();
  EXPECT_TRUE(world->selection.get_list().empty());
}

// Import from the File menu while the window is open: the scene's groups
// and the imported ones are listed at once, each with its members.
TEST_F(GroupEditorTest, ImportedGroupsShowAtOnce) {
  // This group is put in behind the editor's back, so the frame has to be told before the tree
  // lists it.
  world->groups.push_back(IGroupItem::create_group(world, "own", {models[0]->get_id()}));
  frame->UpdateTitle(4);
  ASSERT_EQ(tree->topLevelItemCount(), 1);

  const std::string part = (dir.path() / "part.lfd").string();
  {
    // A separate world writes the file to import. It ends with this block, so what arrives later
    // can come only from the file.
    CBaseWorld w;
    auto d = IModel::create_empty(&w, "D");
    auto e = IModel::create_empty(&w, "E");
    w.model_scene.models.push_back(d);
    w.model_scene.models.push_back(e);
    // The members are given as E, D while the scene holds D, E. The final check therefore shows
    // that the group's own order is kept.
    w.groups.push_back(IGroupItem::create_group(&w, "pair", {e->get_id(), d->get_id()}));
    ASSERT_EQ(w.save_project(part, nullptr), 1);
  }
  lftest::FileDialogScript dialogs;
  // The answer is set up before the command, because the command opens the file dialog and waits
  // for it.
  dialogs.accept({part});
  ASSERT_TRUE(frame->OnCommand(ID_IMPORT_OBJECTS));
  ASSERT_EQ(world->groups.size(), 2u);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "own");
  EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "pair");
  EXPECT_EQ(children(1), (std::vector<std::string>{"E", "D"}));
}

TEST_F(GroupEditorTest, TheFrameRefreshesTheTreeAndClosesItFirst) {
  world->groups.push_back(IGroupItem::create_group(world, "outside", {models[2]->get_id()}));
  // An update with 1 leaves the tree as it was; the one with 4 rebuilds it from the world's
  // groups.
  frame->UpdateTitle(1);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  frame->UpdateTitle(4);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(children(0), std::vector<std::string>{"C"});

  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::No);
  // Marks the project directly, so that closing has something to ask about.
  world->set_modified();
  frame->close();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(g_world, nullptr);
  // After closing, the frame has no group editor left, so the fixture's editor and tree pointers
  // are not used from here on.
  EXPECT_EQ(frame->GetGroupEditor(), nullptr);
}

}  // namespace
