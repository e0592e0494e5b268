/*
 * Copies a waveform summary out of the engine into a vector the caller owns.
 */
#include "qml_audio_engine.h"

#include <QByteArray>

#include <cstddef>

namespace morvish::tarnu {

std::vector<DecimatedSample> QmlAudioEngine::getDecimatedSamples(const QString& bufferId, double fromSec,
                                                                 double toSec, double samplesPerSecond) const {
  const QByteArray id = bufferId.toUtf8();
  // The UTF-8 id lives in `id` until the fetch returns, so the pointer passed to the engine stays
  // valid.
  DecimatedSampleList* list = decimated_samples_fetch(engine_, id.constData(), fromSec, toSec, samplesPerSecond);
  const std::size_t count = decimated_samples_len(list);
  std::vector<DecimatedSample> samples;
  samples.reserve(count);
  // Each point is copied before the list is freed. A count of 0 gives an empty vector.
  for (std::size_t i = 0; i < count; ++i) samples.push_back(decimated_samples_get(list, i));
  decimated_samples_free(list);
  return samples;
}

}  // namespace morvish::tarnu
