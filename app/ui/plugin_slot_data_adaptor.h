#pragma once
// The four effect slots of one strip as QML sees them: the master strip through the project
// view model, each track through its track view model. Holds no data: every list is read
// afresh from the controller and the plugin-instance registry on each read, four entries, slot
// 0 to 3. An empty slot reads not ready, no name, bypassed and no editor; an occupied slot
// whose effect could not be made reads not ready with its stored name and bypass flag.
//
// Threads: GUI thread only. Reading fxSlotEditorStateList is not free of side effects: an
// instance's IsEditorOpen first disposes of an editor window that the user closed.

#include <QList>
#include <QObject>
#include <QStringList>

namespace morvish::tarnu {

class ProjectViewModel;

class PluginSlotDataAdaptor : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<bool> fxSlotReadyList READ fxSlotReadyList NOTIFY fxSlotReadyListChanged)
  Q_PROPERTY(QStringList fxSlotNameList READ fxSlotNameList NOTIFY fxSlotNameListChanged)
  Q_PROPERTY(QList<bool> fxSlotBypassList READ fxSlotBypassList NOTIFY fxSlotBypassListChanged)
  Q_PROPERTY(QList<bool> fxSlotEditorStateList READ fxSlotEditorStateList NOTIFY fxSlotEditorStateListChanged)

 public:
  explicit PluginSlotDataAdaptor(QObject* parent = nullptr) : QObject(parent) {}

  // The view model whose controller and registry serve the lists.
  virtual ProjectViewModel* project() const = 0;
  // The strip's track id; -1 for the master.
  virtual int trackId() const = 0;

  QList<bool> fxSlotReadyList() const;
  QStringList fxSlotNameList() const;
  QList<bool> fxSlotBypassList() const;
  QList<bool> fxSlotEditorStateList() const;

 public slots:
  // The bypass and editor lists may have changed (every poll).
  void notifySlotStateChanged();
  // Every list may have changed (a load, unload or swap).
  void notifyAllSlotListsChanged();

 signals:
  void fxSlotReadyListChanged();
  void fxSlotNameListChanged();
  void fxSlotBypassListChanged();
  void fxSlotEditorStateListChanged();
};

}  // namespace morvish::tarnu
