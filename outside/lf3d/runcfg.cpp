/*
 * Stores the run configuration and the start-up window's information as typed pak directories and
 * reads them back. A reader first resets the object, then checks the node's type, then takes the
 * keys, so missing keys keep their defaults and a key of the wrong type ends the read with 0. The
 * start-up information can also travel as a pak file of its own, which wraps the same node writer
 * and reader and puts the picture's bytes in a second node beside it.
 */
#include "outside/lf3d/runcfg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "platform/userfile/userfile.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"

using namespace lf3dio;

namespace {
// The writers and the readers below share these names; changing one makes nodes already saved
// under it fail is_typed_dir.
const char kRunCfgType[] = "LfRunCfg";
const char kStartupType[] = "LfStartupInfo";

// The type key's own node type is tested before its text is compared, so a damaged key is refused
// without asking the pak layer for a string it does not hold. A null node answers false, which
// lets callers pass the result of find() straight in.
bool is_typed_dir(CPakNode* node, const char* type) {
  if (!node || node->get_node_type() != NODE_DIR) return false;
  CPakNode* t = node->find("LF_TYPE");
  return t && t->get_node_type() == NODE_STR32 && node->is_type("LF_TYPE", type);
}
}  // namespace

CPakNode* CRunCfg::save_to_node(CPakNode* parent, const char* name) const {
  CPakNode* dir = parent ? parent->create_dir_node(name) : nullptr;
  if (!dir) return nullptr;
  put_str32(dir, "LF_TYPE", kRunCfgType);
  put_text(dir, "wnd_title", wnd_title);
  put_int(dir, "full_screen", full_screen);
  put_int(dir, "width", width);
  put_int(dir, "height", height);
  put_guid(dir, "init_cam", init_cam);
  // Without an event no child is written, and load_from_node takes the missing child as no event.
  if (startup_event) startup_event->save_event_to_node(dir, "startup_event");
  return dir;
}

int CRunCfg::load_from_node(CPakNode* node) {
  set_default();
  if (!is_typed_dir(node, kRunCfgType)) return 0;
  if (!get_text(node, "wnd_title", wnd_title) || !get_int(node, "full_screen", full_screen) ||
      !get_int(node, "width", width) || !get_int(node, "height", height) || !get_guid(node, "init_cam", init_cam))
    return 0;
  if (CPakNode* e = node->find("startup_event")) {
    // The event is read into a fresh object and assigned only once it is whole, so a damaged one
    // never becomes the start-up event.
    auto ev = make_com_ptr(new IBaseEvent());
    if (!ev->load_event_from_node(e)) return 0;
    startup_event = ev;
  }
  return 1;
}

std::string CStartupInfo::get_def_readme_text() {
  return "操作说明:\r\n"
         "    方向键或 W、S、A、D 键: 前后左右移动\r\n"
         "    按住鼠标左键拖动: 转动视角\r\n"
         "    鼠标滚轮: 拉近或推远\r\n"
         "    Esc: 退出";
}

std::string CStartupInfo::get_def_hw_info_text() {
  return "处理器: 1 GHz 以上\r\n"
         "内存: 512 MB 以上\r\n"
         "显卡: 支持 OpenGL 2.1, 显存 128 MB 以上";
}

CPakNode* CStartupInfo::save_to_node(CPakNode* parent, const char* name, CSaveOpt* opt, CBaseLog* log) const {
  CPakNode* dir = parent ? parent->create_dir_node(name) : nullptr;
  if (!dir) return nullptr;
  put_str32(dir, "LF_TYPE", kStartupType);
  put_text(dir, "title", title);
  // With save options the name stored is the one keep_named_file answers, while the member keeps
  // its own; without them the name is stored as it stands.
  put_text(dir, "picture", opt ? opt->keep_named_file(picture, log, "介绍图片") : picture);
  put_text(dir, "description", description);
  put_text(dir, "hardware", hardware);
  put_text(dir, "password", password);
  put_int(dir, "show", show);
  std::string list;
  // Each line gets a closing break, the last one too, so empty lines survive: "a", "", "b" becomes
  // "a\n\nb\n" and splits back into three. A line that itself holds a break comes back as two.
  for (const std::string& line : info_list) list += line + "\n";
  put_text(dir, "list", list);
  return dir;
}

int CStartupInfo::load_from_node(CPakNode* node, const CTexPathInfo* where) {
  set_default();
  if (!is_typed_dir(node, kStartupType)) return 0;
  if (!get_text(node, "title", title) || !get_text(node, "picture", picture) ||
      !get_text(node, "description", description) || !get_text(node, "hardware", hardware) ||
      !get_text(node, "password", password) || !get_int(node, "show", show))
    return 0;
  // An empty name means no picture and must stay empty, so it is not joined to a folder.
  if (where && !picture.empty()) picture = where->get_direct_filename(picture);
  std::string list;
  if (!get_text(node, "list", list)) return 0;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find('\n', start);
    // Text without a final break still yields its last line: "a\nb" gives "a", then "b" with the
    // end taken as the text's length.
    if (end == std::string::npos) end = list.size();
    info_list.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return 1;
}

int CStartupInfo::save_startup_info_to_tpk_file(CBaseLog* log, const std::string& path, int, int* error) const {
  if (error) *error = 0;
  // A picture that cannot be read (not there, a named pipe) goes without.
  std::vector<std::uint8_t> picture_bytes;
  if (!picture.empty()) platform::userfile::read_all(picture, picture_bytes);
  CPakFile pak;
  if (!pak.create(path)) {
    // EIO stands in when the pak gives no reason, so a failure never reports 0 through `error`.
    if (error) *error = pak.get_write_error() ? pak.get_write_error() : EIO;
    if (log) log->add_log(log_error, "Can not create file: ", path.c_str());
    return 0;
  }
  save_to_node(pak.get_root(), "startup_info");
  if (!picture_bytes.empty())
    pak.get_root()->create_buf_node("picture_data", picture_bytes.data(), static_cast<int>(picture_bytes.size()),
                                    BUF_RAW);
  // Success is decided only here, when the pak is closed; the error is taken before the unlink
  // below.
  if (!pak.close_file()) {
    if (error) *error = pak.get_write_error() ? pak.get_write_error() : EIO;
    // What part of it was written is of no use to anyone.
    ::unlink(path.c_str());
    if (log) log->add_log(log_error, "Write file failed: ", path.c_str());
    return 0;
  }
  return 1;
}

int CStartupInfo::load_startup_info_from_tpk_file(CBaseLog* log, const std::string& path, std::string* picture_data) {
  CPakFile pak;
  if (!pak.open(path, 1)) {
    if (log) log->add_log(log_error, "Can not open file: ", path.c_str());
    return 0;
  }
  // A file without the node gives null here, which load_from_node refuses like a damaged one.
  if (!load_from_node(pak.get_root()->find("startup_info"))) {
    if (log) log->add_log(log_error, "Not a start-up information file: ", path.c_str());
    return 0;
  }
  if (picture_data) {
    // Cleared only after the information was read: a failed load leaves the caller's bytes alone,
    // while a file without a picture empties them.
    picture_data->clear();
    CPakNode* pic = pak.get_root()->find("picture_data");
    std::vector<unsigned char> bytes;
    if (pic && pic->get_node_type() == NODE_BUF && pic->get_buffer(&bytes))
      picture_data->assign(bytes.begin(), bytes.end());
  }
  return 1;
}
