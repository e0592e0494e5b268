#pragma once
// A temporary home folder for the object's life: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_CACHE_HOME point into a fresh TempFolder and are restored (or unset again) afterwards.
// Qt's standard paths, QDir::homePath() and JUCE's home folder read the environment on every
// call, so whatever a test writes "per user" lands in the temporary folder.
//
// setenv is not safe while other threads read the environment: make it before the test
// starts threads of its own.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/testing/test_files.h"

namespace corvane::testing {

class TempHome {
 public:
  TempHome() {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (const char* value = std::getenv(kVariables[i].name)) saved_[i] = value;
      const std::string path = folder_ / kVariables[i].folder;
      std::filesystem::create_directories(path);
      ::setenv(kVariables[i].name, path.c_str(), 1);
    }
  }
  ~TempHome() {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (saved_[i])
        ::setenv(kVariables[i].name, saved_[i]->c_str(), 1);
      else
        ::unsetenv(kVariables[i].name);
    }
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The home folder (HOME).
  std::string home() const { return folder_ / "home"; }
  // The temporary folder that holds the home and the XDG folders.
  const std::string& path() const { return folder_.path(); }

 private:
  struct Variable {
    const char* name;
    const char* folder;
  };
  static constexpr std::array<Variable, 4> kVariables{{{"HOME", "home"},
                                                      {"XDG_DATA_HOME", "home/.local/share"},
                                                      {"XDG_CONFIG_HOME", "home/.config"},
                                                      {"XDG_CACHE_HOME", "home/.cache"}}};

  TempFolder folder_;
  std::array<std::optional<std::string>, kVariables.size()> saved_;
};

}  // namespace corvane::testing
