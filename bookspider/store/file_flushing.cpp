/*
 * Carries out each flush through system_calls and turns a returned error code into an Error that
 * names the path and gives the system's description.
 */
#include "bookspider/store/file_flushing.h"

#include <string>

#include "bookspider/error.h"
#include "bookspider/store/file_system_calls.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

// An error code of zero means success and returns quietly; anything else throws.
void check(const std::error_code& error, const std::filesystem::path& path) {
  if (error) throw Error("flush " + path_text(path) + " to disk: " + system_calls::describe(error));
}

}  // namespace

void FileFlushing::flush_file(const std::filesystem::path& file) const {
  check(system_calls::flush_file(file), file);
}

void FileFlushing::flush_files_in(const std::filesystem::path& folder) const {
  check(system_calls::flush_files_in(folder), folder);
}

void FileFlushing::flush_folder(const std::filesystem::path& folder) const {
  check(system_calls::flush_folder(folder), folder);
}

}  // namespace bookspider
