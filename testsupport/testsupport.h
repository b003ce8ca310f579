// Shared test helpers: a message-box recorder that scripts answers and a
// temporary environment that keeps tests away from the user's own folders.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "testsupport/deadlines.h"

namespace lftest {

// Installs itself as the message-box handler for its lifetime, records every
// box and answers from a script (then with each box's default answer).
class MessageBoxRecorder {
 public:
  struct Box {
    std::string text;
    std::string caption;
    platform::ui::Buttons buttons;
    platform::ui::Icon icon;
    std::thread::id thread;
  };

  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void answer(platform::ui::Answer a);  // queue the next answer
  std::vector<Box> boxes() const;
  std::vector<std::string> texts() const;
  std::size_t count() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::deque<platform::ui::Answer> answers_;
  platform::ui::MessageBoxHandler previous_;
};

// Answers file dialogs from a script for its lifetime; records the requests.
class FileDialogScript {
 public:
  FileDialogScript();
  ~FileDialogScript();
  FileDialogScript(const FileDialogScript&) = delete;
  FileDialogScript& operator=(const FileDialogScript&) = delete;

  void accept(std::vector<std::string> paths, int filter_index = 0);
  void cancel();
  const std::vector<platform::ui::FileDialogRequest>& requests() const { return requests_; }

 private:
  std::deque<platform::ui::FileDialogResult> results_;
  std::vector<platform::ui::FileDialogRequest> requests_;
  platform::ui::FileDialogHandler previous_;
};

// A fresh folder for one test; XDG_CONFIG_HOME and TMPDIR point inside it
// while it lives, and so does the registry stand-in's machine store (the file
// machine_store(), not created); it is removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path config() const { return root_ / "config"; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }
  std::filesystem::path machine_store() const { return root_ / "machine" / "registry.conf"; }
  // Writes a file (parents made) and returns its path.
  std::filesystem::path write(const std::string& rel, const std::string& bytes) const;
  static std::string read(const std::filesystem::path& p);
  // The names of what a folder holds (none when it cannot be read).
  static std::set<std::string> names_in(const std::filesystem::path& folder);
  // Everything below a folder, by path relative to it ('/'-separated): a
  // file's bytes, a folder as "<dir>", a symbolic link as "-> <target>".
  // The file "filler" at the top, which a test writes to fill a small
  // disk, is left out.
  static std::map<std::string, std::string> tree(const std::filesystem::path& folder);

 private:
  std::filesystem::path root_;
  std::string old_config_, old_tmp_, old_machine_store_;
  bool had_config_ = false, had_tmp_ = false;
};

// Fixture form of TempDir.
class TempEnvTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// Runs the Qt event loop until pred() holds or timeout_ms passes. The time
// is only a safety net for a state that never comes (deadlines.h).
bool wait_until(const std::function<bool()>& pred, int timeout_ms = kStateWaitMs);

// Whether the process has ended: gone, or a zombie whose every thread has
// ended (its files, and the locks they held, are closed) and whose parent
// has not reaped it yet.
bool process_ended(long pid);

}  // namespace lftest
