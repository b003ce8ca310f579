/*
 * Starts the running test binary again as a child process and hands back how it ended and what it
 * printed. A mark in the child's environment tells the test there that it is the child; results
 * travel back as key=value lines of its output, which the parent then picks out by key.
 */
#include "testsupport/selfrun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <sstream>

namespace lftest {

namespace {
const char kMark[] = "LF_TEST_SELF_RUN";
}  // namespace

bool in_self_run() {
  const char* v = std::getenv(kMark);
  return v && v[0] == '1';
}

SelfRun run_self(const std::string& gtest_filter, const std::vector<std::pair<std::string, std::string>>& env,
                 int timeout_ms) {
  SelfRun result;
  QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : env) {
    if (value.empty())
      vars.remove(QString::fromStdString(name));
    else
      vars.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  // Set after the caller's variables, so that none of them can take the mark away.
  vars.insert(QLatin1String(kMark), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(vars);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({QStringLiteral("--gtest_filter=") + QString::fromStdString(gtest_filter)});
  child.start();
  if (!child.waitForStarted(timeout_ms)) return result;
  if (!child.waitForFinished(timeout_ms)) {
    child.kill();
    // Reaps the killed child; what it wrote before is still returned, with finished false and
    // exit_code -1.
    child.waitForFinished(kStateWaitMs);
    result.out = child.readAllStandardOutput().toStdString();
    return result;
  }
  result.finished = child.exitStatus() == QProcess::NormalExit;
  result.exit_code = child.exitCode();
  result.out = child.readAllStandardOutput().toStdString();
  return result;
}

std::vector<std::string> self_run_values(const std::string& out, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(out);
  const std::string prefix = key + "=";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(prefix.size()));
  return values;
}

}  // namespace lftest
