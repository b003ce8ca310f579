/*
 * Checks the undo manager through commands that write each do, undo and deletion into a journal of
 * strings. Short scripts are turned into calls on a CUndoMan by run, and describe and join turn
 * its lists and the journal into text that can be compared in one go. The table-driven test covers
 * how operations move between the undo and redo lists; the single tests cover return values, the
 * step limit, disabling and ownership. Since deletions are logged too, the journal shows when the
 * manager frees a command and that it does so once.
 */
#include "core/undo/undo.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace {

// Commands write what happens to them into a shared journal.
class JournalCmd : public CCmd {
 public:
  // The result is what do_cmd returns; 0 makes the command count as failed.
  JournalCmd(std::vector<std::string>* journal, std::string name, int result = 1)
      : m_journal(journal), m_name(std::move(name)), m_result(result) {}
  // Writes to the journal during destruction, so the journal must outlive the command. The tests
  // therefore declare the journal before the manager, which is then destroyed first.
  ~JournalCmd() override { m_journal->push_back("del " + m_name); }
  int do_cmd() override {
    m_journal->push_back("do " + m_name);
    return m_result;
  }
  void undo_cmd() override { m_journal->push_back("undo " + m_name); }
  const std::string& name() const { return m_name; }

 private:
  std::vector<std::string>* m_journal;
  std::string m_name;
  int m_result;
};

// Gives one "name[commands]" entry per operation in list order, such as "A[a] B[b]", and an empty
// string for an empty list.
std::string describe(const CUndoMan::op_list& list) {
  std::string out;
  for (const auto& op : list) {
    if (!out.empty()) out += " ";
    out += op->get_name() + "[";
    for (std::size_t i = 0; i < op->get_cmd_count(); ++i) {
      if (i) out += ",";
      // The cast holds because the tests put no other kind of command into a manager.
      out += static_cast<const JournalCmd*>(op->get_cmd(i))->name();
    }
    out += "]";
  }
  return out;
}

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Runs a script of steps, separated by blanks:
//   b:NAME begin   e end   u undo   r redo
//   d:X do_command(X, 1)   n:X do_command(X, 0)   f:X do_command(X, 1) whose do_cmd fails
void run(CUndoMan& man, const std::string& script, std::vector<std::string>& journal) {
  std::istringstream in(script);
  std::string step;
  while (in >> step) {
    // Skips the letter and the colon; steps without a name, such as "e", get an empty argument.
    const std::string arg = step.size() > 2 ? step.substr(2) : "";
    switch (step[0]) {
      case 'b': man.begin_operation(arg.c_str()); break;
      case 'e': man.end_operation(0); break;
      case 'u': man.undo(); break;
      case 'r': man.redo(); break;
      // The manager takes over the new command only inside an open bracket or while disabled. A
      // script must therefore put b: before d:, n: or f:, or the refused command would have no
      // owner left.
      case 'd': man.do_command(new JournalCmd(&journal, arg), 1); break;
      case 'n': man.do_command(new JournalCmd(&journal, arg), 0); break;
      case 'f': man.do_command(new JournalCmd(&journal, arg, 0), 1); break;
      // FAIL returns from run alone, which must stay void for that; the calling test goes on with
      // its checks.
      default: FAIL() << "bad step " << step;
    }
  }
}

struct Sequence {
  const char* what;
  const char* script;
  const char* undo;     // undo list, oldest first
  const char* redo;     // redo list, next first
  const char* journal;  // everything the commands saw
};

class UndoSequence : public ::testing::TestWithParam<Sequence> {};

}  // namespace

TEST_P(UndoSequence, GivesTheHistory) {
  const Sequence& s = GetParam();
  std::vector<std::string> journal;
  CUndoMan man;
  run(man, s.script, journal);
  EXPECT_EQ(describe(man.get_undo_list()), s.undo) << s.what;
  EXPECT_EQ(describe(man.get_redo_list()), s.redo) << s.what;
  EXPECT_EQ(join(journal), s.journal) << s.what;
  EXPECT_EQ(man.get_depth(), 0) << s.what;
  EXPECT_EQ(man.get_cur_operation(), nullptr) << s.what;
  // Both calls return the number of steps available, not just yes or no.
  EXPECT_EQ(man.can_undo(), static_cast<int>(man.get_undo_list().size()));
  EXPECT_EQ(man.can_redo(), static_cast<int>(man.get_redo_list().size()));
}

// Commands added with n: log no "do" of their own, so a "do" in those rows comes from a redo. In
// the row with two undos and one redo, B and then A are undone, which puts A next in line; the
// redo takes A back and leaves B. The cases are named by index because googletest does not accept
// the blanks in the descriptions as part of a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, UndoSequence,
    ::testing::Values(
        Sequence{"nested brackets make one operation named by the outer one",
                 "b:坐标调整 b:inner d:c1 e d:c2 e", "坐标调整[c1,c2]", "", "do c1, do c2"},
        Sequence{"an empty operation changes nothing", "b:A e", "", "", ""},
        Sequence{"undo calls undo from the last command, redo do from the first",
                 "b:A n:c1 n:c2 n:c3 e u r", "A[c1,c2,c3]", "",
                 "undo c3, undo c2, undo c1, do c1, do c2, do c3"},
        Sequence{"undo and redo past either end do nothing", "u r b:A d:a e u u u", "", "A[a]",
                 "do a, undo a"},
        Sequence{"redo past the end", "b:A d:a e u r r r", "A[a]", "", "do a, undo a, do a"},
        Sequence{"two undos and one redo redo the last undone", "b:A d:a e b:B d:b e u u r", "A[a]", "B[b]",
                 "do a, do b, undo b, undo a, do a"},
        Sequence{"a new operation empties the redo list", "b:A d:a e u b:B d:b e", "B[b]", "",
                 "do a, undo a, do b, del a"},
        Sequence{"an empty new operation keeps the redo list", "b:A d:a e u b:B e", "", "A[a]",
                 "do a, undo a"},
        Sequence{"a failing command is deleted, the others stay", "b:A d:c1 f:c2 d:c3 e", "A[c1,c3]", "",
                 "do c1, do c2, del c2, do c3"},
        Sequence{"an operation of failures only is dropped", "b:A f:x e", "", "", "do x, del x"},
        Sequence{"an end without begin is ignored", "e e b:A d:a e", "A[a]", "", "do a"},
        Sequence{"a stray end between operations leaves both whole", "b:A d:a e e b:B d:b e e",
                 "A[a] B[b]", "", "do a, do b"},
        Sequence{"a stray end does not close a later bracket early",
                 "e b:A b:inner d:a e d:b e", "A[a,b]", "", "do a, do b"}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return "Case" + std::to_string(info.index); });

TEST(UndoMan, EndWithoutBeginKeepsDepthAtZero) {
  CUndoMan man;
  // Begin and end both return the depth after the call, and an unmatched end leaves it at 0 rather
  // than -1.
  EXPECT_EQ(man.end_operation(0), 0);
  EXPECT_EQ(man.get_depth(), 0);
  EXPECT_EQ(man.begin_operation("A"), 1);
  EXPECT_NE(man.get_cur_operation(), nullptr);
  EXPECT_EQ(man.begin_operation("B"), 2);
  // The inner begin only raises the depth; the operation opened first stays current and keeps its
  // name.
  EXPECT_EQ(man.get_cur_operation()->get_name(), "A");
  EXPECT_EQ(man.end_operation(0), 1);
  EXPECT_EQ(man.end_operation(0), 0);
  EXPECT_EQ(man.get_cur_operation(), nullptr);
}

TEST(UndoMan, StepLimitTrimsTheOldest) {
  std::vector<std::string> journal;
  CUndoMan man;
  EXPECT_EQ(man.get_max_undo_step(), 32);
  // The 33rd operation exceeds the limit of 32, so op0 is dropped from the front. Its command is
  // deleted without being undone, which leaves "del c0" as the only entry.
  for (int i = 0; i < 33; ++i) run(man, "b:op" + std::to_string(i) + " n:c" + std::to_string(i) + " e", journal);
  EXPECT_EQ(man.can_undo(), 32);
  EXPECT_EQ(man.get_undo_list().front()->get_name(), "op1");
  EXPECT_EQ(man.get_undo_list().back()->get_name(), "op32");
  EXPECT_EQ(join(journal), "del c0");
}

TEST(UndoMan, ZeroStepsKeepNothing) {
  std::vector<std::string> journal;
  CUndoMan man(1);
  run(man, "b:A n:a e u", journal);
  ASSERT_EQ(man.can_redo(), 1);
  man.set_max_undo_step(0);  // discards the history
  EXPECT_EQ(man.can_redo(), 0);
  // With a limit of 0 the operation is freed as soon as its bracket closes, so the undo after it
  // finds nothing and logs nothing.
  run(man, "b:A n:a2 e u", journal);
  run(man, "b:B n:b e", journal);
  EXPECT_EQ(man.can_undo(), 0);
  EXPECT_EQ(join(journal), "undo a, del a, del a2, del b");
}

TEST(UndoMan, NegativeStepCountIsRefused) {
  std::vector<std::string> journal;
  CUndoMan man(4);
  run(man, "b:A n:a e b:B n:b e u", journal);
  // A refused value must leave the history alone as well, whereas an accepted one discards it.
  man.set_max_undo_step(-1);
  EXPECT_EQ(man.get_max_undo_step(), 4);
  EXPECT_EQ(describe(man.get_undo_list()), "A[a]");
  EXPECT_EQ(describe(man.get_redo_list()), "B[b]");
  // The manager goes on working with its old limit.
  run(man, "b:C n:c e", journal);
  // Completing C also drops B from the redo list, as any completed operation with commands does.
  EXPECT_EQ(describe(man.get_undo_list()), "A[a] C[c]");

  // The constructor has no old limit to keep, so a negative count falls back to the default of 32.
  CUndoMan built(-5);
  EXPECT_EQ(built.get_max_undo_step(), 32);
}

TEST(UndoMan, SetMaxUndoStepDiscardsTheHistory) {
  std::vector<std::string> journal;
  CUndoMan man;
  run(man, "b:A n:a e b:B n:b e u", journal);
  man.set_max_undo_step(8);
  EXPECT_EQ(man.get_max_undo_step(), 8);
  EXPECT_EQ(man.can_undo(), 0);
  EXPECT_EQ(man.can_redo(), 0);
  // Redo list first, then the undo list.
  EXPECT_EQ(join(journal), "undo b, del b, del a");
}

TEST(UndoMan, DisabledManagerCarriesOutAndKeepsNothing) {
  std::vector<std::string> journal;
  CUndoMan man;
  run(man, "b:A n:a e", journal);
  man.enable(0);
  EXPECT_EQ(man.is_enable(), 0);
  EXPECT_EQ(man.can_undo(), 0);
  // Removes the "del a" written when disabling discarded the history.
  journal.clear();

  // The depth is still counted while disabled, so begin and end stay balanced, but no operation is
  // created.
  EXPECT_EQ(man.begin_operation("B"), 1);
  EXPECT_EQ(man.get_cur_operation(), nullptr);
  EXPECT_EQ(man.do_command(new JournalCmd(&journal, "x"), 1), 1);
  // With 0 as second argument the command is not run, only deleted, and the call still reports
  // success.
  EXPECT_EQ(man.do_command(new JournalCmd(&journal, "y"), 0), 1);
  EXPECT_EQ(man.do_command(new JournalCmd(&journal, "z", 0), 1), 0);
  EXPECT_EQ(man.end_operation(0), 0);
  // Outside a bracket too, without any message.
  lftest::MessageBoxRecorder boxes;
  // An enabled manager would refuse this command and show a message box; a disabled one runs it,
  // deletes it and returns its result.
  EXPECT_EQ(man.do_command(new JournalCmd(&journal, "w"), 1), 1);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(join(journal), "do x, del x, del y, do z, del z, do w, del w");
  EXPECT_EQ(man.can_undo(), 0);
  EXPECT_EQ(man.can_redo(), 0);

  man.enable(1);
  run(man, "b:C n:c e", journal);
  EXPECT_EQ(describe(man.get_undo_list()), "C[c]");
}

TEST(UndoMan, DisablingInsideABracketDropsTheOperationAndStillBalances) {
  std::vector<std::string> journal;
  CUndoMan man;
  run(man, "b:A n:a", journal);
  man.enable(0);
  EXPECT_EQ(join(journal), "del a");
  // The bracket opened before disabling still counts, so this end brings the depth from 1 to 0,
  // and B later starts as an outer operation.
  EXPECT_EQ(man.end_operation(0), 0);
  man.enable(1);
  run(man, "b:B n:b e", journal);
  EXPECT_EQ(describe(man.get_undo_list()), "B[b]");
}

TEST(UndoMan, CommandOutsideABracketIsRefusedWithAMessage) {
  lftest::MessageBoxRecorder boxes;
  std::vector<std::string> journal;
  CUndoMan man;
  // Held by a unique_ptr because a refused command stays with the caller. If the manager deleted
  // it too, the reset below would free it twice.
  auto cmd = std::make_unique<JournalCmd>(&journal, "orphan");
  EXPECT_EQ(man.do_command(cmd.get(), 1), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], "do command前没有begin operation!");
  EXPECT_EQ(boxes.boxes()[0].buttons, platform::ui::Buttons::Ok);
  // Neither carried out nor taken over: the caller still owns it.
  EXPECT_TRUE(journal.empty());
  cmd.reset();
  EXPECT_EQ(join(journal), "del orphan");
  EXPECT_EQ(man.do_command(nullptr, 1), 0);
}

TEST(UndoMan, DestructionFreesEverythingOnce) {
  std::vector<std::string> journal;
  {
    CUndoMan man;
    // B waits in the redo list, since opening C does not empty that list; only completing C would.
    // All three places that can own commands are thus filled when the manager goes.
    run(man, "b:A n:a1 n:a2 e b:B n:b e u b:C n:c", journal);  // C still open
    journal.clear();
  }
  // The open operation first, then redo and undo lists; commands last to first.
  EXPECT_EQ(join(journal), "del c, del b, del a2, del a1");
}
