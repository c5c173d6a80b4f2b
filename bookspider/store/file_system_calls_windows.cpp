#include "bookspider/store/file_system_calls.h"

#include <windows.h>

#include <memory>

namespace bookspider::system_calls {
namespace {

std::error_code last_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return EntryKind::missing;
    error.assign(static_cast<int>(code), std::system_category());
    return EntryKind::file;
  }
  // Junctions and symbolic links are reparse points; the standard library
  // here takes a junction for a plain folder and would walk into its target.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::folder : EntryKind::file;
}

std::error_code remove_entry(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  const BOOL removed = attributes & FILE_ATTRIBUTE_DIRECTORY ? RemoveDirectoryW(path.c_str())
                                                             : DeleteFileW(path.c_str());
  return removed ? std::error_code() : last_error();
}

std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? std::error_code()
                                                                          : last_error();
}

std::error_code link_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? std::error_code() : last_error();
}

std::error_code flush_file(const std::filesystem::path& path) {
  // FlushFileBuffers needs a handle with write access; sharing everything
  // lets a reader or a virus scanner keep theirs.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  const std::unique_ptr<void, decltype(&CloseHandle)> owned(file, &CloseHandle);
  return FlushFileBuffers(file) ? std::error_code() : last_error();
}

// NTFS journals a rename with the file it names; flushing a folder needs a
// handle only administrators get.
std::error_code flush_folder(const std::filesystem::path&) { return {}; }

// Each FlushFileBuffers flushes the disk's whole cache: one a chapter file
// would cost minutes on a long book. The book files the reader opens and the
// records are flushed; the chapter files are left to the system's own writing.
std::error_code flush_files_in(const std::filesystem::path&) { return {}; }

bool is_transient(const std::error_code& error) {
  if (error.category() != std::system_category()) return false;
  switch (error.value()) {
    case ERROR_SHARING_VIOLATION:  // opened without sharing delete or write
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:      // also what a file pending deletion answers
    case ERROR_DIR_NOT_EMPTY:      // a removed file stays until its last handle closes
      return true;
    default:
      return false;
  }
}

std::string describe(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(buffer, &LocalFree);
  std::wstring text(buffer ? buffer : L"", length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(error.value());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8 + " (system error " + std::to_string(error.value()) + ")";
}

}  // namespace bookspider::system_calls
