#pragma once
// Closable unbounded multi-producer single-consumer channel for the worker threads.
// Never used on the audio thread (it locks and allocates).
//
// The channel is closed from the sending side when the last Sender goes away (the
// receiver drains what is left, then sees Disconnected), and from the receiving side when
// the Receiver goes away or calls close() (every later send fails with "sending on a closed
// channel" and hands the value back).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace corvane {

inline constexpr const char* kChannelClosedMessage = "sending on a closed channel";

enum class RecvError { Empty, Disconnected, Timeout };

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // Queues the value. Fails, giving the value back, when the receiver is gone.
  std::optional<T> send(T value) {
    if (!state_) return std::optional<T>(std::move(value));
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::optional<T>(std::move(value));
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return std::nullopt;
  }

  // Queues the value; one that nobody can receive any more (the receiver is gone) is dropped.
  void send_or_drop(T value) { (void)send(std::move(value)); }

  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

  // Drops this sender; when it was the last one the receiver sees Disconnected once the
  // queue is empty.
  void reset() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Blocks until a value arrives or every sender is gone.
  std::variant<T, RecvError> recv() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return pop_locked();
  }

  std::variant<T, RecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    return pop_locked();
  }

  template <class Rep, class Period>
  std::variant<T, RecvError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->ready.wait_for(lock, timeout,
                                [&] { return !state_->queue.empty() || state_->senders == 0; }))
      return RecvError::Timeout;
    return pop_locked();
  }

  // Refuses every later send; values already queued stay readable.
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
  }

  // A worker's way out: refuses every later send and destroys the values still queued (each
  // outside the lock), so that nothing the worker was given outlives it.
  void close_and_drop_queued() {
    close();
    while (!std::holds_alternative<RecvError>(try_recv())) {
    }
  }

  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

  std::variant<T, RecvError> pop_locked() {
    if (state_->queue.empty())
      return state_->senders == 0 ? RecvError::Disconnected : RecvError::Empty;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace corvane
