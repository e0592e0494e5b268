// The program corvane.

#include <QUrl>

#include "program.h"

// Start-up runs in runProgram, which receives the main window document's URL.
int main(int argc, char** argv) {
  return morvish::tarnu::runProgram(argc, argv, QUrl(QString::fromLatin1(morvish::tarnu::kMainWindowDocument)));
}
