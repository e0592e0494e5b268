// The process dispatcher: run one child program at a time, cancel it, poll how it ended.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "calderwyn/ipc_dispatcher.h"
#include "ffi_support.h"

// Gives C callers an opaque type that holds the dispatcher by value, so deleting it destroys the
// inner dispatcher.
struct IpcDispatcher {
  calderwyn::IpcDispatcher inner;
};

namespace {

// Send failures are only logged. Execute and cancel return nothing, so the caller learns of a
// failure only through the log.
void report_send_failure(const corvane::Result<void>& sent) {
  if (!sent) corvane::log::error("failed to send command: " + sent.error());
}

}  // namespace

extern "C" {

CORVANE_API IpcDispatcher* ipc_dispatcher_new(void) {
  // A failed start is logged and answered with nullptr, as is any exception that the guard
  // catches.
  return ffi::guard<IpcDispatcher*>("ipc_dispatcher_new", nullptr, []() -> IpcDispatcher* {
    auto started = calderwyn::IpcDispatcher::start();
    if (!started) {
      corvane::log::error("failed to create IPC dispatcher: " + started.error());
      return nullptr;
    }
    return new IpcDispatcher{std::move(*started)};
  });
}

// Deleting null does nothing.
CORVANE_API void ipc_dispatcher_free(IpcDispatcher* d) { delete d; }

CORVANE_API void ipc_dispatcher_execute(IpcDispatcher* d, const char* program,
                                        const char* const* args, int32_t arg_count) {
  static constexpr const char* kName = "ipc_dispatcher_execute";
  // These checks run outside the guard. A zero count with a null array is accepted and sends a
  // command without arguments.
  if (d == nullptr) return ffi::caller_error(kName, "null dispatcher");
  if (program == nullptr) return ffi::caller_error(kName, "null program");
  if (arg_count < 0) return ffi::caller_error(kName, "negative argument count");
  if (args == nullptr && arg_count > 0) return ffi::caller_error(kName, "null argument array");
  ffi::guard_void(kName, [&] {
    calderwyn::IpcCommand command;
    // A program name that is not valid UTF-8 is sent as an empty string.
    command.program = std::string(ffi::str_in_or_empty(kName, program));
    // The cast is sound only because negative counts were refused above.
    command.args.reserve(static_cast<std::size_t>(arg_count));
    for (int32_t i = 0; i < arg_count; ++i) {
      // A missing element is taken as an empty argument, like text that is not UTF-8.
      command.args.emplace_back(args[i] == nullptr ? std::string_view()
                                                   : ffi::str_in_or_empty(kName, args[i]));
    }
    report_send_failure(d->inner.execute(std::move(command)));
  });
}

CORVANE_API void ipc_dispatcher_cancel(IpcDispatcher* d) {
  if (d == nullptr) return ffi::caller_error("ipc_dispatcher_cancel", "null dispatcher");
  ffi::guard_void("ipc_dispatcher_cancel", [&] { report_send_failure(d->inner.cancel()); });
}

CORVANE_API int32_t* ipc_dispatcher_poll(IpcDispatcher* d) {
  static constexpr const char* kName = "ipc_dispatcher_poll";
  if (d == nullptr) {
    ffi::caller_error(kName, "null dispatcher");
    return nullptr;
  }
  return ffi::guard<int32_t*>(kName, nullptr, [&]() -> int32_t* {
    // When no update is waiting, the result is nullptr, the same value as for a null handle or a
    // caught failure.
    auto update = d->inner.try_take_update();
    if (!update) return nullptr;
    corvane::log::debug("IPC update received: " + calderwyn::debug(*update));
    // The status goes out on the heap so that NULL can mean "no update"; the caller releases it
    // with ipc_dispatcher_status_free.
    auto* status = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    if (status == nullptr) throw std::bad_alloc();
    *status = calderwyn::status_code(*update);
    return status;
  });
}

// free on a null pointer does nothing, so a nullptr from poll may be passed here.
CORVANE_API void ipc_dispatcher_status_free(int32_t* status) { std::free(status); }

}  // extern "C"
