// 工具 › 批量更名 over every model of a large scene (bench/bigscene.h: boxes
// with a mesh and a material each) of 5,000 and then 50,000 models, as a user
// meets it in the editor:
//   open       the command, from its start until the dialog has drawn its
//              rows
//   OK         确 定: every model renamed "*_###", the editor's panels
//              following, until the editor is idle again
//   keystroke  one key typed into 模版 of the open dialog (a letter, then
//              Backspace, in turn), until the dialog has drawn it
// against these baselines:
//   open, OK   building the names alone: each chosen model's name read and
//              its new name made by hand, into a list (the least any batch
//              rename does)
//   keystroke  the same key typed into the same dialog over a screenful of
//              names: a keystroke should cost that whatever the selection
// Each ratio is the median of rounds that time the two alternately in this
// one process (bench/compare.h). After both sizes, each figure's growth from
// 5,000 to 50,000 models is printed: at most 10 (linear) for open and OK,
// about 1 for a keystroke. The views are left out of the editor while it is
// timed: drawing the models is the same work after any operation that
// changes what they show.
// Needs a display (run under xvfb-run). `bench_batchrename --keys N` types
// into the dialog over N names for five seconds and prints the time of a
// keystroke, to look at one under a profiler.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bigscene.h"
#include "bench/compare.h"
#include "editor/shell/app/app.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/world/world.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSizes[] = {5000, 50000};
constexpr int kRounds = 5;
constexpr int kScreenful = 20;
constexpr int kSelectAll = 32893;
// All of it computes (no file is read while timed): the processor time of
// this process leaves out what other programs take of a busy machine.
constexpr lfbench::Clock kClock = lfbench::Clock::process_cpu;

void settle() { lfbench::settle_editor(); }
void must(bool ok, const char* what) { lfbench::must_succeed(ok, "batchrename", what); }

double now_ms() { return lfbench::detail::now_ms(kClock); }

// The models' names as the scene has them, so that every OK renames each.
void name_models_afresh() {
  int i = 0;
  for (const auto& m : g_world->model_scene.models) m->set_name(("model" + std::to_string(i++)).c_str());
  g_world->update_ui(1);
  settle();
}

// The baseline of open and OK: the chosen models' names read and their new
// names ("*_###" from 0) made by hand.
std::size_t build_names() {
  std::vector<std::string> names;
  const auto& chosen = g_world->selection.get_list();
  names.reserve(chosen.size());
  long long number = 0;
  for (IVisItem* item : chosen) {
    std::string digits = std::to_string(number++);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    names.push_back(item->get_name() + "_" + digits);
  }
  return names.size();
}

// Whether the dialog's list has been drawn since `since` was cleared.
class ListDrawn : public QObject {
 public:
  ListDrawn() { qApp->installEventFilter(this); }
  ~ListDrawn() override { qApp->removeEventFilter(this); }
  bool drawn = false;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = qobject_cast<QWidget*>(obj);
      auto* list = w ? qobject_cast<QTreeView*>(w->parentWidget()) : nullptr;
      if (list && qobject_cast<CDlgRename*>(list->window())) drawn = true;
    }
    return false;
  }
};

struct Times {
  double open_ms = 0, ok_ms = 0;
};

// 工具 › 批量更名 over the selection, OK as soon as the dialog has drawn
// its rows.
Times rename_selection() {
  Times t;
  ListDrawn list;
  double ok_at = 0;
  QTimer hook;
  QObject::connect(&hook, &QTimer::timeout, [&]() {
    auto* dlg = qobject_cast<CDlgRename*>(QApplication::activeModalWidget());
    if (!dlg || !list.drawn) return;
    hook.stop();
    auto* ok = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_1"));
    must(ok != nullptr, "finding OK");
    ok_at = now_ms();
    ok->click();
  });
  hook.start(0);
  const double start = now_ms();
  must(g_mainframe->OnCommand(ID_BATCH_RENAME), "the command");
  settle();
  const double end = now_ms();
  must(ok_at > 0, "the dialog");
  t.open_ms = ok_at - start;
  t.ok_ms = end - ok_at;
  return t;
}

// A dialog over `names` on the screen, its template typed into.
struct TypedDialog {
  CDlgRename dlg;
  QLineEdit* tmpl = nullptr;
  bool erase = false;

  TypedDialog(std::vector<std::string> names, int x) {
    dlg.SetOldNames(std::move(names));
    dlg.move(x, 0);
    dlg.show();
    tmpl = dlg.findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_TEMPLATE));
    must(tmpl != nullptr, "finding 模版");
    tmpl->setFocus();
    tmpl->end(false);
    settle();
  }
  // One key, as the keyboard sends it, until drawn.
  void key() {
    const Qt::Key k = erase ? Qt::Key_Backspace : Qt::Key_A;
    const QString text = erase ? QString() : QStringLiteral("a");
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(tmpl, &press);
    QCoreApplication::sendEvent(tmpl, &release);
    erase = !erase;
    settle();
  }
};

struct Figures {
  lfbench::Comparison open, ok, key;
};

Figures time_size(const fs::path& home, int models) {
  const std::string scene = (home / ("big" + std::to_string(models) + ".lfd")).string();
  must(lfbench::write_big_scene(scene, models), "writing the scene");
  must(g_mainframe->GetFileCommands()->OpenSceneFile(scene) == 1, "opening the scene");
  settle();
  must(g_world->model_scene.models.size() == std::size_t(models), "the scene's models");
  g_mainframe->OnCommand(kSelectAll);
  settle();
  must(g_world->selection.size() == models, "selecting all");
  std::printf("scene: %d models, %.1f MB\n", models, double(fs::file_size(scene)) / 1048576.0);
  std::fflush(stdout);

  Figures f;
  const std::string label = std::to_string(models) + " models: ";
  {
    // Open and OK come from the same runs of the command, each round
    // alternating with the baseline.
    lfbench::detail::Rounds open, ok;
    std::size_t built = 0;
    auto baseline = [&]() {
      const double s = now_ms();
      built += build_names();
      return now_ms() - s;
    };
    name_models_afresh();
    rename_selection();
    baseline();
    for (int r = 0; r < kRounds; ++r) {
      name_models_afresh();
      const Times t = rename_selection();
      const double b = baseline();
      open.add(t.open_ms, b);
      ok.add(t.ok_ms, b);
    }
    must(built > 0, "building the names");
    must(g_world->model_scene.models.back()->get_name() ==
             "model" + std::to_string(models - 1) + "_" + std::to_string(models - 1),
         "the renaming");
    f.open = open.summary(1);
    f.ok = ok.summary(1);
    lfbench::print(label + "open / building the names alone", f.open);
    lfbench::print(label + "OK / building the names alone", f.ok);
  }
  {
    std::vector<std::string> names, screenful;
    for (IVisItem* item : g_world->selection.get_list()) names.push_back(item->get_name());
    screenful.assign(names.begin(), names.begin() + kScreenful);
    TypedDialog all(names, 0), few(screenful, 700);
    f.key = lfbench::compare([&] { all.key(); }, [&] { few.key(); }, 15, 100.0, kClock);
    lfbench::print(label + "keystroke / the same keystroke over a screenful of names", f.key);
  }
  g_mainframe->OnCommand(ID_FILE_CLOSE);
  settle();
  std::error_code ec;
  fs::remove(scene, ec);
  return f;
}

void print_growth(const char* what, double small_ms, double large_ms) {
  std::printf("%s %d -> %d models growth: %.2f (%.3f ms -> %.3f ms)\n", what, kSizes[0], kSizes[1],
              small_ms > 0 ? large_ms / small_ms : 0.0, small_ms, large_ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--keys") == 0) {
    QApplication qapp(argc, argv);
    std::vector<std::string> names;
    for (int i = 0; i < std::atoi(argv[2]); ++i) names.push_back("model" + std::to_string(i));
    TypedDialog typed(std::move(names), 0);
    const double start = now_ms();
    int keys = 0;
    for (; now_ms() - start < 5000.0; ++keys) typed.key();
    std::printf("%.3f ms a keystroke\n", 5000.0 / keys);
    return 0;
  }

  lfbench::BenchHome bench_home("batchrename");
  const fs::path& home = bench_home.path();
  QApplication qapp(argc, argv);
  lfbench::with_editor("batchrename", [&] {
    std::map<int, Figures> figures;
    for (int models : kSizes) figures[models] = time_size(home, models);
    const Figures& a = figures[kSizes[0]];
    const Figures& b = figures[kSizes[1]];
    print_growth("open", a.open.system_ms, b.open.system_ms);
    print_growth("OK", a.ok.system_ms, b.ok.system_ms);
    print_growth("keystroke", a.key.system_ms, b.key.system_ms);
    print_growth("baseline: building the names alone", a.ok.baseline_ms, b.ok.baseline_ms);
  });
  return 0;
}
