#pragma once
// The QML singleton "AudioEngine": hands the engine handle and the audio device control to
// the objects that QML creates and that need them (the waveform views, the preferences), and
// copies waveform summaries out of the engine for drawing. No properties, signals or
// invokables of its own.
//
// Threads: the accessors on the GUI thread; getDecimatedSamples on Qt Quick's render thread
// while the GUI thread waits for the frame (the engine guards its summary data itself).
// Ownership: both pointers are borrowed (either may be null: tests, or a start-up that made no
// device controller); start-up passes its AudioDeviceController, makes this object after it
// and destroys it before.

#include <QObject>
#include <QString>

#include <vector>

#include "corvane_ffi.h"

namespace morvish::tarnu {

class AudioDeviceControl;

class QmlAudioEngine : public QObject {
  Q_OBJECT

 public:
  QmlAudioEngine(EngineHandle* engine, AudioDeviceControl* deviceController, QObject* parent = nullptr)
      : QObject(parent), engine_(engine), device_controller_(deviceController) {}

  EngineHandle* getEngine() const { return engine_; }
  AudioDeviceControl* getAudioDeviceController() const { return device_controller_; }

  // The summary of the source bufferId (a source path, or "cache:///master") from fromSec to
  // toSec at samplesPerSecond points a second, one min/max pair per point; empty for a source
  // the engine neither holds nor records.
  std::vector<DecimatedSample> getDecimatedSamples(const QString& bufferId, double fromSec, double toSec,
                                                   double samplesPerSecond) const;

 private:
  EngineHandle* const engine_;
  AudioDeviceControl* const device_controller_;
};

}  // namespace morvish::tarnu
