#pragma once
// The tracks of the document in track order, one TrackViewModel per row (role 257, "track"),
// with the track edits and the region and marquee commands of the track area.
//
// The list keeps the engine in step with the document (syncTracksToEngine): after a track is
// added, deleted, swapped, armed, muted or soloed, after a track reload and on pluginSwapped,
// the project view model pushes the track gains (mute and solo rule, the armed track's input
// gain) and the whole plugin slot table, through its slot ledger, so that an instance the
// engine may still run is only destroyed after the engine reports it released.
//
// Every change of tracks rebuilds the items (new objects, each `position` its row) and then
// announces numberOfTracks. The first build, when the project is set, happens without a model
// reset (QML is still making the object); every later one inside one. The list stops at the
// engine's 16 strips. deleteTrack, armTrackForRecording, selectClips and the region cut and
// delete are refused while the engine records.
//
// Threads: GUI thread only. Ownership: the items are the list's; the project is borrowed.

#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

#include "enums.h"
#include "item_list_model.h"
#include "track_view_model.h"

namespace morvish::tarnu {

class ProjectViewModel;

}  // namespace morvish::tarnu

// The project property's type, complete for the meta-object code only.
Q_MOC_INCLUDE("project_view_model.h")

namespace morvish::tarnu {

class TrackListViewModel : public ItemListModel {
  Q_OBJECT
  Q_PROPERTY(ProjectViewModel* project READ project WRITE setProject NOTIFY projectChanged REQUIRED)
  Q_PROPERTY(int numberOfTracks READ numberOfTracks NOTIFY numberOfTracksChanged)

 public:
  explicit TrackListViewModel(QObject* parent = nullptr);
  ~TrackListViewModel() override;

  ProjectViewModel* project() const { return project_; }
  void setProject(ProjectViewModel* project);
  int numberOfTracks() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  Q_INVOKABLE int getTrackCountMax() const;
  Q_INVOKABLE int getPluginSlotMaxPerTrack() const;
  Q_INVOKABLE void addTrack(int at_index);
  Q_INVOKABLE void swapTracks(int index_a, int index_b);
  Q_INVOKABLE void selectTrack(int track_id);
  Q_INVOKABLE void deleteTrack(int at_index);
  Q_INVOKABLE void changeTrackName(int track_id, const QString& name);
  Q_INVOKABLE void armTrackForRecording(int track_id);
  Q_INVOKABLE void toggleMuteForTrack(int track_id);
  Q_INVOKABLE void toggleSoloForTrack(int track_id);
  // The clips hit by the region on the tracks at positions from_index to to_index (both
  // included), combined with the selection by the style.
  Q_INVOKABLE void selectClips(int from_index, int to_index, double from_sec, double to_sec,
                               SelectionStyle selection_style);
  // Regions over the tracks at positions from_index <= p < to_index.
  Q_INVOKABLE void cutClipsInRegion(int from_index, int to_index, double from_sec, double to_sec);
  Q_INVOKABLE void copyClipsInRegion(int from_index, int to_index, double from_sec, double to_sec);
  Q_INVOKABLE void deleteClipsInRegion(int from_index, int to_index, double from_sec, double to_sec);

  // The items in row order (tests and the documents' C++ helpers).
  const std::vector<TrackViewModel*>& items() const { return items_; }

 public slots:
  void beginTracksReset();
  void endTracksReset();
  void syncTracksToEngine();

 signals:
  void projectChanged();
  void numberOfTracksChanged();
  void trackAdded(int trackId, int index);

 private:
  bool Recording() const;
  void Rebuild();
  // A model reset around `edit`, then the engine push and the undo state.
  template <class Edit>
  void TrackEdit(Edit edit);
  // The region commands' common tail: the undo state, the clipboard and the selection.
  void AfterRegionCommand();
  template <class Signal>
  void EmitOnEveryItem(Signal signal);

  ProjectViewModel* project_ = nullptr;
  std::vector<TrackViewModel*> items_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace morvish::tarnu
