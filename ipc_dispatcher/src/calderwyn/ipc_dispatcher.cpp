#include "calderwyn/ipc_dispatcher.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "calderwyn/child_process.h"
#include "calderwyn/debug_format.h"
#include "corvane/log.h"
#include "corvane/worker_thread.h"

namespace calderwyn {

namespace {

using CommandReceiver = corvane::Receiver<std::optional<IpcCommand>>;
using UpdateSender = corvane::Sender<IpcUpdate>;

// The worker's loop. Everything it touches is its own or shared through the channels, so
// the handle may go away at any moment; an update whose receiver is gone is dropped.
class Worker {
 public:
  Worker(CommandReceiver commands, UpdateSender updates)
      : commands_(std::move(commands)), updates_(std::move(updates)) {}

  void run() {
    try {
      while (cycle()) std::this_thread::sleep_for(kWorkerCycle);
    } catch (const std::exception& e) {
      report_failure(e.what());
    } catch (...) {
      report_failure("unknown failure");
    }
    corvane::log::debug("exiting IPC dispatcher thread");
    // A child that still runs goes on running on its own; it is reaped once it ends.
    if (child_) child_->release();
    child_.reset();
  }

 private:
  // One cycle without its sleep; false when the command channel has closed.
  bool cycle() {
    auto taken = commands_.try_recv();
    if (auto* error = std::get_if<corvane::RecvError>(&taken)) {
      if (*error == corvane::RecvError::Disconnected) return false;
    } else if (auto& command = std::get<std::optional<IpcCommand>>(taken)) {
      if (child_) {
        corvane::log::debug("IPC command ignored: " + debug_quoted(command->program));
      } else {
        start(*command);
      }
    } else {
      // The absent command: cancel the running child, if any, and skip the poll.
      if (child_) cancel();
      return true;
    }
    if (child_) poll_child();
    return true;
  }

  void start(const IpcCommand& command) {
    corvane::log::debug("executing IPC command: " + debug_quoted(command.program) +
                        ", args: " + debug_list(command.args));
    auto spawned = ChildProcess::spawn(command.program, command.args);
    if (spawned) {
      child_.emplace(std::move(*spawned));
    } else {
      corvane::log::debug("failed to create child process");
      send(IpcCommandFailed{spawned.error()});
    }
  }

  void cancel() {
    ChildProcess running = std::move(*child_);
    child_.reset();
    corvane::log::debug("cancelling running child process");
    // Reaped before the update goes out: once the caller sees the cancel, the process is
    // gone.
    running.kill_and_reap();
    send(IpcCommandCancelled{});
  }

  void poll_child() {
    auto ended = child_->try_wait();
    if (!ended) {
      child_.reset();
      send(IpcCommandFailed{ended.error()});
    } else if (*ended) {
      child_.reset();
      send(IpcCommandCompleted{**ended});
    }
  }

  void send(IpcUpdate update) { (void)updates_.send(std::move(update)); }

  static void report_failure(const char* what) noexcept {
    try {
      corvane::log::error(std::string("IPC dispatcher thread stopped: ") + what);
    } catch (...) {
    }
  }

  CommandReceiver commands_;
  UpdateSender updates_;
  std::optional<ChildProcess> child_;
};

}  // namespace

std::int32_t status_code(const IpcUpdate& update) noexcept {
  if (const auto* completed = std::get_if<IpcCommandCompleted>(&update))
    return completed->status == 0 ? 0 : 1;
  if (std::holds_alternative<IpcCommandFailed>(update)) return 1;
  return 2;
}

std::string debug(const IpcUpdate& update) {
  if (const auto* completed = std::get_if<IpcCommandCompleted>(&update))
    return "IpcCommandCompleted { status: " + std::to_string(completed->status) + " }";
  if (const auto* failed = std::get_if<IpcCommandFailed>(&update))
    return "IpcCommandFailed { error: " + debug(failed->error) + " }";
  return "IpcCommandCancelled";
}

corvane::Result<IpcDispatcher> IpcDispatcher::start() {
  auto [command_sender, command_receiver] = corvane::make_channel<std::optional<IpcCommand>>();
  auto [update_sender, update_receiver] = corvane::make_channel<IpcUpdate>();
  try {
    Worker worker(std::move(command_receiver), std::move(update_sender));
    corvane::start_worker(kWorkerThreadName, [worker = std::move(worker)]() mutable {
      worker.run();
    }).detach();
  } catch (const std::system_error& e) {
    return corvane::fail(display(OsError{e.code().value()}));
  }
  return IpcDispatcher(std::move(command_sender), std::move(update_receiver));
}

corvane::Result<void> IpcDispatcher::execute(IpcCommand command) {
  if (commands_.send(std::optional<IpcCommand>(std::move(command))))
    return corvane::fail(corvane::kChannelClosedMessage);
  return {};
}

corvane::Result<void> IpcDispatcher::cancel() {
  if (commands_.send(std::nullopt)) return corvane::fail(corvane::kChannelClosedMessage);
  return {};
}

std::optional<IpcUpdate> IpcDispatcher::try_take_update() {
  auto taken = updates_.try_recv();
  if (auto* update = std::get_if<IpcUpdate>(&taken)) return std::move(*update);
  return std::nullopt;
}

}  // namespace calderwyn
