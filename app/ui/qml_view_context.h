#pragma once
// The QML singleton "ViewContext": a font-size conversion, the display name of a modifier
// key, and the file name of a project path or URL for window titles. Stateless; GUI thread.

#include <QObject>
#include <QString>
#include <QUrl>

namespace morvish::tarnu {

class QmlViewContext : public QObject {
  Q_OBJECT

 public:
  explicit QmlViewContext(QObject* parent = nullptr) : QObject(parent) {}

  // The point size that looks like desiredPointSize on every platform: × 0.75.
  Q_INVOKABLE double portableFontPointSize(double desiredPointSize) const;
  // The key's name as this platform shows it ("Ctrl" stays "Ctrl").
  Q_INVOKABLE QString platformSpecificKeyName(const QString& key) const;
  // The file name without its last suffix; only the text of the path counts, the file need
  // not exist. A URL goes through its local file path ("" for a URL that is not a local file).
  Q_INVOKABLE QString getFileName(const QString& file_path) const;
  Q_INVOKABLE QString getFileName(const QUrl& file_url) const;
  // The file name with its suffix, likewise.
  Q_INVOKABLE QString getFileNameWithExtension(const QString& file_path) const;
  Q_INVOKABLE QString getFileNameWithExtension(const QUrl& file_url) const;
  // A local-file URL of the path. Unlike "file:" + path it keeps names holding "#", "?" or
  // "%" whole.
  Q_INVOKABLE QUrl urlFromLocalFile(const QString& path) const;
};

}  // namespace morvish::tarnu
