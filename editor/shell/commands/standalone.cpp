#include "editor/shell/commands/standalone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/ini/inifile.h"
#include "core/log/log.h"
#include "editor/shell/dialogs/makepakdlg.h"
#include "editor/shell/filecmd/heldboxes.h"
#include "editor/shell/filecmd/safesave.h"
#include "outside/lf3d/world.h"
#include "pakpassword.h"
#include "platform/folders/folders.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/filecheck/chosenfile.h"
#include "render/saveopt/saveopt.h"

namespace {

namespace fs = std::filesystem;

void add_log(CBaseWorld* world, log_level level, const std::string& msg, const std::string& text = {}) {
  if (world && world->core && world->core->log) world->core->log->add_log(level, msg.c_str(), text.c_str());
}

void show(const std::string& text, QWidget* parent) {
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, parent);
}

// The build's temporary folder as the user knows it: $TMPDIR (or /tmp),
// without the trailing '/'. The build's own folders below it are never named
// to the user.
std::string build_temp_folder() { return platform::folders::without_slash(platform::folders::temp_folder()); }

// Whether a write into the staging folder failed because the temporary
// folder cannot take it (full, read-only, not ours to write), rather than
// for something the build read.
bool temp_folder_refused(int err, const std::string& folder) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EFBIG:
      return true;
    case EACCES:
    case EPERM:
      return ::access(folder.c_str(), W_OK) != 0;
    default:
      return false;
  }
}

// The lines a staging failure's box ends with: where the build could not
// write and why, and that nothing of the user's changed.
std::string staging_note(const std::string& scene, const std::string& output, int err) {
  std::string note = "\n编译用的临时文件夹 " + build_temp_folder() + " 已满或无法写入 (" + filefun::error_text(err) + ")。";
  note += scene.empty() ? "\n当前场景没有改变" : "\n场景文件 " + scene + " 没有改变";
  struct stat st {};
  if (!output.empty() && ::lstat(output.c_str(), &st) == 0) note += ", 原有的 " + output + " 也没有改变";
  return note + "。";
}

// Creates a fresh pack folder "<temp>~pak<number>/" of our own: a folder
// that is there already is never taken over (it might be packed and then
// deleted), another number is tried. "" when none could be made, with err
// set to the system's reason.
std::string create_pack_folder(int& err) {
  err = 0;
  errno = 0;
  const std::string temp = appinfo::get_lfd_temp_path();
  const int made_err = errno;
  if (temp.empty() || !filefun::path_exist(temp)) {
    // The folder helpers keep their reason to themselves: the temporary
    // folder's own state tells it, else what the last attempt left.
    const std::string base = platform::folders::temp_folder();
    err = ::access(base.c_str(), W_OK) != 0 ? errno : (made_err ? made_err : ENOSPC);
    return {};
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string p = temp + "~pak" + std::to_string(std::rand()) + "/";
    if (::mkdir(p.c_str(), 0700) == 0) return p;
    if (errno != EEXIST) {
      err = errno;
      return {};
    }
  }
  err = EEXIST;
  return {};
}

// The installation's libraries to pack: its regular files named "*.dll" or
// "*.so", less those the exclusion list names exactly.
std::vector<std::string> libraries_to_pack(const std::string& folder) {
  std::vector<std::string> excluded;
  inifile::get_str_list_from_ini(appinfo::get_preset_ini(), "pak_excluded_dll", excluded);
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
    const std::string name = it->path().filename().string();
    const bool lib = (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) ||
                     (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0);
    if (!lib) continue;
    bool skip = false;
    for (const std::string& x : excluded) skip |= x == name;
    if (!skip) out.push_back(it->path().string());
  }
  return out;
}

// The files the scene names go into the program as they are: a start-up
// picture the window cannot show, or a sound the program cannot play (a
// named pipe, a text file by a sound's name), refuses the build with its box
// and a log line, rather than a program that shows an empty box in its
// place or stays silent, and before the build's copy would read it. A file
// that is not there at all is built without and named with the success, as
// every file the save does not find; a window the program does not show
// needs no picture.
bool named_file_usable(CBaseWorld* world, QWidget* parent, const std::string& file, ChosenUse use, const char* what,
                       const char* where) {
  if (file.empty()) return true;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) return true;
  const std::string why = chosen_file_problem(file, use);
  if (why.empty()) return true;
  log_unusable_file(world && world->core ? world->core->log : nullptr, what, file, why);
  show(chosen_file_refusal(file, use, why) + "\n\n" + where + "编译Exe文件失败!", parent);
  return false;
}

bool scene_files_usable(CBaseWorld* world, QWidget* parent) {
  const CStartupInfo info = world->get_startup_info();
  if (info.show && !named_file_usable(world, parent, info.picture, ChosenUse::Picture, "介绍图片",
                                      "这是启动窗口的介绍图片 (运行 › 项目设置 › 启动窗口), 请另选一张图片。"))
    return false;
  for (const auto& music : world->music_man.get_musics())
    if (music && !named_file_usable(world, parent, music->get_sound_file(), ChosenUse::Sound, "声音文件",
                                    "这是场景的声音文件 (工具 › 声音文件库), 请另选一个声音文件。"))
      return false;
  return true;
}

}  // namespace

std::string GetPlayerExePath() { return appinfo::get_install_path() + "LFD-Player.exe"; }

std::string GetSfxModulePath(CBaseWorld* world, QWidget* parent) {
  const std::string stub = appinfo::get_install_path() + "lfsfx.dll";
  if (filefun::file_exist(stub)) return stub;
  add_log(world, log_error, "sfx not found!");
  show(world && world->core && world->core->log ? world->core->log->get_last_log_msg() : "sfx not found!", parent);
  return {};
}

int StagePakFiles(CBaseWorld* world, const std::string& staging, QWidget* parent, const std::string& output,
                  std::vector<std::string>* lacking) {
  platform::ui::WaitCursor wait;
  const std::string bin = staging + "BIN/";
  const std::string data = staging + "DATA/";
  // The scene as the user knows it, in every box of the staging.
  const std::string known = world ? world->get_project_filename() : std::string();
  // A failure to write into the staging folder is the temporary folder's:
  // the box says so, names the folder as the user knows it and tells that
  // nothing of the user's changed. Anything else names what could not be
  // read.
  auto failed = [&](const std::string& what, const std::string& source, int err, const std::string& folder) {
    if (temp_folder_refused(err, folder))
      show(what + staging_note(known, output, err), parent);
    else
      show(what + "\n" + source + ": " + filefun::error_text(err), parent);
    add_log(world, log_error, what + ": ", source + " (" + filefun::error_text(err) + ")");
    return 0;
  };
  std::error_code ec;
  for (const std::string& folder : {bin, data}) {
    fs::create_directories(folder, ec);
    if (ec) return failed("Can't create pak path!", build_temp_folder(), ec.value(), staging);
  }

  // The staging folder is new and ours: every file goes in as a new one.
  const std::string player = GetPlayerExePath();
  filefun::copy_file_as_new(player, bin + filefun::get_pure_filename(player, 1), ec);
  if (ec) return failed("Err Copy Player File", player, ec.value(), bin);
  for (const std::string& lib : libraries_to_pack(appinfo::get_install_path())) {
    filefun::copy_file_as_new(lib, bin + filefun::get_pure_filename(lib, 1), ec);
    if (ec) return failed("err copy dll", lib, ec.value(), bin);
  }
  // The player cannot run without its data: a folder that is there but
  // cannot be copied fails the build.
  const std::string runtime = appinfo::get_runtime_data_path();
  if (filefun::path_exist(runtime)) {
    std::string source;
    if (!filefun::copy_tree_as_new(runtime, bin + "SysDataR", bin + "SysDataR-part", ec, &source))
      return failed("Err copy run-time data: " + runtime, source, ec.value(), bin);
  }

  const std::string scene = data + "demo.lfd";
  const std::string textures = appinfo::get_lfd_texture_path(scene);
  fs::create_directories(textures, ec);
  if (ec) return failed("Err create tex path", build_temp_folder(), ec.value(), data);
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.tex_path = textures;
  opt.convert_to_dds = 1;
  opt.write_all = 0;
  // The scene goes into the build under a name of the build's in a private
  // folder. Its save reports to the build: a copy the temporary folder
  // cannot take is no failure of the user's scene, which the save never
  // touches.
  HeldBoxes save_boxes(world && world->core ? world->core->log : nullptr);
  int err = 0;
  const int saved = SafeSaveProject(world, scene, &opt, parent, known.empty() ? "未命名" : known, &err);
  save_boxes.release();
  if (saved) {
    save_boxes.show_held();
    if (lacking)
      for (const CSaveOpt::Missing& m : opt.missing) lacking->push_back(m.what + ": " + m.file);
    return 1;
  }
  std::vector<platform::ui::MessageBoxRequest> said = save_boxes.take_held();
  if (temp_folder_refused(err, data)) {
    show("场景副本保存失败" + staging_note(known, output, err), parent);
  } else {
    // Something of the scene could not be read: the save's own words,
    // which name it.
    for (const platform::ui::MessageBoxRequest& r : said)
      platform::ui::message_box(r.text, r.caption, r.buttons, r.icon, r.parent);
  }
  return 0;
}

namespace {

// Why the archiver failed, from its last line "pak: <file>: <why>": about
// the output (the file the user chose) or about a file of the pack folder,
// which the user never sees named. Empty when it said nothing.
struct PackerReason {
  std::string line;  // the whole line, for the log
  std::string why;
  bool about_output = false;
};

PackerReason packer_reason(const std::string& said, const std::string& output) {
  PackerReason r;
  std::string text = said;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t nl = text.rfind('\n');
  const std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
  const std::string head = "pak: ";
  if (line.compare(0, head.size(), head) != 0) return r;
  r.line = line;
  const std::string about_output = head + output + ": ";
  if (line.compare(0, about_output.size(), about_output) == 0) {
    r.why = line.substr(about_output.size());
    r.about_output = true;
  } else if (const std::size_t colon = line.rfind(": "); colon != std::string::npos && colon >= head.size()) {
    r.why = line.substr(colon + 2);
  }
  return r;
}

}  // namespace

int RunPacker(CBaseWorld* world, const std::string& output, const std::string& stub, const std::string& staging,
              QWidget* parent) {
  platform::ui::WaitCursor wait;
  if (!filefun::file_exist(stub)) {
    show("Error sfx file not exist!", parent);
    return 0;
  }
  // An old output stays where it is: the archiver puts the new one in its
  // place only once it is complete, so a build that fails (a full disk)
  // leaves the user's old program as it was.
  struct stat old {};
  const bool existed = ::lstat(output.c_str(), &old) == 0;
  const std::string packer = appinfo::get_install_path() + "pak.dll";
  if (!filefun::file_exist(packer)) {
    show("Packer File Not Exist!", parent);
    return 0;
  }
  // The arguments travel as a vector and the pack folder is the program's
  // own working folder: no quoting to get wrong, and our working folder
  // stays as it is. What it says on failure tells the user why.
  const std::string pack = filefun::get_up_level_path(staging);
  const std::string name = filefun::get_last_path_name(staging);
  std::string said;
  const auto r = platform::process::run(
      packer, {"a", std::string("-hp") + LF_PAK_PASSWORD, "-sfx" + stub, output, name}, -1, pack, &said);
  if (!r.started) {
    show("Error Invoke!", parent);
    return 0;
  }
  if (r.exited && r.exit_code == 255) {
    show("压缩过程被用户中断，打包失败!", parent);
    return 0;
  }
  if (r.exited && r.exit_code == 0 && filefun::file_exist(output)) return 1;

  // Anything else is a failure, whatever the program meant by it.
  std::string what;
  if (!r.exited)
    what = "Packer ended by signal " + std::to_string(r.signal);
  else if (r.exit_code != 0)
    what = "Packer failed with exit code " + std::to_string(r.exit_code);
  else
    what = "Packer wrote no file";
  PackerReason reason = packer_reason(said, output);
  add_log(world, log_error, what + ": ", output + (reason.line.empty() ? std::string() : " (" + reason.line + ")"));
  if (reason.why.empty()) {
    if (!r.exited)
      reason.why = ::strsignal(r.signal);
    else if (r.exit_code == 0)
      reason.why = filefun::error_text(ENOENT);
    else
      reason.why = what;
  }
  // An old output the new one could not replace stays: the box says so.
  const char* what_failed = existed && reason.about_output ? ", 该文件已存在，并且无法覆盖" : ", 编译Exe文件失败";
  show(output + what_failed + " (" + reason.why + ")!", parent);
  return 0;
}

int MakeStandaloneExe(CBaseWorld* world, std::string& output_path, QWidget* parent) {
  if (!world) return 0;
  if (output_path.empty() && !world->get_project_filename().empty())
    output_path = filefun::get_rename_ext_file(world->get_project_filename(), ".exe");

  int ok = 0;
  std::string pack;
  // What the scene names that the build did not find: the program goes
  // without it, and the user is told so with the success.
  std::vector<std::string> lacking;
  // The build's failure boxes wait until the pack folder is gone: on a full
  // disk its room is given back before the user reads why.
  std::optional<HeldBoxes> held;
  if (RunMakePakDialog(output_path, parent) && scene_files_usable(world, parent)) {
    held.emplace(world->core ? world->core->log : nullptr);
    // The archiver runs in the pack folder: a relative output would land in
    // it and be deleted with it.
    if (!output_path.empty() && output_path[0] != '/') output_path = filefun::get_cur_dir() + output_path;
    const std::string name = filefun::get_pure_filename(output_path, 0);
    int err = 0;
    if (name.empty() || name == "." || name == "..") {
      show("Can't create pak path!", parent);
    } else if ((pack = create_pack_folder(err)).empty() || ::mkdir((pack + name).c_str(), 0700) != 0) {
      if (!pack.empty()) err = errno;
      const std::string known = world->get_project_filename();
      show("Can't create pak path!" + staging_note(known, output_path, err), parent);
    } else {
      const std::string staging = pack + name + "/";
      if (StagePakFiles(world, staging, parent, output_path, &lacking)) {
        const std::string stub = GetSfxModulePath(world, parent);
        ok = RunPacker(world, output_path, stub, staging, parent);
      }
    }
  }
  if (!pack.empty()) {
    platform::ui::WaitCursor wait;
    filefun::delete_file_or_dir(pack, 0);
  }
  if (held) {
    held->release();
    held->show_held();
  }

  if (!ok) {
    add_log(world, log_error, "Failed to build EXE! ", output_path);
    return 0;
  }
  add_log(world, log_info, "Build EXE Ok! ", output_path);
  file_status st;
  const double mb = filefun::get_file_status(output_path, st) && st.size >= 0 ? st.size / 1048576.0 : 0.0;
  std::ostringstream size;  // numbers in messages are written in the "C" locale
  size.imbue(std::locale::classic());
  size << std::fixed << std::setprecision(3) << mb;
  std::string lacks;
  if (!lacking.empty()) {
    lacks = "\n\n但生成的程序缺少以下文件 (编译时找不到):";
    for (const std::string& l : lacking) lacks += "\n" + l;
  }
  const auto a = platform::ui::message_box(output_path + " \n\n文件大小 = " + size.str() + " M \n\n编译Exe文件成功!" +
                                               lacks + (lacks.empty() ? " " : "\n\n") + "你是否希望现在对它进行测试?",
                                           {}, platform::ui::Buttons::YesNo, platform::ui::Icon::Question, parent);
  // The test run is our child, reaped when it ends; closing the editor
  // leaves it running.
  if (a == platform::ui::Answer::Yes) platform::process::start_child(output_path, {});
  return 1;
}
