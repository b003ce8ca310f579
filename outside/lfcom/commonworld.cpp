/*
 * Chooses the mouse tool of the active view and carries out commands that need a menu, a tool or
 * file dialogs. The view commands do nothing without an active view. The command slots at the top
 * pass straight to CBaseWorld. The largest part, the video export, asks for a file and a folder,
 * then converts and writes each picture from inside the player's read callback, which shares the
 * overwrite answer, the failure text and the list of new files with the code after it.
 */
#include "outside/lfcom/commonworld.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/status.h"
#include "core/math/saturate.h"
#include "platform/imageio/imageio.h"
#include "platform/media/player.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "core/filedlg/filedlg.h"
#include "outside/lfcom/camcontrol.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/mtrun.h"

CCommonWorld::CCommonWorld() = default;
CCommonWorld::~CCommonWorld() = default;

int CCommonWorld::execute_cmd(std::uint32_t cmd, std::uint32_t p1, std::uint32_t p2) {
  return CBaseWorld::execute_cmd(cmd, p1, p2);
}

int CCommonWorld::execute_str_cmd(const std::string& text) { return CBaseWorld::execute_str_cmd(text); }

void CCommonWorld::api_close_demo() { CBaseWorld::api_close_demo(); }

// The run's tool needs both the run state and a run time. CDlgRun::run_me therefore sets the state
// and builds its CRunTime before calling this.
void CCommonWorld::create_proper_mt_from_active_view() {
  if (!active_view) return;
  if (world_state == WS_RUN && run_time)
    set_mt(new CMtRun(this, active_view));
  else
    set_mt(new CCamControl(this, active_view, 1, 0));
}

int CCommonWorld::api_show_cam_list(QWidget* owner) {
  if (!active_view) return 0;
  QMenu menu(owner);
  menu.addAction("当前视图")->setData(1);
  menu.addSeparator();
  for (std::size_t i = 0; i < cam_scene.cams.size(); ++i) {
    QAction* a = menu.addAction(QString());
    platform::ui::set_name_entry(a, QString::fromStdString(cam_scene.cams[i]->get_name()), platform::ui::Elide::End,
                                 &menu);
    // Entry ids are the camera index plus 2, because 1 is the current view and 0 or less means
    // nothing was chosen. Camera 3 gets id 5, and 5 - 2 finds it again below.
    a->setData(static_cast<int>(i) + 2);
    a->setCheckable(true);
    a->setChecked(active_view->get_def_cam_obj() == cam_scene.cams[i]);
  }
  const int cmd = menufun::pop_menu(&menu, owner, 0);
  if (cmd <= 0) return 0;
  api_switch_cam(cmd == 1 ? nullptr : cam_scene.cams[static_cast<std::size_t>(cmd - 2)].get());
  return 1;
}

void CCommonWorld::api_set_mt_rotate(int mode, int second_mode) {
  if (!active_view) return;
  auto* cur = dynamic_cast<CCamControl*>(get_mt());
  // A camera tool already orbiting is kept and only its view's camera flips q3_rotate; second_mode
  // plays no part then.
  if (mode <= 1 && cur && cur->get_name() == CCamControl::s_name && cur->get_cam_ctrl_mode() == CCamControl::MODE_ORBIT) {
    if (ICamObj* obj = active_view->get_def_cam_obj()) obj->q3_rotate = obj->q3_rotate ? 0 : 1;
    return;
  }
  set_mt(new CCamControl(this, active_view, mode, second_mode));
}

void CCommonWorld::api_set_mt_pick(std::function<int(void*, IVisItem*)> callback, void* owner, const char* name) {
  if (!active_view) return;
  set_mt(new CMtPick(this, active_view, std::move(callback), owner, name));
}

int CCommonWorld::api_exp_avi_frames(QWidget* parent) {
  using namespace platform::ui;
  FileDialogRequest ask_video;
  ask_video.mode = FileDialogMode::Open;
  ask_video.title = "选择视频文件";
  ask_video.filters = {{"AVI 视频 (*.avi)", {"*.avi"}}, {"所有文件 (*.*)", {"*"}}};
  ask_video.parent = parent;
  const FileDialogResult video = file_dialog(ask_video);
  if (!video.accepted || video.paths.empty()) return 0;
  FileDialogRequest ask_folder;
  ask_folder.mode = FileDialogMode::Folder;
  ask_folder.title = "选择输出文件夹";
  ask_folder.parent = parent;
  const FileDialogResult folder = file_dialog(ask_folder);
  if (!folder.accepted || folder.paths.empty()) return 0;

  platform::media::Player player;
  const std::string refused = player.open(video.paths[0]);
  if (!refused.empty()) {
    message_box("无法读取视频文件 " + video.paths[0] + ":\n" + refused, "LFD-Studio", Buttons::Ok, Icon::Warning,
                parent);
    return 0;
  }
  // Only the file's own name (without folders) goes into the pictures' names.
  const std::string stem = std::filesystem::path(video.paths[0]).stem().string();
  std::string out_dir = folder.paths[0];
  if (!out_dir.empty() && out_dir.back() != '/') out_dir += '/';

  // The length and rate come from the file's headers, which may claim any
  // number of frames: a count beyond int fills the bar's range.
  const int expected = std::max(1, saturate_round<int>(player.duration() * player.frame_rate()));
  CProgressBar progress(core ? core->status : nullptr, expected, "导出AVI序列帧");
  file_overwrite_flag overwrite = fo_ask;
  int written = 0;
  std::string failed;
  // The pictures this export adds to the folder: when it fails they go again,
  // so that no part of the sequence is left looking like the whole video.
  std::vector<std::string> made;
  std::vector<std::uint8_t> rgb, jpeg;
  const std::string read_error = player.read_all_frames([&](const platform::media::Frame& f) {
    // After a failure the remaining pictures are passed over, so the first error is the one
    // reported.
    if (!failed.empty()) return;
    char number[16];
    // Four digits are a minimum: picture 7 gives _0007 and picture 12345 gives _12345.
    std::snprintf(number, sizeof number, "_%04lld", static_cast<long long>(f.number));
    const std::string target = out_dir + stem + number + ".jpg";
    // Set before the overwrite question, so skipped pictures move the bar too. The minimum is
    // taken in 64 bits, before the cast to int could cut a large number.
    progress.set_pos(static_cast<int>(std::min<std::int64_t>(f.number + 1, expected)));
    std::error_code ec;
    // Looks at a link itself and not at its target, so a link that leads nowhere still counts as
    // an existing file.
    const bool fresh = !std::filesystem::exists(std::filesystem::symlink_status(target, ec));
    if (!fresh) {
      if (overwrite == fo_skip_all) return;
      if (overwrite == fo_ask) {
        const fo_dlg_btn answer = pop_file_overwrite_dlg(video.paths[0].c_str(), target.c_str(), nullptr);
        // A plain no skips this picture only and a plain yes replaces this one only; the answers
        // for all are kept in overwrite, so later pictures do not ask.
        if (answer == fo_btn_no) return;
        if (answer == fo_btn_no_all) {
          overwrite = fo_skip_all;
          return;
        }
        if (answer == fo_btn_yes_all) overwrite = fo_overwrite_all;
      }
    }
    // Packs rows of four byte pixels, which may be padded to stride, into tight three byte rows.
    // Source bytes 2, 1, 0 become red, green, blue; the fourth is dropped.
    rgb.resize(static_cast<std::size_t>(f.width) * f.height * 3);
    for (int y = 0; y < f.height; ++y) {
      const std::uint8_t* src = f.pixels + static_cast<std::size_t>(y) * f.stride;
      std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(y) * f.width * 3;
      for (int x = 0; x < f.width; ++x) {
        dst[3 * x] = src[4 * x + 2];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x];
      }
    }
    std::string why;
    if (!platform::imageio::encode_jpeg(rgb.data(), f.width, f.height, 3, 90, jpeg, &why) ||
        !platform::imageio::write_file_replacing(target, jpeg.data(), jpeg.size(), &why)) {
      failed = "无法写入文件 " + target + ":\n" + why;
      return;
    }
    // Replaced files are left out, so a later failure does not delete a file that was there before
    // the export.
    if (fresh) made.push_back(target);
    ++written;
  });
  progress.end();
  if (!failed.empty()) {
    for (const std::string& file : made) {
      std::error_code ec;
      // Only files really removed are taken off the count. With 10 written, 3 of them
      // replacements, removing the 7 new ones leaves 3.
      if (std::filesystem::remove(file, ec)) --written;
    }
    message_box(failed, "LFD-Studio", Buttons::Ok, Icon::Warning, parent);
  } else if (!read_error.empty() && core && core->log) {
    core->log->add_log(log_warning, "视频读取中断: ", read_error.c_str());
  }
  return written;
}
