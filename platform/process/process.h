// Starting other programs. Arguments always travel as a vector, one string
// per argument, straight to the program: no shell sees them, so blanks,
// quotes, ';', '$' or '*' in them mean nothing special.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::process {

// Starts `program` (a path, or a bare name looked up in PATH) and does not
// wait for it. The program runs in a session of its own and outlives us; no
// zombie is left behind. An empty workdir keeps ours. True when the program
// was found and started; *pid (when given) gets its process id.
// When it could not be started, *error (when given) gets why: the system's
// errno of the step that failed (ENOENT when the program was not found).
bool start_detached(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workdir = {}, long* pid = nullptr, int* error = nullptr);

// Why `path` cannot be started as a program, in the words a box shows; ""
// when it can: a regular file the user may execute that is an ELF program
// or a script that names its interpreter ("#!"). The file is looked at
// through the one reader (platform/userfile): a named pipe is refused, not
// waited on.
std::string program_problem(const std::string& path);

// Starts `program` as a child of ours in a session of its own and does not
// wait for it. When it ends it is reaped in the background, so no zombie
// stays with us; when we end first it goes on running (it is in neither our
// session nor our process group, so nothing that ends us reaches it). An
// empty workdir keeps ours. True when the program was found and started;
// *pid (when given) gets its process id.
bool start_child(const std::string& program, const std::vector<std::string>& args, const std::string& workdir = {},
                 long* pid = nullptr);

struct Result {
  bool started = false;    // the program was found and started
  bool exited = false;     // it ended by itself (not by a signal)
  int exit_code = -1;      // its exit status when exited
  int signal = 0;          // the signal that ended it, otherwise 0
  bool timed_out = false;  // still running after the time-out: it was killed
};

// Starts `program` and waits for it. After timeout_ms (negative: no limit)
// the program and whatever it started in its process group are killed.
// With error_output given, what the program writes to its standard error
// is kept there (its last 64 KiB) instead of going to ours, so a caller can
// tell the user why it failed.
Result run(const std::string& program, const std::vector<std::string>& args, int timeout_ms,
           const std::string& workdir = {}, std::string* error_output = nullptr);

// The desktop's opener: the program open_with_desktop starts.
inline constexpr const char* kDesktopOpener = "xdg-open";

// Opens a file or folder with the desktop's chosen program ("xdg-open", the
// path as its one argument). True when the opener was started; otherwise
// *why (when given) says why not, in the words a box shows:
// "找不到桌面的打开程序 xdg-open" when there is none along PATH, else
// "无法启动桌面的打开程序 xdg-open (<the system's reason>)".
bool open_with_desktop(const std::string& path, std::string* why = nullptr);

// Test seam: replaces how open_with_desktop opens a path; an empty handler
// puts the default back. Returns the previous handler. A handler that
// answers false stands for an opener that could not be started.
using OpenHandler = std::function<bool(const std::string& path)>;
OpenHandler set_open_handler(OpenHandler handler);

}  // namespace platform::process
