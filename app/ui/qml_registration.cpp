/*
 * Registers the three caller-owned singletons, the creatable view models and painted views, and
 * the enumerations under two QML module URIs at version 1.0. Call it before any QML that imports
 * those modules is loaded.
 */
#include "qml_registration.h"

#include <QQmlEngine>

#include "audio_plugin_list_view_model.h"
#include "chapter_list_view_model.h"
#include "clip_list_view_model.h"
#include "enums.h"
#include "fades_overlay.h"
#include "preferences_view_model.h"
#include "project_mini_map_view.h"
#include "recent_file_list_view_model.h"
#include "time_ruler_view.h"
#include "track_list_view_model.h"
#include "waveform_view.h"

namespace morvish::tarnu {

namespace {
// Module URIs that QML documents import, each at version 1.0.
constexpr const char* kViews = "Tarnu.Views";
constexpr const char* kViewModels = "Tarnu.ViewModels";
// The message QML reports when a document tries to instantiate one of the enumeration types.
constexpr const char* kEnumReason = "Not creatable as it is an enum type.";
}  // namespace

void registerQmlTypes(QObject* viewContext, QObject* audioEngine, QObject* project) {
  // These are registered as instances, not types, so every document in the process shares the same
  // three objects.
  qmlRegisterSingletonInstance(kViews, 1, 0, "ViewContext", viewContext);
  qmlRegisterSingletonInstance(kViewModels, 1, 0, "AudioEngine", audioEngine);
  qmlRegisterSingletonInstance(kViewModels, 1, 0, "Project", project);

  // QML creates its own instance of each of these types per declaration.
  qmlRegisterType<AudioPluginListViewModel>(kViewModels, 1, 0, "AudioPluginListViewModel");
  qmlRegisterType<ChapterListViewModel>(kViewModels, 1, 0, "ChapterListViewModel");
  qmlRegisterType<ClipListViewModel>(kViewModels, 1, 0, "ClipListViewModel");
  qmlRegisterType<RecentFileListViewModel>(kViewModels, 1, 0, "RecentFileListViewModel");
  qmlRegisterType<PreferencesViewModel>(kViewModels, 1, 0, "PreferencesViewModel");
  qmlRegisterType<TrackListViewModel>(kViewModels, 1, 0, "TrackListViewModel");

  // Only each enum's meta-object is exposed, so QML can read its values but never construct it.
  qmlRegisterUncreatableMetaObject(SelectionStyleClass::staticMetaObject, kViewModels, 1, 0, "SelectionStyle",
                                   kEnumReason);
  qmlRegisterUncreatableMetaObject(PromptMessageTypeClass::staticMetaObject, kViewModels, 1, 0, "PromptMessageType",
                                   kEnumReason);
  qmlRegisterUncreatableMetaObject(ProjectFileIOStateClass::staticMetaObject, kViewModels, 1, 0,
                                   "ProjectFileIOState", kEnumReason);

  qmlRegisterType<FadesOverlay>(kViews, 1, 0, "FadesOverlay");
  qmlRegisterType<ProjectMiniMapView>(kViews, 1, 0, "ProjectMiniMapView");
  qmlRegisterType<TimeRulerView>(kViews, 1, 0, "TimeRulerView");
  qmlRegisterType<WaveformView>(kViews, 1, 0, "WaveformView");
}

}  // namespace morvish::tarnu
