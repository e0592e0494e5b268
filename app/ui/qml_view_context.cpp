/*
 * View helpers that QML calls. Each is a pure function of its argument.
 */
#include "qml_view_context.h"

#include <QFileInfo>

namespace morvish::tarnu {

// Example: 16 gives 12.
double QmlViewContext::portableFontPointSize(double desiredPointSize) const { return desiredPointSize * 0.75; }

QString QmlViewContext::platformSpecificKeyName(const QString& key) const { return key; }

// The name is built from the path text alone. Example: "a/song.v2.tarnu" gives "song.v2".
QString QmlViewContext::getFileName(const QString& file_path) const { return QFileInfo(file_path).completeBaseName(); }

// A URL that is not a local file gives an empty path, and so an empty name.
QString QmlViewContext::getFileName(const QUrl& file_url) const { return getFileName(file_url.toLocalFile()); }

QString QmlViewContext::getFileNameWithExtension(const QString& file_path) const {
  return QFileInfo(file_path).fileName();
}

QString QmlViewContext::getFileNameWithExtension(const QUrl& file_url) const {
  return getFileNameWithExtension(file_url.toLocalFile());
}

QUrl QmlViewContext::urlFromLocalFile(const QString& path) const { return QUrl::fromLocalFile(path); }

}  // namespace morvish::tarnu
