// The self-extracting stub "lfsfx.dll", run with a hand-made archive behind
// it: a sound archive starts the packed player; everything else is refused
// whole, with nothing started, nothing written outside and no folder left.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/file/filefun.h"
#include "pakpassword.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  unsigned type = AE_IFREG;
  int perm = 0644;
  std::string data;  // a link's target for AE_IFLNK
};

// A zip of the entries, encrypted with the password.
std::string make_zip(const std::vector<ZipEntry>& entries, const std::string& password) {
  std::size_t room = 1 << 20;
  for (const ZipEntry& z : entries) room += z.data.size() + z.data.size() / 8;
  std::vector<char> buf(room);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:encryption=aes256");
  archive_write_set_passphrase(a, password.c_str());
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  for (const ZipEntry& z : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, z.name.c_str());
    archive_entry_set_filetype(e, z.type);
    archive_entry_set_perm(e, static_cast<mode_t>(z.perm));
    if (z.type == AE_IFLNK) archive_entry_set_symlink(e, z.data.c_str());
    archive_entry_set_size(e, z.type == AE_IFREG ? static_cast<la_int64_t>(z.data.size()) : 0);
    archive_write_header(a, e);
    if (z.type == AE_IFREG) archive_write_data(a, z.data.data(), z.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), used);
}

class SfxTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    stub_ = lftest::TempDir::read(filefun::get_module_path() + "lfsfx.dll");
    ASSERT_FALSE(stub_.empty());
    temp_ = dir.path() / "t";
    outside_ = dir.path() / "outside";
    marker_ = dir.path() / "marker";
    fs::create_directories(temp_);
    fs::create_directories(outside_);
    setenv("TMPDIR", temp_.c_str(), 1);
    // Refusals here are read from stderr: no box waits on a display.
    const char* display = std::getenv("DISPLAY");
    old_display_ = display ? display : "";
    had_display_ = display != nullptr;
    unsetenv("DISPLAY");
  }
  void TearDown() override {
    if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1);
  }
  std::string old_display_;
  bool had_display_ = false;

  // The packed player: a script that writes where it runs, the modes of what
  // was unpacked and its arguments into the marker, then ends with 7.
  std::string player_script() const {
    return "#!/bin/sh\n{ pwd; stat -c %a \"$0\" ../DATA/demo.lfd ../..; printf '%s\\n' \"$@\"; } > '" +
           marker_.string() + "'\nexit 7\n";
  }
  std::vector<ZipEntry> sound_entries() const {
    return {{"hall/", AE_IFDIR, 0755, ""},
            {"hall/BIN/", AE_IFDIR, 0755, ""},
            {"hall/BIN/LFD-Player.exe", AE_IFREG, 0775, player_script()},
            {"hall/DATA/", AE_IFDIR, 0700, ""},
            {"hall/DATA/demo.lfd", AE_IFREG, 0666, "scene"}};
  }

  // Writes stub + archive as an executable file and runs it.
  platform::process::Result run(const std::string& archive, const std::vector<std::string>& args = {}) {
    const fs::path exe = dir.write("hall.exe", stub_ + archive);
    fs::permissions(exe, fs::perms(0755));
    return platform::process::run(exe.string(), args, lftest::kProgramWaitMs);
  }

  std::string stub_;
  fs::path temp_, outside_, marker_;
};

TEST_F(SfxTest, SoundArchiveRunsThePlayerInItsFolderAndCleansUp) {
  const auto r = run(make_zip(sound_entries(), LF_PAK_PASSWORD), {"--lf-first-frame", "two words"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 7);
  const std::string marker = lftest::TempDir::read(marker_);
  // pwd, the modes (player, scene, the private folder), then the arguments.
  const std::string folder = temp_.string() + "/lfsfx-";
  ASSERT_EQ(marker.rfind(folder, 0), 0u) << marker;
  const std::string unpacked = marker.substr(0, marker.find("/hall/BIN\n"));
  EXPECT_EQ(marker, unpacked + "/hall/BIN\n755\n644\n700\n" + unpacked + "/hall/DATA/demo.lfd\n--lf-first-frame\ntwo words\n");
  EXPECT_TRUE(fs::is_empty(temp_));
}

// While the player runs, a signal that asks the program to end is the
// player's: the stub passes it on, waits for the player's end and ends with
// its code, the folder removed.
TEST_F(SfxTest, ASignalWhileThePlayerRunsIsPassedOnToIt) {
  // The player notes the signal it got and ends with 3; its first line says
  // it runs (its parent, the stub, in a file put in place whole).
  const fs::path ready = dir.path() / "ready";
  const std::string player =
      "#!/bin/sh\n"
      "sleep 1000 & child=$!\n"
      "for s in INT TERM HUP; do trap \"kill $child; echo $s > '" + marker_.string() + "'; exit 3\" $s; done\n"
      "echo $PPID > '" + ready.string() + ".part' && mv '" + ready.string() + ".part' '" + ready.string() + "'\n"
      "wait $child\n";
  const std::string archive = make_zip({{"hall/BIN/LFD-Player.exe", AE_IFREG, 0755, player},
                                        {"hall/DATA/demo.lfd", AE_IFREG, 0644, "scene"}},
                                       LF_PAK_PASSWORD);
  const fs::path exe = dir.write("hall.exe", stub_ + archive);
  fs::permissions(exe, fs::perms(0755));
  const std::pair<int, const char*> signals[] = {{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}};
  for (const auto& [sig, name] : signals) {
    SCOPED_TRACE(name);
    fs::remove(marker_);
    fs::remove(ready);
    platform::process::Result r;
    std::thread t([&]() { r = platform::process::run(exe.string(), {}, lftest::kProgramWaitMs); });
    const bool running = lftest::wait_until([&]() { return fs::exists(ready); }, lftest::kProgramWaitMs);
    EXPECT_TRUE(running) << "the player never ran";
    const long stub = running ? std::atol(lftest::TempDir::read(ready).c_str()) : 0;
    EXPECT_GT(stub, 0);
    // To the stub alone, as `kill` and `timeout` send it.
    if (stub > 0) ::kill(static_cast<pid_t>(stub), sig);
    t.join();
    // Whatever of the run is left (a player the stub left behind) goes.
    if (stub > 0) ::kill(-static_cast<pid_t>(stub), SIGKILL);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(lftest::TempDir::read(marker_), std::string(name) + "\n");
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

// The folders the runs unpacked into, by name.
std::set<std::string> unpack_folders(const fs::path& temp) {
  std::set<std::string> out;
  for (const std::string& n : lftest::TempDir::names_in(temp))
    if (n.rfind("lfsfx-", 0) == 0 && n.size() == 12 && fs::is_directory(fs::symlink_status(temp / n))) out.insert(n);
  return out;
}

// A run killed while it unpacks leaves its folder; the next run of a built
// program removes it, but never the folder of a copy that still runs, nor
// one whose player still runs after its own run was killed, nor anything
// else in the temporary folder.
TEST_F(SfxTest, WhatKilledRunsLeftGoesWithTheNextRunButNotWhatRunningOnesHold) {
  // A player that says it runs (itself and its run, in a file put in place
  // whole) and runs until it is killed.
  auto blocking_archive = [this](const fs::path& ready, const std::string& bulk) {
    const std::string player = "#!/bin/sh\necho $$ $PPID > '" + ready.string() + ".part' && mv '" + ready.string() +
                               ".part' '" + ready.string() + "'\nexec sleep 1000\n";
    return make_zip({{"hall/BIN/LFD-Player.exe", AE_IFREG, 0755, player},
                     {"hall/DATA/bulk.bin", AE_IFREG, 0644, bulk},
                     {"hall/DATA/demo.lfd", AE_IFREG, 0644, "scene"}},
                    LF_PAK_PASSWORD);
  };
  auto write_exe = [this](const std::string& name, const std::string& archive) {
    const fs::path exe = dir.write(name, stub_ + archive);
    fs::permissions(exe, fs::perms(0755));
    return exe.string();
  };
  struct Ready {
    long player = 0, run = 0;
  };
  auto wait_ready = [](const fs::path& ready) {
    Ready r;
    if (lftest::wait_until([&]() { return fs::exists(ready); }, lftest::kProgramWaitMs))
      std::istringstream(lftest::TempDir::read(ready)) >> r.player >> r.run;
    return r;
  };

  // Killed while unpacking: the run and whatever it started end at once,
  // as the bulk behind the player is being written. (Had it got as far as
  // its player, that ends with it: its folder is left all the same.)
  std::string bulk(32 << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : bulk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string killed_exe = write_exe("killed.exe", blocking_archive(dir.path() / "killed-ready", bulk));
  long killed = 0;
  ASSERT_TRUE(platform::process::start_child(killed_exe, {}, {}, &killed));
  const bool unpacking = lftest::wait_until(
      [&]() {
        for (const std::string& n : unpack_folders(temp_))
          if (fs::exists(temp_ / n / "hall" / "BIN" / "LFD-Player.exe")) return true;
        return false;
      },
      lftest::kProgramWaitMs);
  ::kill(-static_cast<pid_t>(killed), SIGKILL);
  ASSERT_TRUE(unpacking) << "the run never unpacked";
  ASSERT_TRUE(lftest::wait_until([&]() { return lftest::process_ended(killed); }, lftest::kProgramWaitMs));
  const std::set<std::string> left = unpack_folders(temp_);
  ASSERT_EQ(left.size(), 1u);

  // A run killed while its player plays: the player holds the folder on.
  const fs::path orphan_ready = dir.path() / "orphan-ready";
  long orphan_run = 0;
  ASSERT_TRUE(platform::process::start_child(write_exe("orphan.exe", blocking_archive(orphan_ready, "bulk")), {}, {},
                                             &orphan_run));
  const Ready orphan = wait_ready(orphan_ready);
  ASSERT_GT(orphan.player, 0);
  EXPECT_EQ(orphan.run, orphan_run);
  ::kill(static_cast<pid_t>(orphan_run), SIGKILL);
  ASSERT_TRUE(lftest::wait_until([&]() { return lftest::process_ended(orphan_run); }, lftest::kProgramWaitMs));
  // A copy that still runs.
  const fs::path running_ready = dir.path() / "running-ready";
  long running_run = 0;
  ASSERT_TRUE(platform::process::start_child(write_exe("running.exe", blocking_archive(running_ready, "bulk")), {},
                                             {}, &running_run));
  const Ready running = wait_ready(running_ready);
  ASSERT_GT(running.player, 0);
  std::set<std::string> held = unpack_folders(temp_);
  for (const std::string& n : left) held.erase(n);
  ASSERT_EQ(held.size(), 2u);

  // What no run makes, or another user's.
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  dir.write("elsewhere/keep.bmp", "pixels");
  fs::create_directory_symlink(elsewhere, temp_ / "lfsfx-abcdef");
  dir.write("t/lfsfx-ghijkl", "a file");
  fs::create_directories(temp_ / "lfsfx-other");
  fs::create_directories(temp_ / "notes");
  std::set<std::string> others{"lfsfx-abcdef", "lfsfx-ghijkl", "lfsfx-other", "notes"};
  if (::geteuid() == 0) {
    fs::create_directories(temp_ / "lfsfx-Nob0dy");
    ASSERT_EQ(::chown((temp_ / "lfsfx-Nob0dy").c_str(), 65534, 65534), 0);
    others.insert("lfsfx-Nob0dy");
  }

  // The next run: the killed run's folder goes, and its own when it ends.
  const auto r = run(make_zip(sound_entries(), LF_PAK_PASSWORD));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 7);
  std::set<std::string> expected = others;
  expected.insert(held.begin(), held.end());
  EXPECT_EQ(lftest::TempDir::names_in(temp_), expected);
  for (const std::string& n : held) EXPECT_TRUE(fs::exists(temp_ / n / "hall" / "DATA" / "demo.lfd")) << n;

  // Once those players have ended, their folders go with the next run.
  ::kill(static_cast<pid_t>(orphan.player), SIGKILL);
  ::kill(-static_cast<pid_t>(running_run), SIGKILL);
  EXPECT_TRUE(lftest::wait_until([&]() { return lftest::process_ended(orphan.player) && lftest::process_ended(running_run); }, lftest::kProgramWaitMs));
  const auto again = run(make_zip(sound_entries(), LF_PAK_PASSWORD));
  ASSERT_TRUE(again.exited);
  EXPECT_EQ(again.exit_code, 7);
  EXPECT_EQ(lftest::TempDir::names_in(temp_), others);
  EXPECT_EQ(lftest::TempDir::read(elsewhere / "keep.bmp"), "pixels");
}

TEST_F(SfxTest, RefusesUnsafeOrForeignArchivesWhole) {
  struct Case {
    const char* what;
    std::string archive;
  };
  auto with = [this](std::vector<ZipEntry> extra, bool first = false) {
    auto e = sound_entries();
    e.insert(first ? e.begin() : e.end(), extra.begin(), extra.end());
    return make_zip(e, LF_PAK_PASSWORD);
  };
  const std::string sound = make_zip(sound_entries(), LF_PAK_PASSWORD);
  const std::vector<Case> cases{
      {"an entry climbing out", with({{"hall/../evil", AE_IFREG, 0644, "evil"}}, true)},
      {"an absolute entry", with({{(outside_ / "abs").string(), AE_IFREG, 0644, "abs"}}, true)},
      {"a link, then a file through it",
       with({{"hall/BIN", AE_IFLNK, 0777, outside_.string()}, {"hall/BIN/x", AE_IFREG, 0644, "x"}}, true)},
      {"a link at the end", with({{"hall/DATA/link", AE_IFLNK, 0777, "/etc/passwd"}})},
      {"another password", make_zip(sound_entries(), "another password")},
      {"a cut archive", sound.substr(0, sound.size() / 2)},
      {"no archive at all", ""},
      {"two top folders", with({{"other/x", AE_IFREG, 0644, "x"}})},
      {"no player",
       make_zip({{"hall/", AE_IFDIR, 0755, ""}, {"hall/DATA/demo.lfd", AE_IFREG, 0644, "scene"}}, LF_PAK_PASSWORD)},
      {"no scene",
       make_zip({{"hall/BIN/LFD-Player.exe", AE_IFREG, 0755, player_script()}}, LF_PAK_PASSWORD)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(marker_);
    const auto r = run(c.archive);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(marker_));
    EXPECT_TRUE(fs::is_empty(outside_));
    EXPECT_FALSE(fs::exists(dir.path() / "evil"));
    EXPECT_FALSE(fs::exists(temp_.parent_path() / "evil"));
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

// A temporary folder the program cannot unpack into is told as that: the
// folder and the system's reason, nothing started.
TEST_F(SfxTest, ATemporaryFolderItCannotUseIsNamedWithTheReason) {
  const fs::path missing = dir.path() / "no-such-folder";
  setenv("TMPDIR", missing.c_str(), 1);
  const fs::path exe = dir.write("hall.exe", stub_ + make_zip(sound_entries(), LF_PAK_PASSWORD));
  fs::permissions(exe, fs::perms(0755));
  std::string said;
  const auto r = platform::process::run(exe.string(), {}, lftest::kProgramWaitMs, {}, &said);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(said.rfind("lfsfx: 程序无法解压到临时文件夹 " + missing.string() + " (No such file or directory)", 0), 0u)
      << said;
  EXPECT_FALSE(fs::exists(marker_));
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
