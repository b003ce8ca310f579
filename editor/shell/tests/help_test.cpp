// The shipped help: every command of the main menu is described with its
// key, every pop-up is named, every row of a menu table names an item of
// that menu and every key given there is one the program handles for that
// command, the page opened when the graphics device cannot be made says what
// OpenGL the editor needs, the pages' links between each other lead to
// files of the installation, and what it says of the command relay's calls,
// of where its session comes from and of running sweeper holds for the
// installed library and programs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeySequence>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmdrelay/tests/hostprogram.h"
#include "core/appinfo/appinfo.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/tests/helppage.h"
#include "editor/shell/world/inputproc.h"
#include "outside/lf3d/worldinfo.h"
#include "platform/dynlib/dynlib.h"
#include "platform/net/wire.h"
#include "platform/process/process.h"
#include "testsupport/deadlines.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using helppage::help_page;
using helppage::installed;
using helppage::plain;
using helppage::read;
using helppage::rows;
using helppage::trim;

// A menu text as the user reads it: without its mnemonic ("打开(&O)..." is
// "打开...") and split from the key hint after the tab.
struct Label {
  std::string text, key;
};
Label label_of(const std::string& menu_text) {
  std::string text = menu_text, key;
  if (const auto tab = text.find('\t'); tab != std::string::npos) {
    key = text.substr(tab + 1);
    text.resize(tab);
  }
  text = std::regex_replace(text, std::regex("\\(&.\\)"), "");
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return {trim(text), trim(key)};
}

void collect(const std::vector<menufun::MenuItemDef>& items, std::vector<Label>* commands, std::vector<Label>* popups) {
  for (const menufun::MenuItemDef& d : items) {
    if (d.is_popup()) {
      popups->push_back(label_of(d.text));
      collect(d.items, commands, popups);
    } else if (d.id != 0) {
      commands->push_back(label_of(d.text));
    }
  }
}

TEST(Help, EveryMainMenuCommandHasARowWithItsKey) {
  const std::string html = help_page();
  ASSERT_FALSE(html.empty()) << "no help at " << installed("help/").string();
  const auto table = rows(html);
  const std::string text = plain(html);

  std::vector<Label> commands, popups;
  collect(main_menu_def(), &commands, &popups);
  ASSERT_GT(commands.size(), 80u);
  for (const Label& c : commands) {
    bool found = false;
    for (const auto& cells : table) {
      if (cells.size() < 3 || cells[0] != c.text) continue;
      if (cells[1] == c.key) found = true;
    }
    EXPECT_TRUE(found) << "no row \"" << c.text << "\" with the key \"" << c.key << "\"";
  }
  for (const Label& p : popups) EXPECT_NE(text.find(p.text), std::string::npos) << "pop-up \"" << p.text << "\"";
}

TEST(Help, LabelsReadAsTheUserSeesThem) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"打开(&O)...\tCtrl+O", {"打开...", "Ctrl+O"}},
      {"属性(&R)...\tAlt+Enter", {"属性...", "Alt+Enter"}},
      {"视角扩大\tShift +", {"视角扩大", "Shift +"}},
      {"上一个相机\t<", {"上一个相机", "<"}},
      {"关于 Lumenfield...", {"关于 Lumenfield...", ""}},
      {"行走 / 飞行", {"行走 / 飞行", ""}},
  };
  for (const auto& [menu, want] : cases) {
    const Label l = label_of(menu);
    EXPECT_EQ(l.text, want.first) << menu;
    EXPECT_EQ(l.key, want.second) << menu;
  }
  EXPECT_EQ(plain("<td>&lt;</td>"), "<");
  EXPECT_EQ(plain("<td> a  <b>b</b>\n c </td>"), "a b c");
}

TEST(Help, DeviceFailurePageSaysWhatOpenGLIsNeededAndHowToCheck) {
  const std::string html = read(installed("SysDataR/sysrequire/content.htm"));
  ASSERT_FALSE(html.empty());
  const std::string text = plain(html);
  for (const char* needed : {"OpenGL 2.1", "compatibility profile", "GL_ARB_framebuffer_object", "GL_DEPTH24_STENCIL8",
                             "vertex_array_bgra", "glxinfo -B", "mesa-utils", "direct rendering: Yes",
                             "LIBGL_ALWAYS_SOFTWARE=1"})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
}

TEST(Help, LinksBetweenThePagesLeadToInstalledFiles) {
  for (const char* page : {"help/lfd-help.html", "SysDataR/sysrequire/content.htm"}) {
    const fs::path file = installed(page);
    const std::string html = read(file);
    ASSERT_FALSE(html.empty()) << page;
    const std::regex href("href=\"([^\"#]+)[^\"]*\"");
    int links = 0;
    for (std::sregex_iterator m(html.begin(), html.end(), href), end; m != end; ++m) {
      const std::string target = (*m)[1];
      if (target.rfind("http", 0) == 0) continue;
      ++links;
      EXPECT_TRUE(fs::is_regular_file(file.parent_path() / target)) << page << " links to " << target;
    }
    EXPECT_GT(links, 0) << page;
    // Anchors within the page exist.
    const std::regex anchor("href=\"#([^\"]+)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), anchor), end; m != end; ++m)
      EXPECT_NE(html.find("id=\"" + std::string((*m)[1]) + "\""), std::string::npos) << page << " #" << (*m)[1];
  }
}

// The items of a pop-up and its sub-menus as the user reads them, with their
// commands (0 for a sub-menu).
void items_of(const std::vector<menufun::MenuItemDef>& items, std::vector<std::pair<std::string, int>>* out) {
  for (const menufun::MenuItemDef& d : items) {
    if (d.is_popup()) {
      out->emplace_back(label_of(d.text).text, 0);
      items_of(d.items, out);
    } else if (d.id != 0) {
      out->emplace_back(label_of(d.text).text, d.id);
    }
  }
}

// The menu tables of the help, by the pop-up each one describes: the
// pop-up's title and the data rows of the table under it.
struct MenuTable {
  std::string title;
  std::vector<std::vector<std::string>> rows;
};
std::vector<MenuTable> menu_tables(const std::string& html) {
  std::vector<MenuTable> out;
  const std::string menus = helppage::section(html, "menus");
  const std::regex heading("<h3[^>]*>([\\s\\S]*?)</h3>");
  std::vector<std::pair<std::size_t, std::string>> at;
  for (std::sregex_iterator m(menus.begin(), menus.end(), heading), end; m != end; ++m)
    at.emplace_back(static_cast<std::size_t>(m->position(0)), plain((*m)[1]));
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::size_t stop = i + 1 < at.size() ? at[i + 1].first : menus.size();
    out.push_back({at[i].second, helppage::body_rows(menus.substr(at[i].first, stop - at[i].first))});
  }
  return out;
}

const menufun::MenuItemDef* popup_titled(const std::string& title) {
  for (const menufun::MenuItemDef& d : main_menu_def())
    if (label_of(d.text).text == title) return &d;
  return nullptr;
}

TEST(Help, EveryRowOfTheMenuTablesNamesAnItemOfThatMenu) {
  const auto tables = menu_tables(help_page());
  ASSERT_EQ(tables.size(), main_menu_def().size());
  for (const MenuTable& t : tables) {
    const menufun::MenuItemDef* popup = popup_titled(t.title);
    ASSERT_NE(popup, nullptr) << "no menu \"" << t.title << "\"";
    std::vector<std::pair<std::string, int>> items;
    items_of(popup->items, &items);
    EXPECT_FALSE(t.rows.empty()) << t.title;
    for (const auto& cells : t.rows) {
      ASSERT_FALSE(cells.empty());
      const bool named = std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.first == cells[0]; });
      EXPECT_TRUE(named) << "menu \"" << t.title << "\" has no item \"" << cells[0] << "\"";
    }
  }
}

// A key as the help writes it ("Ctrl+N", "Alt+Enter", "Shift +", "<" for
// the comma key, ">" for the period key): the key and its modifiers. False
// for a name this test does not know.
bool parse_key(std::string text, Qt::Key* key, Qt::KeyboardModifiers* mods) {
  *mods = Qt::NoModifier;
  const std::pair<const char*, Qt::KeyboardModifier> modifiers[] = {
      {"Ctrl", Qt::ControlModifier}, {"Alt", Qt::AltModifier}, {"Shift", Qt::ShiftModifier}};
  for (bool again = true; again;) {
    again = false;
    for (const auto& [name, mod] : modifiers) {
      const std::size_t n = std::strlen(name);
      if (text.compare(0, n, name) != 0 || text.size() == n) continue;
      std::string rest = trim(text.substr(n));
      // "Shift +" is Shift with the plus key; "Ctrl+N" is Ctrl with N.
      if (rest.size() > 1 && rest[0] == '+') rest = trim(rest.substr(1));
      if (rest == text) continue;
      *mods |= mod;
      text = rest;
      again = true;
    }
  }
  const std::pair<const char*, Qt::Key> named[] = {
      {"Delete", Qt::Key_Delete}, {"Esc", Qt::Key_Escape}, {"Enter", Qt::Key_Return}, {"Home", Qt::Key_Home},
      {"End", Qt::Key_End},       {"<", Qt::Key_Comma},    {">", Qt::Key_Period},    {"+", Qt::Key_Plus},
      {"-", Qt::Key_Minus},       {"`", Qt::Key_QuoteLeft}};
  for (const auto& [name, k] : named)
    if (text == name) {
      *key = k;
      return true;
    }
  if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9'))) {
    *key = static_cast<Qt::Key>(text[0]);  // Qt's letter and digit keys are their ASCII codes
    return true;
  }
  if (text.size() >= 2 && text[0] == 'F' && std::all_of(text.begin() + 1, text.end(), ::isdigit)) {
    const int n = std::stoi(text.substr(1));
    if (n < 1 || n > 12) return false;
    *key = static_cast<Qt::Key>(Qt::Key_F1 + n - 1);
    return true;
  }
  return false;
}

// The virtual-key code the 3D views' keyboard processor gets for a key
// typed without Shift on the main keyboard; 0 for keys it never gets.
int vk_of(Qt::Key key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Delete: return 46;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return: return 13;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return 190;
    case Qt::Key_Plus: return 187;
    case Qt::Key_Minus: return 189;
    case Qt::Key_QuoteLeft: return 192;
    default: return 0;
  }
}

// Whether the program runs that command for the key: an accelerator of the
// main frame, or a key of the 3D views' keyboard processor (Alt with a key
// is no key of it that runs a command).
bool key_runs(Qt::Key key, Qt::KeyboardModifiers mods, int command) {
  const QKeySequence seq(QKeyCombination(mods, key));
  for (const auto& [accel, id] : main_accelerators())
    if (id == command && accel == seq) return true;
  const int vk = vk_of(key);
  return vk != 0 && !(mods & Qt::AltModifier) &&
         CEInputProcessor::command_of_key(vk, (mods & Qt::ControlModifier) != 0, (mods & Qt::ShiftModifier) != 0) ==
             command;
}

TEST(Help, KeysReadAsThePressesTheyName) {
  const struct {
    const char* text;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } cases[] = {{"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
               {"Alt+Enter", Qt::Key_Return, Qt::AltModifier},
               {"Shift +", Qt::Key_Plus, Qt::ShiftModifier},
               {"Shift -", Qt::Key_Minus, Qt::ShiftModifier},
               {"+", Qt::Key_Plus, Qt::NoModifier},
               {"<", Qt::Key_Comma, Qt::NoModifier},
               {"F5", Qt::Key_F5, Qt::NoModifier},
               {"Esc", Qt::Key_Escape, Qt::NoModifier}};
  for (const auto& c : cases) {
    Qt::Key key{};
    Qt::KeyboardModifiers mods;
    ASSERT_TRUE(parse_key(c.text, &key, &mods)) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(mods, c.mods) << c.text;
  }
  Qt::Key key{};
  Qt::KeyboardModifiers mods;
  for (const char* unknown : {"Shift", "F13", "Pause", "Ctrl+Page"}) EXPECT_FALSE(parse_key(unknown, &key, &mods)) << unknown;
}

// A key in the help's menu tables is one the program handles for that
// command: a hint in a menu label alone proves nothing.
TEST(Help, EveryKeyOfTheMenuTablesRunsItsCommand) {
  int keys = 0;
  for (const MenuTable& t : menu_tables(help_page())) {
    const menufun::MenuItemDef* popup = popup_titled(t.title);
    ASSERT_NE(popup, nullptr) << t.title;
    std::vector<std::pair<std::string, int>> items;
    items_of(popup->items, &items);
    for (const auto& cells : t.rows) {
      if (cells.size() < 2 || cells[1].empty()) continue;
      ++keys;
      Qt::Key key{};
      Qt::KeyboardModifiers mods;
      if (!parse_key(cells[1], &key, &mods)) {
        ADD_FAILURE() << "\"" << cells[0] << "\": the key \"" << cells[1] << "\" is none this test knows";
        continue;
      }
      const bool runs = std::any_of(items.begin(), items.end(), [&](const auto& i) {
        return i.first == cells[0] && i.second != 0 && key_runs(key, mods, i.second);
      });
      EXPECT_TRUE(runs) << "\"" << t.title << " > " << cells[0] << "\": nothing runs it on " << cells[1];
    }
  }
  EXPECT_GT(keys, 0);
}

// The diagnosis's row names the limits the diagnosis measures by.
TEST(Help, TheDiagnosisRowGivesTheLimitsOfItsSuggestions) {
  std::string row;
  for (const auto& cells : rows(help_page()))
    if (cells.size() == 3 && cells[0] == "场景诊断") row = cells[2];
  ASSERT_FALSE(row.empty());
  for (const std::string& figure :
       {"面数最多的 " + std::to_string(worldinfo::kHeaviestModels) + " 个模型",
        "边长超过 " + std::to_string(worldinfo::kLargeSide) + " 像素",
        "面数超过 " + std::to_string(worldinfo::kManyFaces) + " 的模型"})
    EXPECT_NE(row.find(figure), std::string::npos) << figure;
}

}  // namespace

namespace {

// The texts of the <code> elements of a fragment.
std::vector<std::string> code_texts(const std::string& html) {
  std::vector<std::string> out;
  const std::regex code("<code>([\\s\\S]*?)</code>");
  for (std::sregex_iterator m(html.begin(), html.end(), code), end; m != end; ++m) out.push_back(plain((*m)[1]));
  return out;
}

}  // namespace

// The functions the help tells a host program to call are the relay
// library's exports, under the names it gives, and it leaves none out.
TEST(Help, TheRelaysCallsAreTheExportsOfTheInstalledLibrary) {
  const std::string section = helppage::section(help_page(), "cmdrelay");
  ASSERT_FALSE(section.empty());
  std::string library;
  std::vector<std::string> calls, exported;
  for (const std::string& code : code_texts(section)) {
    std::smatch m;
    if (std::regex_match(code, m, std::regex("(g_[a-z_]+)\\(.*\\)")))
      calls.push_back(m[1]);
    else if (code.rfind("_Z", 0) == 0)
      exported.push_back(code);
    else if (code.find(".so") != std::string::npos)
      library = code;
  }
  ASSERT_FALSE(library.empty()) << "the help names no library";
  platform::dynlib::Library lib(installed(library).string());
  ASSERT_TRUE(lib.is_open()) << lib.error();
  for (const std::string& name : exported) EXPECT_NE(lib.symbol(name.c_str()), nullptr) << name;
  // A C++ function is found under the decorated name the help gives for it.
  for (const std::string& call : calls) {
    const std::string decorated = "_Z" + std::to_string(call.size()) + call;
    const bool named = std::any_of(exported.begin(), exported.end(),
                                   [&](const std::string& e) { return e.rfind(decorated, 0) == 0; });
    EXPECT_TRUE(named || lib.symbol(call.c_str()) != nullptr) << call << " is no export of " << library;
  }
  const std::vector<std::string> all = {"g_init_proxy",       "g_set_callback_on_receive_cmd_from_user",
                                        "g_show_proxy_window", "g_pop_connect_window",
                                        "g_send_cmd_to_user",  "g_shutdown_connect",
                                        "g_destroy_proxy"};
  EXPECT_EQ(calls, all) << "the calls in the order a host makes them";
}

// Where the session comes from: the help's port is the one the relay asks
// at, and the two lines it gives to try the relay name programs and a
// library of the build that do what it says when run that way. The port
// given there is replaced by a free one: another program on this machine
// may hold the fixed one.
TEST(Help, TheRelaysSessionIsTriedAsTheHelpShows) {
  const std::string section = helppage::section(help_page(), "cmdrelay");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(section, m, std::regex("UDP 端口 <code>(\\d+)</code>")));
  const std::string port = m[1];
  EXPECT_EQ(port, std::to_string(platform::net::kDefaultEnumPort));

  const std::vector<std::vector<std::string>> lines = helppage::command_lines(section, "cmdrelay-try");
  ASSERT_EQ(lines.size(), 2u);
  // A path of the build as the user's terminal in the source folder has it.
  const auto built = [](const std::string& path) -> std::string {
    const std::string prefix = "build/bin/";
    if (path.rfind(prefix, 0) != 0) return "";
    return installed(path.substr(prefix.size())).string();
  };
  const std::vector<std::string>& host = lines[0];
  const std::vector<std::string>& relay = lines[1];
  ASSERT_EQ(host.size(), 3u);
  ASSERT_EQ(relay.size(), 5u);
  EXPECT_EQ(host[0], "build/bin/test_session_host");
  EXPECT_EQ(relay[0], "build/bin/test_relay_host");
  for (const std::string& path : {host[0], relay[0], relay[1]})
    EXPECT_TRUE(fs::is_regular_file(built(path))) << path << " is not in the build";
  EXPECT_EQ(host[2], port);
  EXPECT_EQ(relay[2], port);
  EXPECT_EQ(relay[3], host[1]) << "the relay joins the session the host opens";

  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "help_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  HostProgram session(QString::fromStdString(built(host[0])),
                      {QString::fromStdString(host[1]), QStringLiteral("0")});
  ASSERT_TRUE(session.started());
  const std::string ports = session.expect("ports ");
  ASSERT_FALSE(ports.empty());
  const std::string free_port = QString::fromStdString(ports).split(' ').value(1).toStdString();
  EXPECT_NE(section.find("<code>ports " + port + "</code>"), std::string::npos);
  HostProgram joined(QString::fromStdString(built(relay[0])),
                     {QString::fromStdString(built(relay[1])), QString::fromStdString(free_port),
                      QString::fromStdString(relay[3]), QString::fromStdString(relay[4])});
  ASSERT_TRUE(joined.started());
  ASSERT_EQ(joined.expect("connect "), "connect 1");
  EXPECT_NE(section.find("<code>connect 1</code>"), std::string::npos);

  // What the help says each side prints for the other's "send". The user
  // types it as soon as the relay says it joined: the host already counts
  // the relay among its players then, and each side says its send went out
  // (the host to its one player, the relay with 1) before the other prints it.
  const struct {
    HostProgram* from;
    HostProgram* to;
    std::string sent, went, printed;
  } talks[] = {{&session, &joined, "你好", "sent 1", "recv " + relay[4] + " 你好"},
               {&joined, &session, "收到", "send 1", "box 收到"}};
  for (const auto& t : talks) {
    EXPECT_NE(section.find("<code>send " + t.sent + "</code>"), std::string::npos) << t.sent;
    EXPECT_NE(section.find("<code>" + t.printed + "</code>"), std::string::npos) << t.printed;
    t.from->say("send " + t.sent);
    EXPECT_EQ(t.from->expect(t.went.substr(0, t.went.find(' ') + 1)), t.went);
    EXPECT_EQ(t.to->expect(t.printed.substr(0, t.printed.find(' ') + 1)), t.printed);
  }
  for (HostProgram* p : {&joined, &session}) {
    p->say("quit");
    EXPECT_TRUE(p->finished());
  }
}

// Each way of running sweeper the help shows works on a folder of the
// working folder: the check leaves it, the plain run deletes it; both end
// with 0 as the help says.
TEST(Help, SweeperRunsTheWaysTheHelpShows) {
  const std::string section = helppage::section(help_page(), "sweeper");
  const std::vector<std::vector<std::string>> forms = helppage::command_lines(section, "sweeper-usage");
  ASSERT_EQ(forms.size(), 2u);
  const std::string folder = appinfo::get_lfd_temp_path() + "help-sweep";
  for (const auto& form : forms) {
    SCOPED_TRACE(form.size() > 2 ? form[1] : "plain");
    ASSERT_EQ(form.front(), "sweeper");
    ASSERT_EQ(form.back(), "目录");
    fs::create_directories(fs::path(folder) / "inner");
    std::vector<std::string> args(form.begin() + 1, form.end());
    args.back() = folder;
    const auto r = platform::process::run(installed("sweeper").string(), args, lftest::kProgramWaitMs);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    const bool checks_only = std::find(args.begin(), args.end(), "--check") != args.end();
    EXPECT_EQ(fs::exists(folder), checks_only);
  }
  // A folder elsewhere is refused: 2, and it stays.
  const fs::path elsewhere = fs::temp_directory_path() / "help-sweep-elsewhere";
  fs::create_directories(elsewhere);
  const auto r = platform::process::run(installed("sweeper").string(), {elsewhere.string()}, lftest::kProgramWaitMs);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(fs::exists(elsewhere));
  fs::remove_all(elsewhere);
}

// The ATX editor is a program of its own that the installation does not
// hold: the command starts it from where the help says the editor looks for
// it, and says what the help quotes while nothing is there.
TEST(Help, TheAtxEditorIsLookedForWhereTheHelpSays) {
  std::string row;
  for (const auto& cells : helppage::body_rows_html(help_page()))
    if (cells.size() == 3 && plain(cells[0]) == "ATX动画贴图编辑器") row = cells[2];
  ASSERT_FALSE(row.empty());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(row, m, std::regex("<code id=\"atx-editor\">([^<]+)</code>")));
  const std::string name = m[1];
  EXPECT_FALSE(fs::exists(fs::symlink_status(installed(name)))) << "the installation holds " << name;
  const std::string text = plain(row);
  const std::string open = "对话框显示“", close = "”";
  const std::size_t at = text.find(open);
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t end = text.find(close, at + open.size());
  ASSERT_NE(end, std::string::npos) << text;
  const std::string said = text.substr(at + open.size(), end - at - open.size());

  lftest::TempDir dir;
  struct InstallPath {
    std::string old;
    explicit InstallPath(const std::string& p) : old(appinfo::set_install_path(p)) {}
    ~InstallPath() { appinfo::set_install_path(old); }
  } install((dir.path() / "inst").string() + "/");
  lftest::MessageBoxRecorder boxes;
  RunAnimTexEditor("");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{said});

  // Put where the help says, it runs, with the file to edit.
  const fs::path got = dir.path() / "got.txt";
  const fs::path program = dir.write("inst/" + name, "#!/bin/sh\necho \"$@\" > '" + got.string() + ".part' && mv '" +
                                                         got.string() + ".part' '" + got.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  RunAnimTexEditor("/pics/flame.atx");
  EXPECT_TRUE(lftest::wait_until([&]() { return fs::exists(got); }, lftest::kProgramWaitMs));
  EXPECT_EQ(lftest::TempDir::read(got), "/pics/flame.atx\n");
  EXPECT_EQ(boxes.count(), 1u);
}

// The editor's own working folder is where the help's section on the
// temporary folders says: in the user's private folder, named by its process.
TEST(Help, TheEditorsWorkingFolderIsWhereTheHelpSays) {
  const std::vector<std::string> codes = code_texts(helppage::section(help_page(), "temp"));
  std::string priv, own;
  for (const std::string& c : codes) {
    if (c.rfind("$TMPDIR/", 0) == 0 && priv.empty()) priv = c;
    if (c.rfind("~pmetdfl/", 0) == 0 && own.empty()) own = c;
  }
  ASSERT_FALSE(priv.empty()) << ::testing::PrintToString(codes);
  ASSERT_FALSE(own.empty()) << ::testing::PrintToString(codes);
  lftest::TempDir dir;
  auto literal = [](const std::string& s) {
    return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  std::string pattern = literal(priv + own);
  const std::pair<std::string, std::string> fills[] = {
      {literal("$TMPDIR"), literal(dir.tmp().string())},
      {"<用户号>", std::to_string(::geteuid())},
      {"<进程号>", std::to_string(::getpid())},
      {"XXXXXX", "[A-Za-z0-9]{6}"},
  };
  for (const auto& [from, to] : fills) {
    const std::size_t at = pattern.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << pattern;
    pattern.replace(at, from.size(), to);
  }
  const std::string folder = appinfo::get_lfd_temp_path();
  EXPECT_TRUE(std::regex_match(folder, std::regex(pattern))) << folder << " against " << pattern;
  appinfo::remove_lfd_temp_path();
  EXPECT_FALSE(fs::exists(folder));
}
