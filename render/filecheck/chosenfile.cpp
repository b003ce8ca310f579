#include "render/filecheck/chosenfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include "core/file/filefun.h"
#include "platform/audio/audio.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"
#include "render/atx/atxfile.h"

namespace {

namespace io = platform::imageio;

std::string unreadable(int err) { return "文件无法读取 (" + filefun::error_text(err ? err : EIO) + ")"; }

// Opens the file for reading as a regular file; -1 with `why` set when it
// cannot be. Never waits: a named pipe is refused, not read.
int open_regular(const std::string& file, std::string& why) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = unreadable(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = unreadable(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = unreadable(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    why = "不是普通文件, 无法读取";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// The whole file; false with `why` set when it cannot be read.
bool read_all(const std::string& file, std::vector<std::uint8_t>& bytes, std::string& why) {
  const int fd = open_regular(file, why);
  if (fd < 0) return false;
  bytes.clear();
  std::uint8_t buf[65536];
  int err = 0;
  try {
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno ? errno : EIO;
        break;
      }
      if (n == 0) break;
      bytes.insert(bytes.end(), buf, buf + n);
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  ::close(fd);
  if (err) {
    why = unreadable(err);
    return false;
  }
  return true;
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
  std::string why;
  const int fd = open_regular(file, why);
  if (fd < 0) return why;
  ::close(fd);
  std::string detail;
  switch (platform::audio::check_sound_file(file, &detail)) {
    case platform::audio::SoundFile::Playable:
      return {};
    case platform::audio::SoundFile::NotSound:
      return "不是本程序能播放的声音文件";
    case platform::audio::SoundFile::Damaged:
      return "声音文件已损坏, 无法播放 (" + detail + ")";
    case platform::audio::SoundFile::NoCodecs:
      // Nothing can be told of the file here; the players say why when
      // they cannot play it.
      return {};
  }
  return {};
}

}  // namespace

std::string chosen_file_problem(const std::string& file, ChosenUse use) {
  if (file.empty()) return unreadable(ENOENT);
  return use == ChosenUse::Sound ? sound_problem(file) : picture_problem(file, use);
}

std::string chosen_file_refusal(const std::string& file, ChosenUse use, const std::string& why) {
  return (use == ChosenUse::Sound ? "无法使用声音文件 " : "无法使用图片 ") + file + ":\n" + why;
}

bool accept_chosen_file(const std::string& file, ChosenUse use, QWidget* parent, const std::string& said) {
  const std::string why = chosen_file_problem(file, use);
  if (why.empty()) return true;
  platform::ui::message_box((said.empty() ? std::string() : said + "\n") + chosen_file_refusal(file, use, why), {},
                            platform::ui::Buttons::Ok, platform::ui::Icon::Warning, parent);
  return false;
}
