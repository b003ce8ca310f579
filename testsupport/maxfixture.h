// A small world of installations of the modelling program for the
// installer's and the plug-in's tests, inside a temporary folder T (with
// XDG_CONFIG_HOME = T/config, so lfxmax.cfg is T/config/lumenfield/lfxmax.cfg):
// - T/maxN/ (N 5 to 9): 3dsmax.exe carrying a version record of release
//   N.0, an empty 3dsmax.ini and stdplugs/;
// - T/max5/ and T/max6/ hold the bake scripts kBakeScript5 and kBakeScript6
//   as UI/Macroscripts/Macro_BakeTextures.mcr;
// - T/bad/: a whole installation but its 3dsmax.exe has no version record;
// - T/home/: a search root with a/b/"3DS MAX 7.LNK" → T/max7/3dsmax.exe,
//   c/"3ds max 6.lnk" → ../../max7/3dsmax.exe (relative) and a/loop → T/home;
// - L = T/L/: the installation folder (appinfo's, while the fixture lives)
//   with copies of LfxPlug5.dlu to LfxPlug8.dlu.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "testsupport/testsupport.h"

namespace lftest {

// The 52 bytes of a fixed version record with these most significant halves
// of the file and product versions (the least significant halves 0).
std::string max_version_record(std::uint32_t file_ms, std::uint32_t product_ms);

// Copies the test host program to `exe`, its version record patched to
// release `major` (file and product version major.0). False on failure.
bool copy_max_host(const std::filesystem::path& exe, int major);

// The folder of the test exporters lfexpN.dll of one kind: "plain" (5 to 8),
// "nested" or "noentry" (7 only).
std::filesystem::path max_exporters(const std::string& kind);

// A shell-link file as a Windows program writes one, field by field: the
// header, an item list of the target (skipped by readers), link
// information with the local path, the strings, and the closing block of
// the extra data.
struct ShellLinkSpec {
  bool item_list = true;
  std::string local_base_path;     // file code page; "" leaves the link information out
  bool local_base_unicode = false;  // the link information carries the path in UTF-16 too
  std::string relative_path;       // "" leaves it out
  std::string working_dir;         // "" leaves it out
  bool unicode_strings = true;     // the strings in UTF-16, else in the file code page
};
std::string shell_link_bytes(const ShellLinkSpec& spec);

class MaxInstallTest : public TempEnvTest {
 protected:
  static const std::string kBakeScript5;
  static const std::string kBakeScript6;

  MaxInstallTest();
  ~MaxInstallTest() override;

  std::filesystem::path T() const { return dir.path(); }
  std::filesystem::path max(int n) const { return T() / ("max" + std::to_string(n)); }
  std::filesystem::path install() const { return T() / "L"; }
  std::filesystem::path home() const { return T() / "home"; }
  std::filesystem::path cfg() const { return dir.config() / "lumenfield" / "lfxmax.cfg"; }
  std::filesystem::path script(int n) const { return max(n) / "UI" / "Macroscripts" / "Macro_BakeTextures.mcr"; }
  // A folder path as the system writes it: with a trailing '/'.
  static std::string folder(const std::filesystem::path& p) { return p.string() + "/"; }
  // Everything below a folder, by path relative to it: a file's bytes (a
  // long file's size and hash), a folder as "<folder>", a symbolic link as
  // "-> <where>".
  static std::map<std::string, std::string> tree(const std::filesystem::path& top);

 private:
  std::string old_install_;
};

}  // namespace lftest
