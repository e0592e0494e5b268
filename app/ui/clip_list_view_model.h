#pragma once
// The clips of one track, in the controller's order, one ClipViewModel per row (role 257,
// "clip"), with the clip edits a track row starts.
//
// The project's clipsWillReload / clipsDidReload frame edits that may add, remove or reorder
// clips over a list of track ids (empty: every track): a list whose track is addressed opens
// a model reset on the first and rebuilds and closes it on the second. clipsUpdated asks the
// addressed items (empty: every item) to re-read, without a reset. Resets always pair up: a
// list made inside a frame (rows that a track reload builds) gets a whole reset at the frame's
// end, and a second begin while one is open does nothing.
//
// The first build, when both the project and the track id are set, happens without a model
// reset (QML is still making the object); a later change of either rebuilds inside one.
//
// Every edit is refused without a project and while the engine records. The undoable edits
// refresh the project's undo state.
//
// Threads: GUI thread only. Ownership: the items are the list's; the project is borrowed.

#include <QHash>
#include <QObject>
#include <QVariant>

#include <vector>

#include "clip_view_model.h"
#include "item_list_model.h"

namespace morvish::tarnu {

class ProjectViewModel;

}  // namespace morvish::tarnu

// The project property's type, complete for the meta-object code only.
Q_MOC_INCLUDE("project_view_model.h")

namespace morvish::tarnu {

class ClipListViewModel : public ItemListModel {
  Q_OBJECT
  Q_PROPERTY(ProjectViewModel* project READ project WRITE setProject NOTIFY projectChanged REQUIRED)
  Q_PROPERTY(int trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged REQUIRED)
  Q_PROPERTY(int numberOfClips READ numberOfClips NOTIFY numberOfClipsChanged)

 public:
  // The shortest clip a trim leaves, and the rounding a trim clamped to exactly that length may
  // carry (1.0005 - 1.0 is below 0.0005 in doubles).
  static constexpr double kMinimumClipSeconds = 0.0005;
  static constexpr double kTrimTolerance = 1e-9;

  explicit ClipListViewModel(QObject* parent = nullptr);
  ~ClipListViewModel() override;

  ProjectViewModel* project() const { return project_; }
  void setProject(ProjectViewModel* project);
  int trackId() const { return track_id_; }
  void setTrackId(int trackId);
  int numberOfClips() const { return rowCount(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  Q_INVOKABLE void selectClip(int clip_id);
  Q_INVOKABLE void adjustClipRegion(int clip_id, double start, double end);
  Q_INVOKABLE void cutClipByRegion(int clip_id, double start, double end);
  Q_INVOKABLE void shiftSelectedClips(int offset_in_index, double offset_in_sec);
  Q_INVOKABLE void deleteClip(int clip_id);
  Q_INVOKABLE void removeGap(double postion_in_sec);

 public slots:
  void beginClipsReset();
  void endClipsReset();
  void willReloadClips(std::vector<int> track_ids);
  void didReloadClips(std::vector<int> track_ids);
  void updateAllClips(std::vector<int> clip_ids);

 signals:
  void projectChanged();
  void trackIdChanged();
  void numberOfClipsChanged();

 private:
  bool Addressed(const std::vector<int>& track_ids) const;
  bool Refused() const;
  // Rebuilds after a change of the project or the track id.
  void Reconfigure();
  void Rebuild();

  ProjectViewModel* project_ = nullptr;
  int track_id_ = -1;
  std::vector<ClipViewModel*> items_;
  QHash<int, int> rows_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace morvish::tarnu
