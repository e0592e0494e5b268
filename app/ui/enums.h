#pragma once
// The enumerations that cross between the view models and QML: how a clip selection combines
// with the current one, the kind of a footer or dialog message, and what a project load
// returned. Each is a gadget with an unscoped enum, so QML reads the names and C++ the values
// of the flat interface.
//
// The short aliases are the types the signals and invokables carry; their metatypes (and that
// of std::vector<int>) are registered once, by RegisterUiMetaTypes, so that QSignalSpy and
// queued connections can hold them.

#include <QMetaType>
#include <QObject>

#include <vector>

namespace morvish::tarnu {

class SelectionStyleClass {
  Q_GADGET
 public:
  enum Value { Empty = 0, Mono = 1, Union = 2, Toggle = 3 };
  Q_ENUM(Value)
};
using SelectionStyle = SelectionStyleClass::Value;

class PromptMessageTypeClass {
  Q_GADGET
 public:
  enum Value { Info = 0, TransientInfo = 1, Warn = 2, Error = 3 };
  Q_ENUM(Value)
};
using PromptMessageType = PromptMessageTypeClass::Value;

class ProjectFileIOStateClass {
  Q_GADGET
 public:
  enum Value { Success = 0, FileCorrupted = 1001, AppOutdated = 1002 };
  Q_ENUM(Value)
};
using ProjectFileIOState = ProjectFileIOStateClass::Value;

// Registers the metatypes above (the view model does it once, when the first one is made).
void RegisterUiMetaTypes();

}  // namespace morvish::tarnu
