#include "render/filecheck/chosenfile.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "platform/audio/audio.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"
#include "render/atx/atxfile.h"

namespace {

namespace io = platform::imageio;

// The whole file through the one reader; false with `why` set when it
// cannot be read (a named pipe is refused, not waited on).
bool read_all(const std::string& file, std::vector<std::uint8_t>& bytes, std::string& why) {
  int err = 0;
  if (platform::userfile::read_all(file, bytes, &err)) return true;
  why = platform::userfile::reason(err);
  return false;
}

std::string picture_problem(const std::string& file, ChosenUse use) {
  std::string why;
  std::vector<std::uint8_t> bytes;
  if (!read_all(file, bytes, why)) return why;
  // The texture loader takes a file by the name ".atx" as an animation.
  if (use == ChosenUse::Texture && filefun::is_file_type(file, ".atx")) {
    CAtxFile atx;
    std::string error;
    if (atx.load_atx_from_bytes(file, std::string(bytes.begin(), bytes.end()), &error, 0)) return {};
    // The reader's words follow the file's name, which the box names already.
    const std::string named = file + ", ";
    return error.compare(0, named.size(), named) == 0 ? error.substr(named.size()) : error;
  }
  const io::FileFormat kind = io::detect_format(bytes.data(), bytes.size());
  if (use == ChosenUse::Picture) {
    if (kind != io::FileFormat::Jpeg && kind != io::FileFormat::Bmp && kind != io::FileFormat::Png)
      return "不是启动窗口能显示的图片 (能显示的是 JPEG, BMP 和 PNG 图片)";
  } else if (kind == io::FileFormat::Unknown) {
    return "不是本程序能读取的图片 (能读取的是 BMP, JPEG, PNG, TGA, DDS 图片和 ATX 动画贴图)";
  }
  io::Image image;
  std::string error;
  if (!io::decode(bytes.data(), bytes.size(), image, io::DecodeOptions(), &error)) {
    if (error == "image too large") return "图片太大, 无法读取";
    return "图片已损坏, 无法读取 (" + error + ")";
  }
  if (use == ChosenUse::Texture && (image.width() < 8 || image.height() < 8))
    return "不支持小于8x8的贴图，请将其尺寸调整为至少8x8";
  return {};
}

std::string sound_problem(const std::string& file) {
  std::string detail;
  switch (platform::audio::check_sound_file(file, &detail)) {
    case platform::audio::SoundFile::Playable:
      return {};
    case platform::audio::SoundFile::Unreadable:
    case platform::audio::SoundFile::NotSound:
    case platform::audio::SoundFile::Damaged:
      return detail;
    case platform::audio::SoundFile::NoCodecs:
      // Nothing can be told of the file here; the players say why when
      // they cannot play it.
      return {};
  }
  return {};
}

}  // namespace

std::string chosen_file_problem(const std::string& file, ChosenUse use) {
  if (file.empty()) return platform::userfile::reason(ENOENT);
  return use == ChosenUse::Sound ? sound_problem(file) : picture_problem(file, use);
}

std::string chosen_file_refusal(const std::string& file, ChosenUse use, const std::string& why) {
  return (use == ChosenUse::Sound ? "无法使用声音文件 " : "无法使用图片 ") + file + ":\n" + why;
}

void log_unusable_file(CBaseLog* log, const char* what, const std::string& file, const std::string& why) {
  if (log) log->add_log(log_error, (std::string(what) + "无法使用: ").c_str(), (file + " (" + why + ")").c_str());
}

bool accept_chosen_file(const std::string& file, ChosenUse use, QWidget* parent, const std::string& said) {
  const std::string why = chosen_file_problem(file, use);
  if (why.empty()) return true;
  platform::ui::message_box((said.empty() ? std::string() : said + "\n") + chosen_file_refusal(file, use, why), {},
                            platform::ui::Buttons::Ok, platform::ui::Icon::Warning, parent);
  return false;
}
