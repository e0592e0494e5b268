#pragma once
// The update check: asks the update service for the list of releases, keeps the greatest
// release version, and offers it when it is newer than the running application and than
// the version the user chose to ignore. The ignored version lives in a small settings file
// ({"ignore_version": "0.5.0"}) whose path the application gives.
//
// The service's base URL is a build setting (CORVANE_UPDATE_BASE_URL); at run time the
// environment variable CORVANE_UPDATE_BASE_URL replaces it (https:// only, anything else
// is ignored with a warning) and CORVANE_UPDATE_CA_FILE names an extra PEM bundle of
// certificate authorities to trust. Both are read when the checker is made.
//
// GUI thread only; the request runs on the NetworkTask's worker and nothing here waits
// for the network. Failures print one "[ERROR] " line and are not retried.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/network_task.h"
#include "controllers/semver.h"
#include "corvane/result.h"

namespace drune {

// The path of the release query, below the base URL.
inline constexpr std::string_view kReleasesPath = "/releases/Corvane";

// The base URL and the extra certificate authorities the update check uses: the build
// setting and the two environment variables above.
struct UpdateServiceConfig {
  std::string base_url;
  std::string extra_ca_file;  // empty: the system's authorities only

  static UpdateServiceConfig from_environment();
};

// The settings file: `ignore_version`, required.
struct LocalConfiguration {
  std::string ignore_version;
};

// One release of the service's reply: `version`, required.
struct AppRelease {
  std::string version;
};

// Reads the settings file as a "struct LocalConfiguration".
corvane::Result<LocalConfiguration> read_local_configuration(std::string_view path);
// The pretty text of the settings file: {\n  "ignore_version": "0.5.0"\n}.
std::string format_local_configuration(const LocalConfiguration& config);
// Reads a reply body: one JSON array of "struct AppRelease" records, then only white space.
corvane::Result<std::vector<AppRelease>> parse_app_releases(std::string_view body);

class UpdateChecker {
 public:
  // A checker whose requests go to `base_url` through `network`.
  UpdateChecker(NetworkTask network, std::string base_url);

  // A checker for the configured update service, with its own network worker. Fails,
  // printing nothing, when the worker cannot be started.
  static corvane::Result<UpdateChecker> create();

  // Parses the current version (once), reads the ignored version from the settings file
  // unless one is known, and sends the release query unless one is pending.
  void start(std::string_view settings_path, std::string_view current_version,
             std::string_view build);
  // Takes the reply of the pending query if it has come; a good reply's greatest version
  // becomes the latest.
  void poll();
  // The latest version in the standard form when it is greater than the current one and
  // than the ignored one (0.0.0 when none is ignored).
  std::optional<std::string> newer_version() const;
  // Ignores the latest version and writes it to the settings file; with no latest the
  // ignored version is forgotten and nothing is written.
  void ignore_latest(std::string_view settings_path);

  bool is_pending() const noexcept { return pending_.has_value(); }
  const std::optional<SemanticVersion>& latest() const noexcept { return latest_; }
  const std::optional<SemanticVersion>& ignored() const noexcept { return ignore_; }
  const std::string& base_url() const noexcept { return base_url_; }

 private:
  std::optional<SemanticVersion> latest_;
  std::optional<SemanticVersion> ignore_;
  std::optional<SemanticVersion> current_;
  NetworkTask network_;
  std::optional<RequestId> pending_;
  std::string base_url_;
};

}  // namespace drune
