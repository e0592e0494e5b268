// The program's whole start-up and shut-down around another root document: the one named by
// CORVANE_TEST_ROOT_DOCUMENT (a local path). Everything else is the program's.

#include <QUrl>

#include <cstdlib>

#include "program.h"

int main(int argc, char** argv) {
  const char* document = std::getenv("CORVANE_TEST_ROOT_DOCUMENT");
  return morvish::tarnu::runProgram(argc, argv, QUrl::fromLocalFile(QString::fromLocal8Bit(document ? document : "")));
}
