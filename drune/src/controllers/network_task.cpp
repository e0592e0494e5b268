#include "controllers/network_task.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "corvane/log.h"
#include "corvane/worker_thread.h"

namespace drune {

namespace {

// The worker's full name is "Drune Network Task Worker Thread"; Linux keeps the first 15
// bytes of it as the OS thread name.
constexpr std::string_view kWorkerThreadName = "Drune Network Task Worker Thread";

// libcurl is initialised once and never cleaned up: a detached worker may still be
// inside a request when the program ends. For the same reason OpenSSL is told first not to
// free its state at exit, which it would otherwise do under a worker's feet.
CURLcode init_curl_once() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] {
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
      result = CURLE_FAILED_INIT;
      return;
    }
    result = curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  return result;
}

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlString = std::unique_ptr<char, CurlFree>;

struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (n > sink->limit - sink->body.size()) {
    sink->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  try {
    sink->body.append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

std::string curl_message(CURLcode code, const char* error_buffer) {
  std::string message = curl_easy_strerror(code);
  if (error_buffer[0] != '\0') {
    message += ": ";
    message += error_buffer;
  }
  return message;
}

// One easy handle per client, so that the worker's requests can reuse connections.
class HttpsClient {
 public:
  explicit HttpsClient(HttpsOptions options) : options_(std::move(options)) {}
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;
  ~HttpsClient() {
    if (handle_) curl_easy_cleanup(handle_);
  }

  HttpResult get(const HttpRequest& request) {
    // Copies of one transport share this client; one request at a time uses the handle.
    std::lock_guard lock(mutex_);
    if (const CURLcode init = init_curl_once(); init != CURLE_OK)
      return corvane::fail(std::string("failed to initialise the HTTPS client: ") +
                           curl_easy_strerror(init));
    if (!handle_) handle_ = curl_easy_init();
    if (!handle_) return corvane::fail("failed to create an HTTPS request");
    curl_easy_reset(handle_);  // keeps the connection cache

    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return corvane::fail("out of memory");
    if (CURLUcode uc = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); uc != CURLUE_OK)
      return corvane::fail(std::string("invalid URL: ") + curl_url_strerror(uc));
    {
      char* raw = nullptr;
      curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0);
      CurlString scheme(raw);
      if (!scheme || std::string_view(scheme.get()) != "https")
        return corvane::fail("only https URLs are allowed");
    }
    for (const auto& [key, value] : request.query) {
      CurlString k(curl_easy_escape(handle_, key.data(), static_cast<int>(key.size())));
      CurlString v(curl_easy_escape(handle_, value.data(), static_cast<int>(value.size())));
      if (!k || !v) return corvane::fail("out of memory");
      const std::string pair = std::string(k.get()) + '=' + v.get();
      if (CURLUcode uc = curl_url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY);
          uc != CURLUE_OK)
        return corvane::fail(std::string("invalid URL: ") + curl_url_strerror(uc));
    }

    BodySink sink;
    sink.limit = options_.max_body_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* h = handle_;
    // Every option counts: one that libcurl refuses (too old a libcurl for the protocol
    // lists, for example) would leave the transport less safe, so the request fails closed.
    auto set = [&](CURLoption option, std::string_view name, auto value) -> corvane::Result<void> {
      const CURLcode set_code = name == options_.refused_option_for_test ? CURLE_UNKNOWN_OPTION
                                                                         : curl_easy_setopt(h, option, value);
      if (set_code == CURLE_OK) return {};
      curl_easy_reset(h);  // leaves no pointer to this frame in the reused handle
      return corvane::fail("the HTTPS client refused " + std::string(name) + ": " + curl_easy_strerror(set_code));
    };
#define CORVANE_SET(option, value) CORVANE_TRY(set(option, #option, value))
    CORVANE_SET(CURLOPT_CURLU, url.get());
    CORVANE_SET(CURLOPT_HTTPGET, 1L);
    CORVANE_SET(CURLOPT_NOSIGNAL, 1L);
    CORVANE_SET(CURLOPT_PROTOCOLS_STR, "https");
    CORVANE_SET(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    CORVANE_SET(CURLOPT_FOLLOWLOCATION, 1L);
    CORVANE_SET(CURLOPT_MAXREDIRS, static_cast<long>(options_.max_redirects));
    CORVANE_SET(CURLOPT_FAILONERROR, 1L);
    CORVANE_SET(CURLOPT_SSL_VERIFYPEER, 1L);
    CORVANE_SET(CURLOPT_SSL_VERIFYHOST, 2L);
    CORVANE_SET(CURLOPT_CONNECTTIMEOUT, options_.connect_timeout_seconds);
    CORVANE_SET(CURLOPT_TIMEOUT, options_.total_timeout_seconds);
    CORVANE_SET(CURLOPT_WRITEFUNCTION, &write_body);
    CORVANE_SET(CURLOPT_WRITEDATA, &sink);
    CORVANE_SET(CURLOPT_ERRORBUFFER, error_buffer);
    // The extra bundle goes in as the CA file; the system's authorities stay trusted
    // through the CA directory, which keeps its built-in default.
    if (!options_.extra_ca_file.empty()) CORVANE_SET(CURLOPT_CAINFO, options_.extra_ca_file.c_str());
#undef CORVANE_SET

    const CURLcode code = curl_easy_perform(h);
    // Do not leave pointers to this frame in the reused handle.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_CURLU, nullptr);

    if (code == CURLE_HTTP_RETURNED_ERROR) {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      return corvane::fail("HTTP status " + std::to_string(status));
    }
    if (sink.too_large)
      return corvane::fail("response body larger than " + std::to_string(options_.max_body_bytes) +
                           " bytes");
    if (code != CURLE_OK) return corvane::fail(curl_message(code, error_buffer));
    return std::move(sink.body);
  }

 private:
  HttpsOptions options_;
  std::mutex mutex_;
  CURL* handle_ = nullptr;
};

void worker_loop(corvane::Receiver<NetworkTask::RequestMessage>& requests,
                 corvane::Sender<NetworkTask::ReplyMessage>& replies, HttpTransport& transport) {
  try {
    while (true) {
      auto message = requests.recv();
      if (std::holds_alternative<corvane::RecvError>(message)) break;
      auto& [id, request] = std::get<NetworkTask::RequestMessage>(message);
      HttpResult result = transport(request);
      // When the task is gone its reply goes nowhere.
      (void)replies.send({id, std::move(result)});
    }
  } catch (const std::exception& e) {
    // Refuse later requests at once rather than let them wait for a dead worker.
    requests.close();
    try {
      corvane::log::error(std::string("network task thread failed: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
    requests.close();
  }
  try {
    corvane::log::debug("exit the network task thread");
  } catch (...) {
  }
}

}  // namespace

HttpResult https_get(const HttpRequest& request, const HttpsOptions& options) {
  HttpsClient client(options);
  return client.get(request);
}

HttpTransport https_transport(HttpsOptions options) {
  auto client = std::make_shared<HttpsClient>(std::move(options));
  return [client](const HttpRequest& request) { return client->get(request); };
}

corvane::Result<NetworkTask> NetworkTask::start(HttpTransport transport) {
  init_curl_once();
  auto [request_tx, request_rx] = corvane::make_channel<RequestMessage>();
  auto [reply_tx, reply_rx] = corvane::make_channel<ReplyMessage>();
  try {
    // The worker owns only its channel ends and the transport, never the task.
    std::thread worker = corvane::start_worker(
        kWorkerThreadName,
        [requests = std::move(request_rx), replies = std::move(reply_tx),
         transport = std::move(transport)]() mutable { worker_loop(requests, replies, transport); });
    worker.detach();
  } catch (const std::system_error& e) {
    return corvane::fail(e.what());
  }
  return NetworkTask(std::move(request_tx), std::move(reply_rx));
}

std::optional<RequestId> NetworkTask::send(HttpRequest request) {
  const RequestId id = last_id_ + 1;
  if (requests_.send({id, std::move(request)})) {
    corvane::log::error(std::string("failed to send request to thread: ") +
                        corvane::kChannelClosedMessage);
    return std::nullopt;
  }
  last_id_ = id;
  return id;
}

void NetworkTask::drain() {
  if (!replies_) return;
  while (true) {
    auto message = replies_.try_recv();
    if (std::holds_alternative<corvane::RecvError>(message)) return;
    auto& [id, result] = std::get<ReplyMessage>(message);
    received_.insert_or_assign(id, std::move(result));
  }
}

std::optional<HttpResult> NetworkTask::take_body(RequestId id) {
  auto it = received_.find(id);
  if (it == received_.end()) return std::nullopt;
  HttpResult result = std::move(it->second);
  received_.erase(it);
  return result;
}

}  // namespace drune
