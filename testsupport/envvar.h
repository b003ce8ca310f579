// An environment variable set (or unset) for one scope, as it was afterwards:
// the search path a program's helpers are found along, for one.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace lftest {

class EnvVar {
 public:
  // value nullopt: the variable is unset for the scope.
  EnvVar(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value)
      setenv(m_name.c_str(), value->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  ~EnvVar() {
    if (m_old)
      setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace lftest
