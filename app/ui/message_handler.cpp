/*
 * Formats each Qt message into one whole line and hands it to the core log in a single write,
 * choosing standard output or standard error by severity.
 */
#include "message_handler.h"

#include <string_view>

#include "corvane/log.h"

namespace morvish::tarnu {

namespace {

const char* tagOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "[DEBUG]";
    case QtInfoMsg:
      return "[INFO]";
    case QtWarningMsg:
      return "[WARN]";
    case QtCriticalMsg:
      return "[ERROR]";
    case QtFatalMsg:
      return "[FATAL]";
  }
  // Reached only for a type outside the five listed; it is tagged as an error.
  return "[ERROR]";
}

// Warnings, critical and fatal messages, and any unlisted type, go to standard error.
bool goesToStandardError(QtMsgType type) { return type != QtDebugMsg && type != QtInfoMsg; }

}  // namespace

QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const char* const file = context.file != nullptr ? context.file : "";
  const char* const function = context.function != nullptr ? context.function : "";
  QByteArray line;
  line.reserve(message.size() + 64);
  line.append(tagOf(type)).append(' ').append(message.toLocal8Bit());
  line.append(" (").append(file).append(':').append(QByteArray::number(context.line));
  // When the function is empty, its comma is left out too.
  if (*function != '\0') line.append(", ").append(function);
  line.append(")\n");
  return line;
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray line = formatLogLine(type, context, message);
  corvane::log::write_whole_line(
      goesToStandardError(type) ? corvane::log::Stream::standard_error : corvane::log::Stream::standard_output,
      std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
}

}  // namespace morvish::tarnu
