#pragma once
// The four effect slots of one strip as QML sees them: the master strip through the project
// view model, each track through its track view model. Every list is read afresh from the
// controller and the plugin-instance registry on each read, four entries, slot 0 to 3. An
// empty slot reads not ready, no name, bypassed and no editor; an occupied slot whose effect
// could not be made reads not ready with its stored name and bypass flag.
//
// The poll (every 8 ms) announces the bypass and editor lists only when they changed: the
// adaptor keeps each one's content as last announced and compares. Every strip of every track
// header binds both lists: announced unchanged on every poll, QML would read and convert all of
// them 125 times a second.
//
// Threads: GUI thread only. Reading fxSlotEditorStateList is not free of side effects: an
// instance's IsEditorOpen first disposes of an editor window that the user closed. The poll
// reads it whether or not anything is bound to it, so a closed editor is disposed of, and
// shows as closed, within one poll.

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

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
  // The bypass and editor lists may have changed (every poll): each one's change signal goes
  // out when its content differs from what was last announced, or when a read since then
  // returned a content that was never announced (that reader holds it, even if the list is
  // back to the announced content by now). The first call announces both.
  void notifySlotStateChanged();
  // Every list may have changed (a load, unload or swap): all four signals go out.
  void notifyAllSlotListsChanged();

 signals:
  void fxSlotReadyListChanged();
  void fxSlotNameListChanged();
  void fxSlotBypassListChanged();
  void fxSlotEditorStateListChanged();

 private:
  // A list's content at its last announcement; none before the first.
  struct Announced {
    std::optional<QList<bool>> content;
    // A read since the announcement returned something else.
    mutable bool read_other = false;

    // Records `current` as announced; true when it has to go out.
    bool Announce(QList<bool> current);
    // Notes what a reader was given; returns it.
    QList<bool> Given(QList<bool> list) const;
  };

  QList<bool> ReadBypassList() const;
  QList<bool> ReadEditorStateList() const;

  Announced bypass_announced_;
  Announced editor_state_announced_;
};

}  // namespace morvish::tarnu
