/*
 * Connects each signal an object declares beyond QObject's own to one record slot, which appends
 * the emitting signal's name found through sender() and senderSignalIndex().
 */
#include "signal_log.h"

#include <QMetaMethod>

namespace morvish::tarnu::testing {

SignalLog::SignalLog(QObject* source) {
  const QMetaObject* meta = source->metaObject();
  const QMetaMethod recorder = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
  // Starting past QObject's methods leaves out its own signals such as destroyed and
  // objectNameChanged.
  for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
    if (meta->method(i).methodType() == QMetaMethod::Signal) connect(source, meta->method(i), this, recorder);
}

void SignalLog::record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }

}  // namespace morvish::tarnu::testing
