#pragma once
// The list model of a built-in effect's editor: one row per parameter, with its name, value,
// bounds, default, unit and kind as roles 257 to 263. It borrows the effect's parameter vector
// (the effect outlives its editor) and writes values the editor's document sends back through
// AudioPluginParameter::StoreValue, then reports the change and calls the parameter-changed
// callback.
//
// Threads: GUI thread only. The values it stores are atomic: the audio thread reads them.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QVariant>

#include <functional>
#include <vector>

#include "bundled_effect.h"

namespace morvish::tarnu {

class BundledEffectDataAdaptor : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    ParameterName = Qt::UserRole + 1,  // 257
    ParameterValue,
    ParameterValueMin,
    ParameterValueMax,
    ParameterValueDefault,
    ParameterValueSuffix,
    ParameterValueIsContinuous,  // 263
  };

  explicit BundledEffectDataAdaptor(std::vector<AudioPluginParameter>* parameters);
  // Drops the callback before anything else goes.
  ~BundledEffectDataAdaptor() override;

  // The number of parameters, whatever the parent.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // An invalid value for a row outside the parameters or a role outside the table.
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Stores the value (limited to the parameter's bounds) into the parameter at parameterIndex,
  // reports the row's value as changed and calls the parameter-changed callback. An index
  // outside the parameters or a NaN changes nothing, reports nothing and calls nothing.
  Q_INVOKABLE void updateParameterValueAtIndex(int parameterIndex, float parameter_value);

  void SetParameterChangedCallback(std::function<void()> callback);

 private:
  std::vector<AudioPluginParameter>* parameters_;
  std::function<void()> parameter_changed_;
};

}  // namespace morvish::tarnu

Q_DECLARE_METATYPE(morvish::tarnu::BundledEffectDataAdaptor*)
