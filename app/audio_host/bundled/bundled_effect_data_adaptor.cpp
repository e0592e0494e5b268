/*
 * Exposes a built-in effect's parameter vector to the editor's QML document as a list model, and
 * writes the document's edits back. data maps each role to one field of the parameter in the
 * requested row. updateParameterValueAtIndex stores a value, emits dataChanged for that row's
 * value role so bindings refresh, and then notifies the effect through the callback.
 */
#include "bundled_effect_data_adaptor.h"

#include <QString>

#include <utility>

namespace morvish::tarnu {

BundledEffectDataAdaptor::BundledEffectDataAdaptor(std::vector<AudioPluginParameter>* parameters)
    : parameters_(parameters) {}

BundledEffectDataAdaptor::~BundledEffectDataAdaptor() { parameter_changed_ = nullptr; }

int BundledEffectDataAdaptor::rowCount(const QModelIndex&) const { return static_cast<int>(parameters_->size()); }

QVariant BundledEffectDataAdaptor::data(const QModelIndex& index, int role) const {
  // These row checks keep the index within the vector, which is indexed without checks below.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const AudioPluginParameter& parameter = (*parameters_)[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ParameterName:
      return QString::fromStdString(parameter.name);
    case ParameterValue:
      return parameter.Value();
    case ParameterValueMin:
      return parameter.minValue;
    case ParameterValueMax:
      return parameter.maxValue;
    case ParameterValueDefault:
      return parameter.defaultValue;
    case ParameterValueSuffix:
      return QString::fromStdString(parameter.suffix);
    // A toggle reports false here.
    case ParameterValueIsContinuous:
      return !parameter.isToggle;
    default:
      return {};
  }
}

QHash<int, QByteArray> BundledEffectDataAdaptor::roleNames() const {
  return {{ParameterName, "parameterName"},
          {ParameterValue, "parameterValue"},
          {ParameterValueMin, "parameterValueMin"},
          {ParameterValueMax, "parameterValueMax"},
          {ParameterValueDefault, "parameterValueDefault"},
          {ParameterValueSuffix, "parameterValueSuffix"},
          {ParameterValueIsContinuous, "parameterValueIsContinuous"}};
}

void BundledEffectDataAdaptor::updateParameterValueAtIndex(int parameterIndex, float parameter_value) {
  // Invokable from any document: the index is checked here, not trusted.
  if (parameterIndex < 0 || parameterIndex >= rowCount()) return;
  // The value is stored before dataChanged and the callback, so both see it. Example: 40 sent for
  // Ratio stores 30, and the view then reads back 30, not 40.
  if (!(*parameters_)[static_cast<std::size_t>(parameterIndex)].StoreValue(static_cast<double>(parameter_value))) return;
  const QModelIndex changed = index(parameterIndex);
  emit dataChanged(changed, changed, {ParameterValue});
  if (parameter_changed_) parameter_changed_();
}

void BundledEffectDataAdaptor::SetParameterChangedCallback(std::function<void()> callback) {
  parameter_changed_ = std::move(callback);
}

}  // namespace morvish::tarnu
