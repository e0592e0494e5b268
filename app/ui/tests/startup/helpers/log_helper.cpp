// Logs through the program's message handler the cases named on the command line, in order:
//   debug info warning critical   one line of that type with file, line and function
//   context                       an info line from "f.cpp", line 12, "void g()"
//   no-context                    an info line without file or function
//   non-ascii                     an info line with letters outside ASCII
//   fatal                         a fatal line (Qt then aborts)
//   threads                       10 000 lines at once from four threads: two through Qt (one to
//                                 each stream), two through the core's log
// Standard error and output are what the test compares.

#include <QCoreApplication>
#include <QString>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvane/log.h"
#include "message_handler.h"

namespace {

constexpr int kLinesPerThread = 2500;
// Long lines, so that a line written in pieces would show its seams.
const std::string kPadding(120, '.');

void logFromThreads() {
  std::vector<std::thread> threads;
  threads.emplace_back([] {
    for (int i = 0; i < kLinesPerThread; ++i) qInfo("qt-out %d %s", i, kPadding.c_str());
  });
  threads.emplace_back([] {
    for (int i = 0; i < kLinesPerThread; ++i) qWarning("qt-err %d %s", i, kPadding.c_str());
  });
  for (const char* name : {"core-a", "core-b"}) {
    threads.emplace_back([name] {
      for (int i = 0; i < kLinesPerThread; ++i)
        corvane::log::debug(std::string(name) + " " + std::to_string(i) + " " + kPadding);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(morvish::tarnu::messageHandler);
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "debug") QMessageLogger("a.cpp", 1, "void d()").debug("a debug line");
    if (name == "info") QMessageLogger("a.cpp", 2, "void i()").info("an info line");
    if (name == "warning") QMessageLogger("a.cpp", 3, "void w()").warning("a warning line");
    if (name == "critical") QMessageLogger("a.cpp", 4, "void c()").critical("a critical line");
    if (name == "context") QMessageLogger("f.cpp", 12, "void g()").info("with context");
    if (name == "no-context") QMessageLogger(nullptr, 0, nullptr).info("without context");
    if (name == "non-ascii") QMessageLogger("b.cpp", 7, "void n()").info("%s", qUtf8Printable(QStringLiteral("Kapitel «Über» – 音")));
    if (name == "fatal") QMessageLogger("a.cpp", 5, "void f()").fatal("a fatal line");
    if (name == "threads") logFromThreads();
  }
  return 0;
}
