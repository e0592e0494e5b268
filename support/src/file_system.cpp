#include "corvane/file_system.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace corvane {

std::string os_error_text(int error_number) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = ::strerror_r(error_number, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> parent_dir(std::string_view path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty() || trimmed == "/") {
    return fail("unable to get parent dir of '" + std::string(path) + "'");
  }
  const auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

Result<void> create_folders(std::string_view folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder), ec);
  if (ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
      return fail(os_error_text(ec.value()));
    }
    return fail(ec.message());
  }
  return {};
}

}  // namespace corvane
