// The one reader of files that users and scenes name: a regular file reads
// whole and blocks as any file does, anything else (a named pipe, a folder,
// a device, a socket) is refused at once with the reason in the program's
// words, and its reasons travel as error codes whose messages are those words.
#include "platform/userfile/userfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
namespace uf = platform::userfile;

class UserFileTest : public lftest::TempEnvTest {};

// A socket bound at `path`; -1 when none can be made here.
int bound_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.string().size() >= sizeof addr.sun_path) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  std::strcpy(addr.sun_path, path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(UserFileTest, ARegularFileReadsWholeAndBlocksAsAnyFile) {
  const std::string bytes = std::string("pixels\0and more", 15) + std::string(200000, 'x');
  const fs::path file = dir.write("pics/a.bmp", bytes);
  fs::create_symlink(file, dir.path() / "link.bmp");
  for (const fs::path& p : {file, dir.path() / "link.bmp"}) {
    SCOPED_TRACE(p);
    uf::File f(p.string());
    ASSERT_TRUE(f.is_open()) << f.why();
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(f.why(), "");
    EXPECT_EQ(f.size(), bytes.size());
    // Opened without waiting, read as any regular file is.
    EXPECT_EQ(::fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
    char part[6] = {};
    EXPECT_EQ(f.read_at(bytes.size() - 3, part, sizeof part), 3);
    EXPECT_EQ(std::string(part, 3), "xxx");
    std::string whole;
    int err = -1;
    ASSERT_TRUE(uf::read_all(p.string(), whole, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(whole, bytes);
  }
}

TEST_F(UserFileTest, WhatIsNoRegularFileIsRefusedAtOnceInTheProgramsWords) {
  lftest::NamedPipe pipe(dir.path() / "sound.wav");
  fs::create_directories(dir.path() / "scene.lfd");
  const fs::path socket_path = dir.path() / "s.png";
  const int sock = bound_socket(socket_path);
  struct Case {
    std::string what;
    std::string path;
    int error;
    std::string why;
  };
  std::vector<Case> cases = {
      {"a named pipe", pipe.str(), uf::kPipe, "是命名管道, 不是普通文件, 无法读取"},
      {"a folder", (dir.path() / "scene.lfd").string(), EISDIR, "是文件夹, 不是文件"},
      {"a device", "/dev/null", uf::kDevice, "是设备, 不是普通文件, 无法读取"},
      {"nothing there", (dir.path() / "gone.jpg").string(), ENOENT, "文件无法读取 (No such file or directory)"},
      {"no name at all", "", ENOENT, "文件无法读取 (No such file or directory)"},
  };
  if (sock >= 0) cases.push_back({"a socket", socket_path.string(), uf::kSocket, "是套接字, 不是普通文件, 无法读取"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uf::File f(c.path);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.error(), c.error);
    EXPECT_EQ(f.why(), c.why);
    EXPECT_EQ(uf::check(c.path), c.error);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    int err = 0;
    EXPECT_FALSE(uf::read_all(c.path, bytes, &err));
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(bytes.empty());
    // Put into words after a file's name, or carried as an error code, the
    // reason keeps its words: a refusal is never read as the system's number.
    const std::string words = uf::is_refusal(c.error) ? c.why : std::strerror(c.error);
    EXPECT_EQ(uf::error_text(c.error), words);
    EXPECT_EQ(uf::error_code(c.error).message(), words);
    // Nothing there, or something there that is no file: never both.
    const bool nothing = c.error == ENOENT;
    EXPECT_EQ(uf::is_absent(c.error), nothing);
    EXPECT_EQ(uf::is_not_a_file(c.error), !nothing);
  }
  // A name whose folder on the way is a file names nothing either.
  const std::string under_a_file = (dir.write("plain.txt", "x") / "inside.png").string();
  EXPECT_TRUE(uf::is_absent(uf::check(under_a_file)));
  EXPECT_FALSE(uf::is_not_a_file(uf::check(under_a_file)));
  if (sock >= 0) ::close(sock);
  EXPECT_FALSE(pipe.waited()) << "a read waited on the named pipe";
}

}  // namespace
