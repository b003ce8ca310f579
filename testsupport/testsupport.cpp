/*
 * Gives tests private surroundings and scripted answers: handlers that take over message boxes and
 * file dialogs, a temporary folder that the environment and the registry's machine store point at,
 * and waits for a condition or a process's end. The recorder, the dialog script and the folder
 * each save the setting they replace and put it back when destroyed, so nested ones must go in the
 * reverse order of their making.
 */
#include "testsupport/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/registry/registry.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include <fstream>
#include <sstream>

namespace lftest {

MessageBoxRecorder::MessageBoxRecorder() {
  previous_ = platform::ui::set_message_box_handler([this](const platform::ui::MessageBoxRequest& r) {
    // The lock covers the boxes and the queued answers together, since a box may come up on
    // another thread than the test's. Each queued answer serves one box, in order; after the last
    // one, boxes get their default answer.
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(Box{r.text, r.caption, r.buttons, r.icon, std::this_thread::get_id()});
    if (!answers_.empty()) {
      platform::ui::Answer a = answers_.front();
      answers_.pop_front();
      return a;
    }
    return platform::ui::default_answer(r.buttons);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::ui::set_message_box_handler(std::move(previous_)); }

void MessageBoxRecorder::answer(platform::ui::Answer a) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(a);
}

std::vector<MessageBoxRecorder::Box> MessageBoxRecorder::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> MessageBoxRecorder::texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const Box& b : boxes_) out.push_back(b.text);
  return out;
}

std::size_t MessageBoxRecorder::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_.size();
}

void MessageBoxRecorder::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.clear();
}

FileDialogScript::FileDialogScript() {
  previous_ = platform::ui::set_file_dialog_handler([this](const platform::ui::FileDialogRequest& r) {
    requests_.push_back(r);
    // With the script used up, a dialog gets the same result that cancel() queues, so it does not
    // wait for a user.
    if (results_.empty()) return platform::ui::FileDialogResult{};
    platform::ui::FileDialogResult res = results_.front();
    results_.pop_front();
    return res;
  });
}

FileDialogScript::~FileDialogScript() { platform::ui::set_file_dialog_handler(std::move(previous_)); }

void FileDialogScript::accept(std::vector<std::string> paths, int filter_index) {
  platform::ui::FileDialogResult r;
  r.accepted = true;
  r.paths = std::move(paths);
  r.filter_index = filter_index;
  results_.push_back(std::move(r));
}

void FileDialogScript::cancel() { results_.push_back(platform::ui::FileDialogResult{}); }

static std::filesystem::path make_unique_dir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string templ = (base / "lftest-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a null
  // character.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "mkdtemp failed";
    return base;
  }
  return std::filesystem::path(buf.data());
}

namespace {

// XDG_DATA_HOME before each living TempDir (they nest), so the user's data
// folder of the machine is never written by a test.
std::vector<std::optional<std::string>> g_saved_data_home;

}  // namespace

// root_ is made while TMPDIR still has its old value, so a nested TempDir lies inside the outer
// one's temporary folder.
TempDir::TempDir() : root_(make_unique_dir()) {
  if (const char* c = std::getenv("XDG_CONFIG_HOME")) { had_config_ = true; old_config_ = c; }
  if (const char* t = std::getenv("TMPDIR")) { had_tmp_ = true; old_tmp_ = t; }
  const char* d = std::getenv("XDG_DATA_HOME");
  // An unset variable is kept as nullopt, apart from an empty one, so that the destructor can
  // unset it again.
  g_saved_data_home.push_back(d ? std::optional<std::string>(d) : std::nullopt);
  std::filesystem::create_directories(config());
  // This folder must exist before TMPDIR names it: temp_directory_path reports an error for a
  // missing one, and a nested TempDir would then fall back to /tmp.
  std::filesystem::create_directories(tmp());
  setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  setenv("TMPDIR", tmp().c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  old_machine_store_ = platform::registry::set_machine_store(machine_store().string());
}

// Puts the settings back first and deletes the folder last, when they no longer point into it. The
// data home comes off the end of a shared stack, which is right only if the newest TempDir goes
// first.
TempDir::~TempDir() {
  platform::registry::set_machine_store(old_machine_store_);
  if (had_config_) setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  if (had_tmp_) setenv("TMPDIR", old_tmp_.c_str(), 1); else unsetenv("TMPDIR");
  if (!g_saved_data_home.empty()) {
    const std::optional<std::string> old = g_saved_data_home.back();
    g_saved_data_home.pop_back();
    if (old) setenv("XDG_DATA_HOME", old->c_str(), 1); else unsetenv("XDG_DATA_HOME");
  }
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder on its next step, so adding the rights now lets it into one
    // that was closed. Links are passed over because permissions() follows them and would change a
    // folder elsewhere.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempDir::write(const std::string& rel, const std::string& bytes) const {
  // `rel` has to be relative: joining an absolute path would drop root_.
  std::filesystem::path p = root_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string TempDir::read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Takes a snapshot that can be compared with another by ==, keyed by path relative to the folder.
// Links are noted by their target and not followed; a folder that cannot be opened gives an empty
// map.
std::map<std::string, std::string> TempDir::tree(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    // Leaves out only an entry of this name directly in the folder; "sub/filler" is still listed.
    if (rel == "filler") continue;
    std::error_code lec;
    if (it->is_symlink(lec))
      out[rel] = "-> " + fs::read_symlink(it->path(), lec).string();
    else
      out[rel] = it->is_directory(lec) ? "<dir>" : read(it->path());
  }
  return out;
}

std::set<std::string> TempDir::names_in(const std::filesystem::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.insert(it->path().filename().string());
  return out;
}

// The condition is tested before the clock, so it gets one try even with a timeout of 0 and
// another after the last wait. With an application object the wait runs its events, so conditions
// that depend on signals or timers can come true.
bool wait_until(const std::function<bool()>& pred, int timeout_ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeout_ms) return false;
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    else
      QThread::msleep(1);
  }
  return true;
}

bool process_ended(long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream f(proc + "/stat");
  std::string line;
  if (!std::getline(f, line)) return true;
  // The command name stands in parentheses and may hold ")" itself, so the last one counts: in "42
  // (a) b) Z 1" the state is the Z two places after it.
  const std::size_t paren = line.rfind(')');
  if (paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z') return false;
  // The first thread is a zombie as soon as it has ended; the process's
  // files are closed only once every other thread has ended too.
  std::error_code ec;
  // For pid 42, tasks 42 and 43 mean it is still running, 42 alone that it has ended.
  for (std::filesystem::directory_iterator t(proc + "/task", ec), end; !ec && t != end; t.increment(ec))
    if (t->path().filename() != std::to_string(pid)) return false;
  return true;
}

}  // namespace lftest
