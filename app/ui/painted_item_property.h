#pragma once
// The write rule of the painted views' plain stored properties: a value equal to the stored one
// changes nothing and emits nothing (for doubles a NaN equals a NaN, so writing NaN twice emits
// once).

#include <cmath>

namespace morvish::tarnu {

template <class T>
bool assignIfChanged(T& stored, const T& value) {
  if (stored == value) return false;
  stored = value;
  return true;
}

inline bool assignIfChanged(double& stored, double value) {
  if (stored == value || (std::isnan(stored) && std::isnan(value))) return false;
  stored = value;
  return true;
}

}  // namespace morvish::tarnu
