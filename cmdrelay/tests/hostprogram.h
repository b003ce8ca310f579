// One of the test host programs (cmdrelay/testhosts), started by a test and
// talked to line by line.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "testsupport/testsupport.h"

// A program of the build's program folder.
inline QString host_program_path(const char* name) { return QStringLiteral(LF_BIN_DIR "/") + name; }

// The program, what it was told and the lines it printed.
class HostProgram {
 public:
  HostProgram(const QString& path, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(path, args);
  }
  ~HostProgram() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(lftest::kStateWaitMs);
    }
  }
  bool started() { return process_.waitForStarted(lftest::kProgramWaitMs); }
  void say(const std::string& line) { process_.write((line + "\n").c_str()); }
  // Waits (bounded: the program may still be starting) for the first line
  // not yet taken that starts with prefix, and takes it; "" if none came.
  std::string expect(const std::string& prefix) {
    std::string found;
    lftest::wait_until(
        [&] {
          while (process_.canReadLine()) {
            lines_.push_back(QString::fromUtf8(process_.readLine()).trimmed().toStdString());
            taken_.push_back(false);
          }
          for (std::size_t i = 0; i < lines_.size(); ++i)
            if (!taken_[i] && lines_[i].rfind(prefix, 0) == 0) {
              taken_[i] = true;
              found = lines_[i];
              return true;
            }
          return process_.state() == QProcess::NotRunning;
        },
        lftest::kProgramWaitMs);
    return found;
  }
  bool finished() { return process_.waitForFinished(lftest::kStateWaitMs) && process_.exitCode() == 0; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  QProcess process_;
  std::vector<std::string> lines_;
  std::vector<bool> taken_;
};
