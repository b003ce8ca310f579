#include "testsupport/maxfixture.h"

#include <fstream>
#include <iterator>

#include "core/appinfo/appinfo.h"

namespace lftest {

namespace fs = std::filesystem;

namespace {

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

std::string max_version_record(std::uint32_t file_ms, std::uint32_t product_ms) {
  std::string r;
  for (std::uint32_t w : {0xFEEF04BDu, 0x00010000u, file_ms, 0u, product_ms, 0u, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
    put_word(r, w);
  return r;
}

bool copy_max_host(const fs::path& exe, int major) {
  std::ifstream in(fs::path(LF_MAXSDK_DIR) / "maxhost", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string head = max_version_record(0, 0).substr(0, 8);
  const std::size_t at = bytes.find(head);
  if (bytes.empty() || at == std::string::npos) return false;
  const std::uint32_t ms = static_cast<std::uint32_t>(major) << 16;
  bytes.replace(at, 52, max_version_record(ms, ms));
  std::error_code ec;
  fs::create_directories(exe.parent_path(), ec);
  {
    std::ofstream out(exe, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  fs::permissions(exe, fs::perms::owner_all, ec);
  return !ec;
}

fs::path max_exporters(const std::string& kind) { return fs::path(LF_MAXSDK_DIR) / "exporters" / kind; }

MaxInstallTest::MaxInstallTest() {
  const fs::path built = appinfo::get_install_path();
  for (int n = 5; n <= 9; ++n) {
    const std::uint32_t ms = static_cast<std::uint32_t>(n) << 16;
    dir.write("max" + std::to_string(n) + "/3dsmax.exe", kElfStart + max_version_record(ms, ms));
    dir.write("max" + std::to_string(n) + "/3dsmax.ini", "");
    fs::create_directories(max(n) / "stdplugs");
  }
  dir.write("max5/UI/Macroscripts/Macro_BakeTextures.mcr", kBakeScript5);
  dir.write("max6/UI/Macroscripts/Macro_BakeTextures.mcr", kBakeScript6);
  dir.write("bad/3dsmax.exe", kElfStart);
  dir.write("bad/3dsmax.ini", "");
  fs::create_directories(T() / "bad" / "stdplugs");

  fs::create_directories(home() / "a" / "b");
  fs::create_directories(home() / "c");
  fs::create_symlink(max(7) / "3dsmax.exe", home() / "a" / "b" / "3DS MAX 7.LNK");
  fs::create_symlink("../../max7/3dsmax.exe", home() / "c" / "3ds max 6.lnk");
  fs::create_symlink(home(), home() / "a" / "loop");

  fs::create_directories(install());
  for (int n = 5; n <= 8; ++n) {
    const std::string name = "LfxPlug" + std::to_string(n) + ".dlu";
    fs::copy_file(built / name, install() / name);
  }
  old_install_ = appinfo::set_install_path(folder(install()));
}

MaxInstallTest::~MaxInstallTest() { appinfo::set_install_path(old_install_); }

}  // namespace lftest
