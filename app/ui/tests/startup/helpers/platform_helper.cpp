// Makes the program's choice of Qt platform and its application object, then prints
// QT_QPA_PLATFORM and the platform Qt runs on, one a line. With the argument
// "before-application" it prints QT_QPA_PLATFORM ("<unset>" when unset) right after the choice
// and stops there, before any application exists.

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

#include "application.h"
#include "startup.h"

namespace {
void printPlatformVariable() {
  std::printf("%s\n", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM").constData() : "<unset>");
}
}  // namespace

int main(int argc, char** argv) {
  morvish::tarnu::preferX11Platform();
  if (argc > 1 && std::strcmp(argv[1], "before-application") == 0) {
    printPlatformVariable();
    return 0;
  }
  morvish::tarnu::Application application(argc, argv);
  printPlatformVariable();
  std::printf("%s\n", qPrintable(QGuiApplication::platformName()));
  return 0;
}
