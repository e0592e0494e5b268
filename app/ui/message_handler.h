#pragma once
// The program's Qt message handler, installed before anything else at start-up. Every line of
// the desktop application that goes through Qt's logging comes out as
//
//   tag " " message " (" file ":" line [", " function] ")"
//
// with the tags [DEBUG] and [INFO] on standard output and [WARN], [ERROR] and [FATAL] on
// standard error; a missing file or function is empty text. The line is formatted whole and
// written in one write under the core log's mutex (corvane/log.h), so lines from any thread,
// Qt's or the core's, never interleave. What follows a fatal message is Qt's own handling.
//
// Threads: any thread that logs through Qt.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace morvish::tarnu {

// The line the handler writes for this message, its line break included.
QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message);

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace morvish::tarnu
