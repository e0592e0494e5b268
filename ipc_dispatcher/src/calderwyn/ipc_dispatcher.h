#pragma once
// The process dispatcher: runs one child program at a time on a worker thread of its own
// and reports how each run ended, so that the GUI thread can start a long external job,
// cancel it and learn of its end by polling, without ever blocking.
//
// The handle holds the sending end of the command channel and the receiving end of the
// update channel; the worker holds the other two ends and the running child. Dropping the
// handle closes the command channel: the worker leaves its loop within a cycle and lets a
// child that still runs go on running (it is reaped in the background when it ends).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "calderwyn/os_error.h"
#include "corvane/channel.h"
#include "corvane/result.h"

namespace calderwyn {

inline constexpr const char* kWorkerThreadName = "Calderwyn IPC Dispatcher Worker Thread";
inline constexpr std::chrono::milliseconds kWorkerCycle{100};

struct IpcCommand {
  std::string program;
  std::vector<std::string> args;
};

// The child ended by itself; `status` is its exit code (128 + the signal number when a
// signal ended it).
struct IpcCommandCompleted {
  std::int32_t status = 0;
};
// Starting the child failed, or asking whether it had ended failed.
struct IpcCommandFailed {
  OsError error;
};
// The running child was killed on request.
struct IpcCommandCancelled {};

using IpcUpdate = std::variant<IpcCommandCompleted, IpcCommandFailed, IpcCommandCancelled>;

// 0 for a run that exited with 0, 1 for any other exit code or a failure, 2 for a cancel.
std::int32_t status_code(const IpcUpdate& update) noexcept;

// IpcCommandCompleted { status: 3 }, IpcCommandFailed { error: Os { ... } } or
// IpcCommandCancelled.
std::string debug(const IpcUpdate& update);

class IpcDispatcher {
 public:
  // Makes both channels and starts the detached worker. Fails with the display text of the
  // operating-system error when the thread cannot be started.
  static corvane::Result<IpcDispatcher> start();

  IpcDispatcher(IpcDispatcher&&) noexcept = default;
  IpcDispatcher& operator=(IpcDispatcher&&) noexcept = default;

  // Asks for a run. Never waits. Fails with "sending on a closed channel" once the worker
  // has ended; the command is dropped.
  corvane::Result<void> execute(IpcCommand command);

  // Asks to kill the running child. Never waits; fails like execute.
  corvane::Result<void> cancel();

  // Takes at most one waiting update without waiting.
  std::optional<IpcUpdate> try_take_update();

 private:
  IpcDispatcher(corvane::Sender<std::optional<IpcCommand>> commands,
                corvane::Receiver<IpcUpdate> updates) noexcept
      : commands_(std::move(commands)), updates_(std::move(updates)) {}

  corvane::Sender<std::optional<IpcCommand>> commands_;
  corvane::Receiver<IpcUpdate> updates_;
};

}  // namespace calderwyn
