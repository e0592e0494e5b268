#pragma once
// The device part of the preferences window: the input and output device lists, the index of
// the device running in each direction, the choice of devices and the test sound. It reaches
// the device through the QML audio engine object's device control; everything else the window
// shows binds to the project view model.
//
// The lists and indexes change only by fetchAudioDevices (the window calls it each time it is
// shown) and by a selection. While either the engine object or its device control is null
// (QML may call before its binding is applied; a start-up may have made no device
// controller) every operation does nothing: the lists stay as they are and nothing is chosen.
//
// Threads: GUI thread only; a selection restarts the device on it, inside SetAudioDevices.
// Ownership: the engine object is borrowed; nothing chosen here is stored anywhere.

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "qml_audio_engine.h"

namespace morvish::tarnu {

class AudioDeviceControl;

class PreferencesViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QmlAudioEngine* audioEngine READ audioEngine WRITE setAudioEngine NOTIFY audioEngineChanged)
  Q_PROPERTY(QStringList inputDevices READ inputDevices NOTIFY inputDevicesChanged)
  Q_PROPERTY(int activeInputDeviceIndex READ activeInputDeviceIndex NOTIFY activeInputDeviceIndexChanged)
  Q_PROPERTY(QStringList outputDevices READ outputDevices NOTIFY outputDevicesChanged)
  Q_PROPERTY(int activeOutputDeviceIndex READ activeOutputDeviceIndex NOTIFY activeOutputDeviceIndexChanged)

 public:
  explicit PreferencesViewModel(QObject* parent = nullptr) : QObject(parent) {}

  QmlAudioEngine* audioEngine() const { return audio_engine_; }
  // Stores and announces a different engine object; the same one changes nothing.
  void setAudioEngine(QmlAudioEngine* engine);
  // Built from the stored UTF-8 names on every read.
  QStringList inputDevices() const { return ToStringList(input_device_names_); }
  QStringList outputDevices() const { return ToStringList(output_device_names_); }
  int activeInputDeviceIndex() const { return active_input_device_index_; }
  int activeOutputDeviceIndex() const { return active_output_device_index_; }

  // Rescans both lists and finds the running devices in them (-1 for one that is not listed);
  // announces the two lists, then the two indexes, every time.
  Q_INVOKABLE void fetchAudioDevices();
  // Stores the index as given (past the end included: that direction then opens nothing),
  // chooses both devices by the stored indexes and announces the index.
  Q_INVOKABLE void selectInputDeviceAtIndex(int index);
  Q_INVOKABLE void selectOutputDeviceAtIndex(int index);
  Q_INVOKABLE void playTestSound();
  Q_INVOKABLE QString getSupportedPlugins() const { return QStringLiteral("VST3"); }

 signals:
  void audioEngineChanged();
  void inputDevicesChanged();
  void activeInputDeviceIndexChanged();
  void outputDevicesChanged();
  void activeOutputDeviceIndexChanged();

 private:
  static QStringList ToStringList(const std::vector<std::string>& names);
  // The engine object's device control, or null when either is missing.
  AudioDeviceControl* Control() const;
  void ApplyAudioDevices(AudioDeviceControl& control) const;

  QmlAudioEngine* audio_engine_ = nullptr;
  std::vector<std::string> input_device_names_;
  int active_input_device_index_ = -1;
  std::vector<std::string> output_device_names_;
  int active_output_device_index_ = -1;
};

}  // namespace morvish::tarnu
