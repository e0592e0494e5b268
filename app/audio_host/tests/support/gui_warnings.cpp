/*
 * Collects Qt warning, critical and fatal messages into a mutex-guarded list through a message
 * handler placed in front of the previously installed one. RecordQtWarnings saves that handler
 * before installing its own, and RestoreQtMessageHandler reinstalls it.
 */
#include "gui_warnings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace {

QMutex warnings_mutex;
QStringList warnings;
QtMessageHandler previous_handler = nullptr;

// Only this exact text is dropped; any other wording is recorded.
bool IsOffscreenPlatformRemark(const QString& message) {
  return message == QLatin1String("This plugin does not support propagateSizeHints()");
}

void RecordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !IsOffscreenPlatformRemark(message)) {
    QMutexLocker lock(&warnings_mutex);
    // A message without a category is prefixed "default".
    warnings.append(QString::fromUtf8(context.category != nullptr ? context.category : "default") + ": " + message);
  }
  // Every message, recorded or not, still goes to the saved handler.
  previous_handler(type, context, message);
}

}  // namespace

namespace morvish::tarnu::testing {

void RecordQtWarnings() { previous_handler = qInstallMessageHandler(RecordingHandler); }

void RestoreQtMessageHandler() { qInstallMessageHandler(previous_handler); }

QStringList TakeQtWarnings() {
  QMutexLocker lock(&warnings_mutex);
  QStringList taken;
  // Swapping under the lock hands back the record and leaves it empty, so each concurrent message
  // lands in exactly one take.
  taken.swap(warnings);
  return taken;
}

}  // namespace morvish::tarnu::testing
