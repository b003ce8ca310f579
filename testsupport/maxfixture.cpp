/*
 * Makes the files that tests of 3ds Max installs work on. Byte helpers build version records and
 * Windows shortcut files in memory, and copy_max_host puts such a record into a copy of a host
 * program. The MaxInstallTest constructor lays out install folders, links and plug-ins, then
 * redirects appinfo's install path, which the destructor puts back. tree() turns a folder into a
 * map, so that two states of it can be compared.
 */
#include "testsupport/maxfixture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/appinfo/appinfo.h"

namespace lftest {

namespace fs = std::filesystem;

namespace {

// Lowest byte first whatever the machine's own order: 0xFEEF04BD goes out as BD 04 EF FE.
void put_word(std::string& out, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((w >> (8 * i)) & 0xFF);
}

// Bytes an executable begins with, before its version record.
const std::string kElfStart = std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(57, '\0');

}  // namespace

const std::string MaxInstallTest::kBakeScript5 =
    "-- bake fixture\r\n"
    "if newFileLoaded == true or initialRender == true then\r\n"
    "\tvalidateDirectory( commonBakeProps.GetFilePath() )\r\n"
    "commonBakeProps.dUseShader.selection = getINIConfigData \"Dialog\" \"UseShader\" 1\r\n";
const std::string MaxInstallTest::kBakeScript6 =
    "local\talwaysCreateNewBakeMaterial = false\n"
    "RTT_data.Materials_DuplicateSourceOrCreateNew = 1\n"
    "  RTT_data.Materials_DuplicateSourceOrCreateNew = 1 -- again\n";

// Thirteen words, 52 bytes, laid out as Windows' VS_FIXEDFILEINFO. copy_max_host relies on that
// length and on the first two words being the same for every version.
std::string max_version_record(std::uint32_t file_ms, std::uint32_t product_ms) {
  std::string r;
  for (std::uint32_t w : {0xFEEF04BDu, 0x00010000u, file_ms, 0u, product_ms, 0u, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
    put_word(r, w);
  return r;
}

namespace {

void put_half(std::string& out, std::uint32_t h) {
  out += static_cast<char>(h & 0xFF);
  out += static_cast<char>((h >> 8) & 0xFF);
}

// UTF-8 to UTF-16 little-endian bytes (characters of the basic plane).
std::string utf16(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t u = c;
    std::size_t n = 1;
    if (c >= 0xE0 && i + 2 < utf8.size()) {
      u = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      // The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, written as E9 00.
      u = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      n = 2;
    }
    put_half(out, u);
    i += n;
  }
  return out;
}

}  // namespace

// The flags tell a reader which blocks follow the 76-byte header, and the blocks have a fixed
// order: item list, link info, strings. A flag and its block must therefore depend on the same
// condition, or everything after it is read from the wrong place.
std::string shell_link_bytes(const ShellLinkSpec& spec) {
  std::uint32_t flags = 0;
  if (spec.item_list) flags |= 0x01;
  if (!spec.local_base_path.empty()) flags |= 0x02;
  if (!spec.relative_path.empty()) flags |= 0x08;
  if (!spec.working_dir.empty()) flags |= 0x10;
  if (spec.unicode_strings) flags |= 0x80;
  std::string out;
  put_word(out, 0x4C);
  out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  put_word(out, flags);
  put_word(out, 0x20);               // an archive file
  out += std::string(24, '\0');      // creation, access and write times
  put_word(out, 0);                  // file size
  put_word(out, 0);                  // icon
  put_word(out, 1);                  // shown normally
  out += std::string(12, '\0');      // hot key and reserved
  if (spec.item_list) {
    // One item of 18 bytes of anything, then the empty item that ends the list.
    put_half(out, 2 + 18 + 2);
    // An item's size counts its own two bytes, 2 + 18 = 20. The list's size above, 22, adds the
    // empty item but not its own field.
    put_half(out, 20);
    out += std::string(18, '\xAB');
    put_half(out, 0);
  }
  if (!spec.local_base_path.empty()) {
    // Seven words take 0x1C bytes; the two offsets of the UTF-16 strings make it nine, 0x24.
    const std::uint32_t header = spec.local_base_unicode ? 0x24 : 0x1C;
    std::string volume;  // a fixed disk without a label
    put_word(volume, 0x11);
    put_word(volume, 3);
    put_word(volume, 0x1234ABCD);
    put_word(volume, 0x10);
    volume += '\0';
    // Offsets count from the start of the link info. With the short header and a path of 4 bytes,
    // the volume's 17 bytes put the path at 28 + 17 = 45 and the empty suffix at 45 + 4 + 1 = 50,
    // in a block of 51.
    const std::uint32_t base = header + static_cast<std::uint32_t>(volume.size());
    const std::uint32_t suffix = base + static_cast<std::uint32_t>(spec.local_base_path.size()) + 1;
    std::string tail = volume + spec.local_base_path + '\0' + '\0';
    std::uint32_t base_w = 0, suffix_w = 0;
    if (spec.local_base_unicode) {
      base_w = header + static_cast<std::uint32_t>(tail.size());
      tail += utf16(spec.local_base_path) + std::string(2, '\0');
      suffix_w = header + static_cast<std::uint32_t>(tail.size());
      tail += std::string(2, '\0');
    }
    std::string info;
    put_word(info, header + static_cast<std::uint32_t>(tail.size()));
    put_word(info, header);
    put_word(info, 1);  // volume and local path
    put_word(info, header);
    put_word(info, base);
    put_word(info, 0);
    put_word(info, suffix);
    if (spec.local_base_unicode) {
      put_word(info, base_w);
      put_word(info, suffix_w);
    }
    out += info + tail;
  }
  for (const std::string* s : {&spec.relative_path, &spec.working_dir}) {
    if (s->empty()) continue;
    const std::string text = spec.unicode_strings ? utf16(*s) : *s;
    // The count is in characters and no terminator follows: "abc" as UTF-16 is 6 bytes with a
    // count of 3.
    put_half(out, static_cast<std::uint32_t>(spec.unicode_strings ? text.size() / 2 : text.size()));
    out += text;
  }
  put_word(out, 0);  // the closing block
  return out;
}

bool copy_max_host(const fs::path& exe, int major) {
  std::ifstream in(fs::path(LF_MAXSDK_DIR) / "maxhost", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = max_version_record(0, 0).substr(0, 8);
  const std::size_t at = bytes.find(head);
  if (bytes.empty() || at == std::string::npos) return false;
  const std::uint32_t ms = static_cast<std::uint32_t>(major) << 16;
  // The new record is exactly as long as the old one, so nothing else in the program moves.
  bytes.replace(at, 52, max_version_record(ms, ms));
  std::error_code ec;
  fs::create_directories(exe.parent_path(), ec);
  {
    std::ofstream out(exe, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  // A file created by a stream has no execute permission, and without it the copy could not be
  // started. This call sets `ec` afresh, so the result does not report an earlier error from
  // create_directories.
  fs::permissions(exe, fs::perms::owner_all, ec);
  return !ec;
}

namespace {

// Short bytes as they are; longer ones (a plug-in file) as their size and a
// hash, so that a failed comparison stays readable.
std::string short_form(const std::string& bytes) {
  if (bytes.size() <= 256) return bytes;
  char text[64];
  // std::hash need only agree within one run of a program: compare two trees of the same run, not
  // one with a stored text.
  std::snprintf(text, sizeof text, "<%zu bytes, hash %016zx>", bytes.size(), std::hash<std::string>{}(bytes));
  return text;
}

}  // namespace

std::map<std::string, std::string> MaxInstallTest::tree(const fs::path& top) {
  std::map<std::string, std::string> out;
  // The iterator does not enter linked folders by default, so a link back to a parent cannot make
  // the walk endless. is_symlink() is asked first because is_directory() follows the link.
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), top).string();
    if (it->is_symlink())
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "<folder>";
    else
      out[rel] = short_form(TempDir::read(it->path()));
  }
  return out;
}

fs::path max_exporters(const std::string& kind) { return fs::path(LF_MAXSDK_DIR) / "exporters" / kind; }

MaxInstallTest::MaxInstallTest() {
  // Read before set_install_path() below changes it, as the plug-ins and the help page are copied
  // from here.
  const fs::path built = appinfo::get_install_path();
  for (int n = 5; n <= 9; ++n) {
    // The major version sits in the upper half of the word: 7 gives 0x00070000.
    const std::uint32_t ms = static_cast<std::uint32_t>(n) << 16;
    dir.write("max" + std::to_string(n) + "/3dsmax.exe", kElfStart + max_version_record(ms, ms));
    dir.write("max" + std::to_string(n) + "/3dsmax.ini", "");
    fs::create_directories(max(n) / "stdplugs");
  }
  dir.write("max5/UI/Macroscripts/Macro_BakeTextures.mcr", kBakeScript5);
  dir.write("max6/UI/Macroscripts/Macro_BakeTextures.mcr", kBakeScript6);
  // Has the ini and the stdplugs folder like the others, but its executable carries no version
  // record.
  dir.write("bad/3dsmax.exe", kElfStart);
  dir.write("bad/3dsmax.ini", "");
  fs::create_directories(T() / "bad" / "stdplugs");

  fs::create_directories(home() / "a" / "b");
  fs::create_directories(home() / "c");
  fs::create_symlink(max(7) / "3dsmax.exe", home() / "a" / "b" / "3DS MAX 7.LNK");
  // A relative target counts from the link's own folder, so this leads to max7 beside home(). The
  // link's name says 6: only following it gives 7.
  fs::create_symlink("../../max7/3dsmax.exe", home() / "c" / "3ds max 6.lnk");
  // Links back to the folder above it, so a search that follows links blindly would go round in
  // circles.
  fs::create_symlink(home(), home() / "a" / "loop");

  fs::create_directories(install());
  // Plug-ins are copied for 5 to 8 only, though an install 9 exists. copy_file throws when a
  // source is missing.
  for (int n = 5; n <= 8; ++n) {
    const std::string name = "LfxPlug" + std::to_string(n) + ".dlu";
    fs::copy_file(built / name, install() / name);
  }
  // The page the installer offers once it is done.
  fs::create_directories(install() / "help");
  fs::copy_file(built / "help" / "anzhuangshuomin_5.html", install() / "help" / "anzhuangshuomin_5.html");
  // Comes last: if a step above throws, the destructor does not run, and the path must not have
  // been changed by then.
  old_install_ = appinfo::set_install_path(folder(install()));
}

MaxInstallTest::~MaxInstallTest() { appinfo::set_install_path(old_install_); }

}  // namespace lftest
