#include "calderwyn/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/worker_thread.h"

extern char** environ;

namespace calderwyn {

namespace {

// Owns the spawn attributes and file actions for one posix_spawn call.
class SpawnSetup {
 public:
  SpawnSetup() {
    if ((error_ = posix_spawn_file_actions_init(&actions_)) != 0) return;
    has_actions_ = true;
    if ((error_ = posix_spawnattr_init(&attributes_)) != 0) return;
    has_attributes_ = true;

    // Only the standard streams are inherited: the application's other descriptors (audio
    // devices, sockets, open project files) stay with it, also those opened without
    // close-on-exec by another thread at the same moment.
    if ((error_ = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) != 0) return;

    // The spawning thread's signal mask and an ignored SIGPIPE would otherwise pass to the
    // child.
    sigset_t empty;
    sigemptyset(&empty);
    if ((error_ = posix_spawnattr_setsigmask(&attributes_, &empty)) != 0) return;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if ((error_ = posix_spawnattr_setsigdefault(&attributes_, &defaults)) != 0) return;
    error_ = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    if (has_attributes_) posix_spawnattr_destroy(&attributes_);
    if (has_actions_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool has_actions_ = false;
  bool has_attributes_ = false;
  int error_ = 0;
};

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

pid_t waitpid_retrying(pid_t pid, int* status, int options) noexcept {
  for (;;) {
    const pid_t result = waitpid(pid, status, options);
    if (result != -1 || errno != EINTR) return result;
  }
}

std::int32_t exit_status_of(int wait_status) noexcept {
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

void reap_in_background(pid_t pid) noexcept {
  try {
    std::thread([pid] {
      corvane::set_current_thread_name("Calderwyn Reap");
      waitpid_retrying(pid, nullptr, 0);
    }).detach();
  } catch (...) {
    waitpid_retrying(pid, nullptr, 0);
  }
}

std::expected<ChildProcess, OsError> ChildProcess::spawn(const std::string& program,
                                                         const std::vector<std::string>& args) {
  // A text with a NUL inside cannot reach the child whole.
  if (holds_nul(program)) return std::unexpected(OsError{EINVAL});
  for (const std::string& arg : args)
    if (holds_nul(arg)) return std::unexpected(OsError{EINVAL});

  try {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (setup.error() != 0) return std::unexpected(OsError{setup.error()});
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the program is a path, never looked up along PATH.
    // Failures of the exec itself (a missing file, no permission) come back as its result.
    const int error = posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                  argv.data(), environ);
    if (error != 0) return std::unexpected(OsError{error});
    return ChildProcess(pid);
  } catch (const std::bad_alloc&) {
    return std::unexpected(OsError{ENOMEM});
  }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

ChildProcess::Ended ChildProcess::try_wait() noexcept {
  if (pid_ <= 0) return std::unexpected(OsError{ECHILD});
  int status = 0;
  const pid_t result = waitpid_retrying(pid_, &status, WNOHANG);
  if (result == 0) return Ended(std::in_place, std::nullopt);  // still running
  pid_ = -1;
  if (result == -1) return std::unexpected(OsError{errno});
  return Ended(std::in_place, exit_status_of(status));
}

void ChildProcess::kill_and_reap() noexcept {
  if (pid_ <= 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  if (kill(pid, SIGKILL) == 0)
    waitpid_retrying(pid, nullptr, 0);
  else
    reap_in_background(pid);
}

void ChildProcess::release() noexcept {
  if (pid_ <= 0) return;
  reap_in_background(std::exchange(pid_, -1));
}

}  // namespace calderwyn
