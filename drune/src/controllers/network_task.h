#pragma once
// HTTPS GET requests off the GUI thread.
//
// A NetworkTask owns the sending end of a request channel and the receiving end of a reply
// channel; a detached worker thread, "Drune Network Task Worker Thread", performs the
// requests one at a time and sends each reply back with its id. The GUI thread sends,
// drains and takes; it never waits for the network. Dropping the task closes the request
// channel: the worker finishes the request it is performing, if any, drops its reply,
// prints "[DEBUG] exit the network task thread" and ends. Nothing waits for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/channel.h"
#include "corvane/result.h"

namespace drune {

using RequestId = std::uint64_t;

struct HttpRequest {
  std::string url;                           // https:// only
  std::map<std::string, std::string> query;  // appended in key order, keys and values escaped
};

// The whole response body, or an error message.
using HttpResult = corvane::Result<std::string>;

// Performs one request; runs on the worker thread.
using HttpTransport = std::function<HttpResult(const HttpRequest&)>;

struct HttpsOptions {
  // An extra PEM bundle to trust besides the system's certificate authorities. Peer and
  // host verification are always on; this only adds trust.
  std::string extra_ca_file;
  long connect_timeout_seconds = 10;
  long total_timeout_seconds = 60;
  std::size_t max_body_bytes = std::size_t{1} << 20;
  int max_redirects = 5;
  // A seam for the transport's own tests: the libcurl option of this name (such as
  // "CURLOPT_SSL_VERIFYHOST") is taken as refused by libcurl. Empty in use.
  std::string refused_option_for_test;
};

// A GET through libcurl: HTTPS only (redirects too, at most `max_redirects`), the system's
// certificate authorities plus `extra_ca_file`, a status of 400 or more as an error
// ("HTTP status 404"), a body larger than `max_body_bytes` as an error. An option that
// libcurl refuses fails the request before anything is sent ("the HTTPS client refused
// CURLOPT_TIMEOUT: ...").
HttpResult https_get(const HttpRequest& request, const HttpsOptions& options);

// `https_get` bound to the options, for NetworkTask::start.
HttpTransport https_transport(HttpsOptions options);

class NetworkTask {
 public:
  // Makes both channels and starts the worker with the transport. Fails with the
  // thread-creation error; prints nothing.
  static corvane::Result<NetworkTask> start(HttpTransport transport);

  NetworkTask(NetworkTask&&) noexcept = default;
  NetworkTask& operator=(NetworkTask&&) noexcept = default;
  NetworkTask(const NetworkTask&) = delete;
  NetworkTask& operator=(const NetworkTask&) = delete;
  ~NetworkTask() = default;

  // Queues the request under the next id (the first is 1) and returns the id. When the
  // worker has ended, prints "[ERROR] failed to send request to thread: sending on a
  // closed channel", drops the request and returns none; the id is not used up.
  std::optional<RequestId> send(HttpRequest request);

  // Moves every reply that has arrived into the replies held here, a later reply
  // replacing an earlier one with the same id. Never waits.
  void drain();

  // Removes and returns the reply for `id`: none when it has not been drained yet, or the
  // error, or the body.
  std::optional<HttpResult> take_body(RequestId id);

  // Removes the reply for `id` and reads its body with `parse` (which reads one JSON
  // document of the type the caller expects, with only white space after it): none when
  // there is no reply yet, otherwise the error of the reply or of the parse, or the value.
  template <class Parse>
  auto take(RequestId id, Parse&& parse)
      -> std::optional<decltype(std::forward<Parse>(parse)(std::string_view{}))> {
    using Parsed = decltype(std::forward<Parse>(parse)(std::string_view{}));
    auto reply = take_body(id);
    if (!reply) return std::nullopt;
    if (!*reply) return Parsed(corvane::pass_on(*reply));
    return std::forward<Parse>(parse)(std::string_view(**reply));
  }

  using RequestMessage = std::pair<RequestId, HttpRequest>;
  using ReplyMessage = std::pair<RequestId, HttpResult>;

 private:
  NetworkTask(corvane::Sender<RequestMessage> requests, corvane::Receiver<ReplyMessage> replies)
      : requests_(std::move(requests)), replies_(std::move(replies)) {}

  corvane::Sender<RequestMessage> requests_;
  corvane::Receiver<ReplyMessage> replies_;
  RequestId last_id_ = 0;
  std::map<RequestId, HttpResult> received_;
};

}  // namespace drune
