#pragma once
// One child process started from a program path and an argument vector, and the waits
// around it. The program is taken exactly as given (no search along PATH, no suffix
// added) and the arguments go to the child unchanged: no shell and no command line is
// involved at any point. The child inherits the standard streams, the environment and the
// working folder, but no other descriptor; it starts with an empty signal mask and with
// SIGPIPE at its default action.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "calderwyn/os_error.h"

namespace calderwyn {

// waitpid that starts again when a signal interrupts it. Returns what waitpid returns;
// errno is set when that is -1.
pid_t waitpid_retrying(pid_t pid, int* status, int options) noexcept;

// The exit status of a child from a waitpid status: its exit code, or 128 + the signal
// number when a signal ended it.
std::int32_t exit_status_of(int wait_status) noexcept;

// Waits for the child on a small detached thread so that it never stays a zombie; when no
// thread can be started, waits for it on the calling thread.
void reap_in_background(pid_t pid) noexcept;

class ChildProcess {
 public:
  static std::expected<ChildProcess, OsError> spawn(const std::string& program,
                                                    const std::vector<std::string>& args);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that was neither waited for nor killed is released (see release()).
  ~ChildProcess();

  pid_t pid() const noexcept { return pid_; }

  // Asks without waiting whether the child has ended: nullopt while it runs, its exit
  // status once it has ended. Once this returns an exit status or an error, the child is
  // no longer watched.
  using Ended = std::expected<std::optional<std::int32_t>, OsError>;
  Ended try_wait() noexcept;

  // Kills the child and waits for it. A kill that fails is ignored (the child is then
  // released instead of waited for here).
  void kill_and_reap() noexcept;

  // Lets the child run on without being watched; it is waited for in the background once
  // it ends.
  void release() noexcept;

 private:
  explicit ChildProcess(pid_t pid) noexcept : pid_(pid) {}
  pid_t pid_ = -1;  // -1 once waited for or released: a pid is never used after that
};

}  // namespace calderwyn
