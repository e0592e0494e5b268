#pragma once
// What QML sees of the application: the modules Tarnu.Views and Tarnu.ViewModels at 1.0, with
// the three singletons the documents reach by name, the view models and painted views the
// documents make themselves, and the three enumerations.
//
// Threads: GUI thread, once per process, before the first document is loaded.
// Ownership: the three singletons stay the caller's (QML never deletes them) and must outlive
// every QML engine that uses them.

#include <QObject>

namespace morvish::tarnu {

// In this order: the singletons "ViewContext" (Tarnu.Views), "AudioEngine" and "Project"
// (Tarnu.ViewModels); the creatable AudioPluginListViewModel, ChapterListViewModel,
// ClipListViewModel, RecentFileListViewModel, PreferencesViewModel and TrackListViewModel; the
// uncreatable enumerations SelectionStyle, PromptMessageType and ProjectFileIOState; the
// creatable FadesOverlay, ProjectMiniMapView, TimeRulerView and WaveformView (Tarnu.Views).
void registerQmlTypes(QObject* viewContext, QObject* audioEngine, QObject* project);

}  // namespace morvish::tarnu
