// What a library needs, read from its dynamic section: a small library
// written byte by byte, that library cut short and damaged, and the built
// test exporter with its two libraries of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "maxplug/plugin/libdeps.h"
#include "testsupport/maxfixture.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

void put(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
  if (s.size() < at + static_cast<std::size_t>(bytes)) s.resize(at + static_cast<std::size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The places in a small 64-bit library, so tests can spoil one.
struct SmallLib {
  static constexpr std::uint64_t kBase = 0x400000;  // where the file is loaded
  static constexpr std::size_t kPhoff = 64;
  static constexpr std::size_t kDynamic = 64 + 2 * 56;
  static constexpr std::size_t kDynEntries = 5;
  static constexpr std::size_t kStrtab = kDynamic + kDynEntries * 16;
  std::string strings = std::string("\0liba.so\0libb.so.1\0", 19);
  std::uint64_t needed_a = 1, needed_b = 9;
  std::uint64_t strtab_addr = kBase + kStrtab;
  std::uint64_t strsz = 19;
  std::uint64_t phentsize = 56;

  std::string bytes() const {
    std::string s;
    // ELF header: 64-bit, little-endian, a shared object.
    s += std::string("\x7F" "ELF\x02\x01\x01", 7);
    put(s, 16, 3, 2);     // e_type
    put(s, 18, 62, 2);    // e_machine
    put(s, 20, 1, 4);     // e_version
    put(s, 32, kPhoff, 8);
    put(s, 52, 64, 2);    // e_ehsize
    put(s, 54, phentsize, 2);
    put(s, 56, 2, 2);     // e_phnum
    const std::size_t total = kStrtab + strings.size();
    // PT_LOAD: the whole file at kBase.
    put(s, kPhoff, 1, 4);
    put(s, kPhoff + 8, 0, 8);
    put(s, kPhoff + 16, kBase, 8);
    put(s, kPhoff + 32, total, 8);
    put(s, kPhoff + 40, total, 8);
    // PT_DYNAMIC.
    put(s, kPhoff + 56, 2, 4);
    put(s, kPhoff + 56 + 8, kDynamic, 8);
    put(s, kPhoff + 56 + 16, kBase + kDynamic, 8);
    put(s, kPhoff + 56 + 32, kDynEntries * 16, 8);
    put(s, kPhoff + 56 + 40, kDynEntries * 16, 8);
    // DT_NEEDED a, DT_NEEDED b, DT_STRTAB, DT_STRSZ, DT_NULL.
    const std::uint64_t dyn[kDynEntries][2] = {{1, needed_a}, {1, needed_b}, {5, strtab_addr}, {10, strsz}, {0, 0}};
    for (std::size_t i = 0; i < kDynEntries; ++i) {
      put(s, kDynamic + 16 * i, dyn[i][0], 8);
      put(s, kDynamic + 16 * i + 8, dyn[i][1], 8);
    }
    s.resize(kStrtab);
    s += strings;
    return s;
  }
};

class LibDepsTest : public lftest::TempEnvTest {
 protected:
  fs::path T() const { return dir.path(); }
  bool needs(const std::string& bytes, std::vector<std::string>& names) {
    const fs::path file = dir.write("lib.so", bytes);
    return read_needed_libraries(file.string(), names);
  }
};

TEST_F(LibDepsTest, NamesComeFromTheDynamicSectionInOrder) {
  std::vector<std::string> names;
  ASSERT_TRUE(needs(SmallLib().bytes(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"liba.so", "libb.so.1"}));
}

TEST_F(LibDepsTest, ALibraryCutShortOrDamagedIsRefused) {
  const std::string whole = SmallLib().bytes();
  std::vector<std::string> names{"kept"};
  for (std::size_t n = 0; n < whole.size(); ++n) {
    // A cut inside the last name leaves it without its end; any shorter
    // file loses a structure the reader needs.
    EXPECT_FALSE(needs(whole.substr(0, n), names)) << "cut at " << n;
  }
  EXPECT_EQ(names, std::vector<std::string>{"kept"});  // a refusal leaves the list alone

  SmallLib outside_table;
  outside_table.needed_b = 19;  // past the end of the table
  SmallLib unended;
  unended.strings = std::string("\0liba.so\0libb.so.1", 18);
  unended.strsz = 18;
  SmallLib table_nowhere;
  table_nowhere.strtab_addr = 0x900000;  // in no loaded segment
  SmallLib huge_table;
  huge_table.strsz = 1u << 30;
  SmallLib short_entries;
  short_entries.phentsize = 40;
  std::string big_endian = SmallLib().bytes();
  big_endian[5] = 2;
  std::string not_elf = SmallLib().bytes();
  not_elf[1] = 'X';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"name offset past the table", outside_table.bytes()},
      {"last name without its end", unended.bytes()},
      {"table in no loaded segment", table_nowhere.bytes()},
      {"table larger than the file", huge_table.bytes()},
      {"program headers too small", short_entries.bytes()},
      {"big-endian", big_endian},
      {"no ELF file", not_elf},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(needs(c.bytes, names)) << c.what;
  EXPECT_FALSE(read_needed_libraries((T() / "missing.so").string(), names));
}

TEST_F(LibDepsTest, TheTestExporterNeedsItsLibraryAndThatOneTheNext) {
  std::vector<std::string> names;
  ASSERT_TRUE(read_needed_libraries((lftest::max_exporters("withdeps") / "lfexp7.dll").string(), names));
  EXPECT_NE(std::find(names.begin(), names.end(), "liblfexpdep_a.so"), names.end());
  ASSERT_TRUE(read_needed_libraries((lftest::max_exporters("deplibs") / "liblfexpdep_a.so").string(), names));
  EXPECT_NE(std::find(names.begin(), names.end(), "liblfexpdep_b.so"), names.end());
}

TEST_F(LibDepsTest, FoldersLoadTheNeedsBeforeTheLibraryAndTheyGoAfterIt) {
  // The two libraries in a folder of their own, the exporter in another: a
  // plain load of the exporter cannot find them.
  const fs::path libs = T() / "libs";
  const fs::path app = T() / "app";
  fs::create_directories(libs);
  fs::create_directories(app);
  for (const char* name : {"liblfexpdep_a.so", "liblfexpdep_b.so"})
    fs::copy_file(lftest::max_exporters("deplibs") / name, libs / name);
  const std::string exporter = (app / "lfexp7.dll").string();
  fs::copy_file(lftest::max_exporters("withdeps") / "lfexp7.dll", exporter);
  ASSERT_EQ(dlopen(exporter.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);

  std::vector<void*> handles =
      preload_needed_libraries(exporter, {(T() / "empty").string() + "/", libs.string() + "/"});
  ASSERT_EQ(handles.size(), 2u);  // b first, then a, which needs it
  void* h = dlopen(exporter.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_NE(dlsym(h, "on_load_library"), nullptr);
  dlclose(h);
  close_libraries(handles);
  EXPECT_TRUE(handles.empty());
  // All gone again: without the folders the exporter still cannot load.
  EXPECT_EQ(dlopen(exporter.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(dlopen((libs / "liblfexpdep_a.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
