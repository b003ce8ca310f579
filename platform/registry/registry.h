// The settings the original kept in the registry. A user profile
// (HKEY_CURRENT_USER\Software\<company>\<app>) is an ini file
// <config home>/<company>/<app>.conf; the machine-wide values
// (HKEY_LOCAL_MACHINE) come from a read-only store, /etc/lumenfield/registry.conf,
// whose sections are registry key paths ("[Hardware\Description\System\CentralProcessor\0]").
// Key paths may use '\' or '/' between their parts.
#pragma once

#include <optional>
#include <string>

namespace platform::registry {

class Profile {
 public:
  Profile(std::string company, std::string app);

  // The file that holds the profile (follows XDG_CONFIG_HOME at each call).
  std::string file() const;

  bool contains(const std::string& section, const std::string& name) const;
  std::string get_string(const std::string& section, const std::string& name, const std::string& def = {}) const;
  // The leading integer of the stored text; `def` when missing or empty.
  int get_int(const std::string& section, const std::string& name, int def) const;
  // Written at once (the file is replaced whole); false when the file could
  // not be written, with `why` (when given) the system's reason.
  bool set_string(const std::string& section, const std::string& name, const std::string& value,
                  std::string* why = nullptr);
  bool set_int(const std::string& section, const std::string& name, int value);
  bool remove(const std::string& section, const std::string& name);

 private:
  std::string company_, app_;
};

// HKEY_CURRENT_USER\Software\<company>\<app>.
Profile user_profile(const std::string& company, const std::string& app);

// A value of the machine store; nothing when the store, key or value is missing.
std::optional<std::string> machine_string(const std::string& key, const std::string& name);

// The machine store in use; tests point it elsewhere (an empty path puts the
// default back). Returns the previous path.
std::string machine_store();
std::string set_machine_store(const std::string& path);

// The processor's name: the machine store's
// "Hardware\Description\System\CentralProcessor\0" value "Identifier" when
// set, otherwise the first "model name" of /proc/cpuinfo. Empty when unknown.
std::string processor_name();

// Test seam: the file read in place of /proc/cpuinfo (empty: the real one).
// Returns the previous path.
std::string set_cpuinfo_file(const std::string& path);

}  // namespace platform::registry
