#include "bookspider/store/file_system_calls.h"

namespace bookspider::system_calls {

EntryKind entry_kind(const std::filesystem::path& path, std::error_code& error) {
  const auto status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    error.clear();  // nothing there is an answer, not a failure
    return EntryKind::missing;
  }
  if (error) return EntryKind::file;
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return EntryKind::missing;
    case std::filesystem::file_type::directory: return EntryKind::folder;
    case std::filesystem::file_type::symlink: return EntryKind::link;
    default: return EntryKind::file;
  }
}

std::error_code remove_entry(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  return error;
}

std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

std::error_code link_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::create_hard_link(from, to, error);
  return error;
}

// An open file does not stop its removal or replacement here.
bool is_transient(const std::error_code&) { return false; }

std::string describe(const std::error_code& error) { return error.message(); }

}  // namespace bookspider::system_calls
