/*
 * Keeps the device names and running-device indexes that the preferences window shows, filled by
 * fetchAudioDevices from the engine object's device control. A selection becomes one
 * SetAudioDevices call carrying both stored names. Every operation first looks up the control and
 * returns unchanged when it is null.
 */
#include "preferences_view_model.h"

#include <algorithm>
#include <cstddef>

#include "audio_device_control.h"
#include "qml_audio_engine.h"

namespace morvish::tarnu {

namespace {

// The name at index, or "" for an index outside the list.
std::string NameAt(const std::vector<std::string>& names, int index) {
  // A negative index and one at or past the end both give an empty name; for example, index 3 in a
  // list of three names gives "".
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return {};
  return names[static_cast<std::size_t>(index)];
}

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
  const auto found = std::find(names.begin(), names.end(), name);
  // With duplicate names the first match wins; an absent name gives -1.
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

}  // namespace

QStringList PreferencesViewModel::ToStringList(const std::vector<std::string>& names) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) list << QString::fromStdString(name);
  return list;
}

AudioDeviceControl* PreferencesViewModel::Control() const {
  return audio_engine_ ? audio_engine_->getAudioDeviceController() : nullptr;
}

void PreferencesViewModel::setAudioEngine(QmlAudioEngine* engine) {
  if (engine == audio_engine_) return;
  audio_engine_ = engine;
  emit audioEngineChanged();
}

void PreferencesViewModel::fetchAudioDevices() {
  AudioDeviceControl* control = Control();
  if (!control) return;
  input_device_names_ = control->GetInputDeviceNames();
  emit inputDevicesChanged();
  output_device_names_ = control->GetOutputDeviceNames();
  emit outputDevicesChanged();
  // The index is looked up after the list is replaced, so it points into the new list.
  active_input_device_index_ = IndexOf(input_device_names_, control->GetCurrentInputDeviceName());
  emit activeInputDeviceIndexChanged();
  active_output_device_index_ = IndexOf(output_device_names_, control->GetCurrentOutputDeviceName());
  emit activeOutputDeviceIndexChanged();
}

void PreferencesViewModel::ApplyAudioDevices(AudioDeviceControl& control) const {
  const std::string output = NameAt(output_device_names_, active_output_device_index_);
  const std::string input = NameAt(input_device_names_, active_input_device_index_);
  // Both directions are passed on every call, so selecting one direction re-applies the other's
  // stored choice; an index of -1 passes "" for that direction.
  control.SetAudioDevices(input, output);
}

void PreferencesViewModel::selectInputDeviceAtIndex(int index) {
  AudioDeviceControl* control = Control();
  if (!control) return;
  // The index must be stored before ApplyAudioDevices, which reads it from the member rather than
  // from the argument.
  active_input_device_index_ = index;
  ApplyAudioDevices(*control);
  emit activeInputDeviceIndexChanged();
}

void PreferencesViewModel::selectOutputDeviceAtIndex(int index) {
  AudioDeviceControl* control = Control();
  if (!control) return;
  active_output_device_index_ = index;
  ApplyAudioDevices(*control);
  emit activeOutputDeviceIndexChanged();
}

void PreferencesViewModel::playTestSound() {
  if (AudioDeviceControl* control = Control()) control->PlayTestSound();
}

}  // namespace morvish::tarnu
