/*
 * Start-up helpers: taking the file argument, handing it to the view model as an open event,
 * choosing X11 when a display is set, and turning SIGTERM and SIGINT into a clean exit. Signals
 * travel through a non-blocking pipe. The handler only writes a byte, and a socket notifier reads
 * it on the event loop and exits there.
 */
#include "startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "project_view_model.h"

namespace morvish::tarnu {

QString fileArgument(const QStringList& arguments) {
  // Only the first argument after the program name counts. A relative path is made absolute
  // against the working directory.
  if (arguments.size() < 2 || arguments.at(1).isEmpty()) return {};
  return QFileInfo(arguments.at(1)).absoluteFilePath();
}

void handOverFileArgument(ProjectViewModel& viewModel, const QString& file) {
  if (file.isEmpty()) return;
  // The file goes through the same signal as a desktop file-open event, so both take one path.
  emit viewModel.receivedFileOpenEvent(QUrl::fromLocalFile(file));
}

void preferX11Platform() {
  // An explicitly chosen platform wins, and xcb is forced only when an X display is set.
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
  qputenv("QT_QPA_PLATFORM", "xcb");
}

namespace {

// The write end of the signal pipe, read by the signal handler.
std::atomic<int> signalPipe{-1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

// Only async-signal-safe calls are made here: one write of the signal number, with errno restored
// for the interrupted code.
void onTerminationSignal(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  const int fd = signalPipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    // A full pipe already holds a signal that ends the loop.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  // O_NONBLOCK keeps the handler from blocking on a full pipe and lets readSignals' read loop stop
  // at empty. O_CLOEXEC keeps the pipe out of child processes.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    qCritical("failed to create the signal pipe: %s", std::strerror(errno));
    return;
  }
  signalPipe.store(pipe_[1]);
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND makes a second signal take the default action, so a hung event loop can still be
  // ended.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

// Default handling is restored and the handler's fd is cleared before the pipe closes. After that,
// a late signal never writes to a closed or reused descriptor.
TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
  signalPipe.store(-1);
  delete notifier_;
  for (const int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

void TerminationSignals::readSignals() {
  unsigned char number = 0;
  int last = 0;
  while (::read(pipe_[0], &number, 1) == 1) last = number;
  // The exit code follows the shell convention: 128 plus the signal, so SIGTERM (15) gives 143 and
  // SIGINT (2) gives 130.
  if (last != 0) QCoreApplication::exit(128 + last);
}

}  // namespace morvish::tarnu
