#include "platform/folders/besidename.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <QString>

#include "testsupport/limitnames.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::folders::name_beside;
using platform::folders::path_beside;

// Whether the bytes are whole UTF-8 characters (a name cut inside one
// would not be).
bool whole_utf8(const std::string& s) {
  const QString back = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  return back.toUtf8().toStdString() == s && !back.contains(QChar::ReplacementCharacter);
}

// Creates the file in the folder: 0, or the system's reason why not.
int create_in(const fs::path& folder, const std::string& name) {
  const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

TEST(NameBeside, ANameThatFitsIsTheStemAndTheSuffix) {
  EXPECT_EQ(name_beside("hall", "-temp-12.lfd"), "hall-temp-12.lfd");
  EXPECT_EQ(name_beside("大厅", "_textures"), "大厅_textures");
  const std::string at_limit = lftest::name_of_bytes("场景", 246);
  EXPECT_EQ(name_beside(at_limit, "_textures"), at_limit + "_textures");
  // The room kept for later endings counts.
  EXPECT_EQ(name_beside(at_limit, "", 9), at_limit);
  EXPECT_NE(name_beside(at_limit, "", 10), at_limit);
}

// Stems too long for their suffix, in every script a user names scenes in,
// cut at each byte of a character in turn.
TEST(NameBeside, ALongStemIsCutAtACharacterAndMarkedAsItsOwn) {
  const struct {
    const char* what;
    std::string piece;
  } scripts[] = {
      {"Chinese", "一个很长的场景名称"},
      {"mixed", "Hall 大厅 #2 — "},
      {"four-byte characters", "🏛🌄a"},
      {"Latin", "A scene a user named "},
  };
  const std::string suffixes[] = {"-temp-2147483647.lfd", "_textures", ".pak-XXXXXX", ""};
  for (const auto& s : scripts)
    for (std::size_t bytes = 240; bytes <= 255; ++bytes)
      for (const std::string& suffix : suffixes)
        for (std::size_t reserve : {std::size_t(0), std::size_t(27)}) {
          SCOPED_TRACE(std::string(s.what) + " " + std::to_string(bytes) + " bytes, suffix \"" + suffix + "\"+" +
                       std::to_string(reserve));
          const std::string stem = lftest::name_of_bytes(s.piece, bytes);
          const std::string name = name_beside(stem, suffix, reserve);
          EXPECT_LE(name.size() + reserve, lftest::kNameLimit);
          ASSERT_GE(name.size(), suffix.size());
          EXPECT_EQ(name.compare(name.size() - suffix.size(), suffix.size(), suffix), 0) << name;
          EXPECT_TRUE(whole_utf8(name)) << name;
          if (stem.size() + suffix.size() + reserve <= lftest::kNameLimit) {
            EXPECT_EQ(name, stem + suffix);
            continue;
          }
          // As much of the stem as the room holds, then the mark.
          const std::string kept = name.substr(0, name.size() - suffix.size() - 9);
          EXPECT_EQ(stem.compare(0, kept.size(), kept), 0) << name;
          std::size_t next = 1;
          while (kept.size() + next < stem.size() &&
                 (static_cast<unsigned char>(stem[kept.size() + next]) & 0xC0) == 0x80)
            ++next;
          EXPECT_GT(kept.size() + next + 9 + suffix.size() + reserve, lftest::kNameLimit) << "more of the stem fits";
          EXPECT_EQ(name[kept.size()], '~') << name;
          // The same stem gives the same name; one that differs only past the
          // cut gives another.
          EXPECT_EQ(name_beside(stem, suffix, reserve), name);
          std::string other = stem;
          if (static_cast<unsigned char>(other.back()) < 0x80)
            other.back() = other.back() == 'x' ? 'y' : 'x';
          else
            other += 'x';
          EXPECT_NE(name_beside(other, suffix, reserve), name);
        }
}

TEST(NameBeside, AStemOfBytesThatAreNoTextIsCutWhereTheRoomEnds) {
  const std::string stem(300, '\x80');
  const std::string name = name_beside(stem, "_textures");
  EXPECT_EQ(name.size(), lftest::kNameLimit);
  EXPECT_EQ(name.substr(name.size() - 9), "_textures");
}

TEST(NameBeside, APathKeepsItsFolder) {
  const std::string stem = lftest::name_of_bytes("大厅", 251);
  const std::string made = path_beside("/场景/a.b/" + stem, "_textures");
  EXPECT_EQ(made.rfind("/场景/a.b/", 0), 0u) << made;
  EXPECT_EQ(made.substr(std::string("/场景/a.b/").size()), name_beside(stem, "_textures"));
  EXPECT_EQ(path_beside("hall", "-temp-1.lfd"), "hall-temp-1.lfd");
}

// The names made beside the longest names a folder can hold exist there,
// each apart from the others.
TEST(NameBeside, MadeNamesCanBeCreatedBesideTheLongestNames) {
  lftest::TempDir dir;
  const fs::path folder = dir.path() / "长名";
  fs::create_directories(folder);
  std::set<std::string> made;
  for (const char* piece : {"一个很长的场景名称", "Hall 大厅 #2 — ", "A scene a user named "})
    for (std::size_t bytes : {251u, 252u, 255u}) {
      const std::string stem = lftest::name_of_bytes(piece, bytes);
      ASSERT_EQ(create_in(folder, stem), 0) << stem;
      for (const char* suffix : {"-temp-2147483647-old.script", "_textures", ".pak-XXXXXX"}) {
        const std::string name = name_beside(stem, suffix);
        EXPECT_TRUE(made.insert(name).second) << name;
        EXPECT_EQ(create_in(folder, name), 0) << name;
      }
    }
  // The limit is the file system's: one byte more is refused.
  EXPECT_EQ(create_in(folder, std::string(lftest::kNameLimit + 1, 'a')), ENAMETOOLONG);
}

}  // namespace
