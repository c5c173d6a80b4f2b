#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// Single attempts of the file operations whose failure can be passing on
// Windows, where a file another program holds open (an editor, a virus
// scanner) cannot be removed or replaced until it lets go.
namespace bookspider::system_calls {

enum class EntryKind {
  missing,
  file,
  folder,
  link,  // a symbolic link or a junction: removed itself, never followed
};

EntryKind entry_kind(const std::filesystem::path& path, std::error_code& error);

// Removes a file, an empty folder or a link itself.
std::error_code remove_entry(const std::filesystem::path& path);

// Renames `from` to `to`, replacing a file at `to`.
std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `to` a second name of the file `from` (a hard link); fails where the
// file system has none (FAT, some network shares) and when `to` exists.
std::error_code link_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts the data of the file `path` on the disk (fsync, FlushFileBuffers).
std::error_code flush_file(const std::filesystem::path& path);

// Puts the files of `folder` and its entries on the disk: syncfs on Linux,
// an fsync a file elsewhere on POSIX; nothing on Windows (see FileFlushing).
std::error_code flush_files_in(const std::filesystem::path& folder);

// Puts the entries of `folder` (renames, new files) on the disk; nothing on
// Windows, whose file systems keep a rename with the file.
std::error_code flush_folder(const std::filesystem::path& folder);

// Whether `error` may pass by itself once another program closes the file.
bool is_transient(const std::error_code& error);

// The system's own description of `error`, as UTF-8.
std::string describe(const std::error_code& error);

}  // namespace bookspider::system_calls
