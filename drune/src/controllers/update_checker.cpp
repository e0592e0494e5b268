/*
 * Builds the update service settings from the build default and the environment, reads and writes
 * the one-field settings file, and parses the service's JSON release list. UpdateChecker keeps
 * four pieces of state between calls: the parsed current version, the ignored version, the latest
 * version seen and the id of the pending request. start fills the first two and sends a query
 * through the NetworkTask. poll then takes the reply and reduces it to its greatest version.
 * newer_version and ignore_latest only read or replace that state.
 */
#include "controllers/update_checker.h"

#include <cstdlib>
#include <strings.h>

#include "corvane/log.h"
#include "models/file_io.h"
#include "models/json_reader.h"
#include "models/json_writer.h"

#ifndef CORVANE_UPDATE_BASE_URL
#define CORVANE_UPDATE_BASE_URL "https://updates.corvane.invalid"
#endif

namespace drune {

namespace {

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  return url.size() > scheme.size() &&
         ::strncasecmp(url.data(), scheme.data(), scheme.size()) == 0;
}

// Trailing slashes are stripped so that a base ending in "/" or "//" still yields exactly one "/"
// before "releases".
std::string releases_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + std::string(kReleasesPath);
}

}  // namespace

UpdateServiceConfig UpdateServiceConfig::from_environment() {
  UpdateServiceConfig config;
  config.base_url = CORVANE_UPDATE_BASE_URL;
  // An empty value is treated the same as an unset one and keeps the build default.
  if (const char* url = std::getenv("CORVANE_UPDATE_BASE_URL"); url && *url) {
    if (is_https_url(url)) {
      config.base_url = url;
    } else {
      // The value itself is not printed: it may carry credentials.
      corvane::log::warn(
          "ignoring CORVANE_UPDATE_BASE_URL: only https:// URLs are accepted; using " +
          config.base_url);
    }
  }
  if (const char* ca = std::getenv("CORVANE_UPDATE_CA_FILE"); ca && *ca) config.extra_ca_file = ca;
  return config;
}

corvane::Result<LocalConfiguration> read_local_configuration(std::string_view path) {
  auto text = read_whole_file(path);
  if (!text) return corvane::pass_on(text);
  json::Reader reader(*text);
  LocalConfiguration config;
  static constexpr json::Field kFields[] = {{"ignore_version"}};
  // The callback ignores the field index because kFields has only one entry.
  auto read = json::read_record(reader, "struct LocalConfiguration", kFields,
                                [&](std::size_t) -> corvane::Result<void> {
                                  auto version = reader.read_string();
                                  if (!version) return corvane::pass_on(version);
                                  config.ignore_version = std::move(*version);
                                  return {};
                                });
  if (!read) return corvane::pass_on(read);
  CORVANE_TRY(reader.finish());
  return config;
}

corvane::Result<std::vector<AppRelease>> parse_app_releases(std::string_view body) {
  json::Reader reader(body);
  std::vector<AppRelease> releases;
  static constexpr json::Field kFields[] = {{"version"}};
  auto read = json::read_sequence(reader, "a sequence", [&]() -> corvane::Result<void> {
    AppRelease release;
    auto record = json::read_record(reader, "struct AppRelease", kFields,
                                    [&](std::size_t) -> corvane::Result<void> {
                                      auto version = reader.read_string();
                                      if (!version) return corvane::pass_on(version);
                                      release.version = std::move(*version);
                                      return {};
                                    });
    // One bad record fails the whole sequence, so a reply is either used whole or not at all.
    if (!record) return record;
    releases.push_back(std::move(release));
    return {};
  });
  if (!read) return corvane::pass_on(read);
  CORVANE_TRY(reader.finish());
  return releases;
}

std::string format_local_configuration(const LocalConfiguration& config) {
  json::Writer writer(json::Layout::pretty);
  writer.begin_object();
  writer.key("ignore_version");
  writer.string_value(config.ignore_version);
  writer.end_object();
  return writer.take();
}

UpdateChecker::UpdateChecker(NetworkTask network, std::string base_url)
    : network_(std::move(network)), base_url_(std::move(base_url)) {}

corvane::Result<UpdateChecker> UpdateChecker::create() {
  UpdateServiceConfig config = UpdateServiceConfig::from_environment();
  HttpsOptions options;
  options.extra_ca_file = config.extra_ca_file;
  auto network = NetworkTask::start(https_transport(std::move(options)));
  if (!network) return corvane::pass_on(network);
  return UpdateChecker(std::move(*network), std::move(config.base_url));
}

void UpdateChecker::start(std::string_view settings_path, std::string_view current_version,
                          std::string_view build) {
  // A parse failure returns before any request is sent and leaves current_ empty, so the next
  // start tries the parse again.
  if (!current_) {
    auto current = SemanticVersion::parse(current_version);
    if (!current) {
      corvane::log::error("failed to parse current app version " + current.error());
      return;
    }
    current_ = std::move(*current);
  }

  // A missing file or an unparsable version logs an error and leaves ignore_ empty, so each later
  // start reads the file again.
  if (!ignore_) {
    auto config = read_local_configuration(settings_path);
    auto ignore = config ? SemanticVersion::parse(config->ignore_version)
                         : corvane::Result<SemanticVersion>(corvane::pass_on(config));
    if (ignore) {
      ignore_ = std::move(*ignore);
    } else {
      corvane::log::error("failed to set ignore app version " + ignore.error());
    }
  }

  // At most one query is in flight; a start during a pending query only refreshes the two versions
  // above.
  if (pending_) return;
  HttpRequest request;
  request.url = releases_url(base_url_);
  request.query = {{"version", current_->to_string()}, {"build", std::string(build)}};
  pending_ = network_.send(std::move(request));
}

void UpdateChecker::poll() {
  if (!pending_) return;
  network_.drain();
  // An empty optional means the reply has not come yet; otherwise it holds the Result of
  // parse_app_releases on the body.
  auto reply = network_.take(*pending_, parse_app_releases);
  if (!reply) return;  // not here yet
  pending_.reset();

  auto report = [](std::string_view cause) {
    corvane::log::error("failed to get latest app version " + std::string(cause));
  };
  // On any failure below, latest_ keeps whatever an earlier good reply set.
  if (!*reply) return report(reply->error());
  std::optional<SemanticVersion> greatest;
  for (const AppRelease& release : **reply) {
    auto version = SemanticVersion::parse(release.version);
    if (!version) return report(version.error());
    // Uses the ordering from semver.h, build metadata included, so 0.5.0+2 beats 0.5.0+1.
    if (!greatest || *version > *greatest) greatest = std::move(*version);
  }
  if (!greatest) return report("invalid max item to empty list");
  latest_ = std::move(greatest);
}

std::optional<std::string> UpdateChecker::newer_version() const {
  if (!current_ || !latest_) return std::nullopt;
  if (!(*latest_ > *current_)) return std::nullopt;
  // With current 0.4.0, latest 0.5.0 and ignored 0.5.0, latest is not greater, so nothing is
  // offered. With no ignored version, the comparison is against 0.0.0.
  if (!(*latest_ > ignore_.value_or(SemanticVersion{}))) return std::nullopt;
  return latest_->to_string();
}

void UpdateChecker::ignore_latest(std::string_view settings_path) {
  // If the save below fails, the in-memory ignore_ still holds the new value until the application
  // restarts.
  ignore_ = latest_;
  if (!latest_) return;
  auto saved = save_file(settings_path, format_local_configuration({latest_->to_string()}));
  if (!saved) corvane::log::error("failed to save ignore version " + saved.error());
}

}  // namespace drune
