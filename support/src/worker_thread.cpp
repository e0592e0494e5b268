/*
 * Sets the calling thread's name through pthread_setname_np, cutting it first since that call
 * refuses names over 15 bytes.
 */
#include "corvane/worker_thread.h"

#include <pthread.h>

#include <string>

namespace corvane {

void set_current_thread_name(std::string_view short_name) noexcept {
  std::string name(short_name.substr(0, 15));
  pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace corvane
