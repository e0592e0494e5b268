#pragma once
// Records every signal an object declares beyond QObject's, by name, in the order emitted.
//
// Threads: the object's thread (direct connections).

#include <QObject>
#include <QStringList>

namespace morvish::tarnu::testing {

class SignalLog : public QObject {
  Q_OBJECT

 public:
  explicit SignalLog(QObject* source);
  QStringList names;
  // The names among `wanted`, in order.
  QStringList only(const QStringList& wanted) const {
    QStringList out;
    for (const auto& name : names)
      if (wanted.contains(name)) out << name;
    return out;
  }

 public slots:
  void record();
};

}  // namespace morvish::tarnu::testing
