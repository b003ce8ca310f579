// The desktop's opener (xdg-open) as a test takes it away from the program
// under test: none along PATH, or one there that cannot start (a script whose
// interpreter is missing). For the scope, PATH holds only that folder and the
// open-handler seam of platform::process is back at the real opener; both are
// put back afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "testsupport/envvar.h"

namespace lftest {

class NoOpener {
 public:
  enum Kind { missing, failing };

  // `folder` is made and becomes the whole PATH.
  NoOpener(const std::filesystem::path& folder, Kind kind) : m_handler(platform::process::set_open_handler({})) {
    std::filesystem::create_directories(folder);
    if (kind == failing) {
      const std::filesystem::path opener = folder / platform::process::kDesktopOpener;
      std::ofstream(opener) << "#!/no/such/interpreter\n";
      std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    m_path.emplace("PATH", folder.string());
  }
  ~NoOpener() {
    m_path.reset();
    platform::process::set_open_handler(m_handler);
  }
  NoOpener(const NoOpener&) = delete;
  NoOpener& operator=(const NoOpener&) = delete;

  static const char* name(Kind kind) { return kind == missing ? "no opener" : "an opener that cannot start"; }
  // What the program says of the opener, in the words a box shows.
  static std::string words(Kind kind) {
    return kind == missing ? "找不到桌面的打开程序 xdg-open" : "无法启动桌面的打开程序 xdg-open (No such file or directory)";
  }
  static constexpr Kind kEveryKind[] = {missing, failing};

 private:
  platform::process::OpenHandler m_handler;
  std::optional<EnvVar> m_path;
};

// The ways a page the user asked to read cannot be shown (missing, then no
// opener of each kind), with what the box says of each.
struct UnshownPage {
  std::string what;
  std::optional<NoOpener::Kind> opener;  // none: the page is missing
  std::string said;
};
inline std::vector<UnshownPage> unshown_page_cases(const std::string& page) {
  std::vector<UnshownPage> cases{{"the page missing", std::nullopt, "找不到帮助文件: " + page}};
  for (const auto kind : NoOpener::kEveryKind)
    cases.push_back({NoOpener::name(kind), kind,
                     "帮助页面无法打开: " + page + "\n" + NoOpener::words(kind) + "\n可以用浏览器打开这个文件。"});
  return cases;
}

}  // namespace lftest
