#include "bookspider/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "bookspider/error.h"

namespace bookspider {
namespace {

[[noreturn]] void fail(std::string_view action, const std::filesystem::path& path) {
  throw Error(std::string(action) + " " + path_text(path) + ": " + std::strerror(errno));
}

}  // namespace

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("open", path);
  // Read in blocks rather than a character at a time: chapters are read by the thousand.
  std::string content;
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    content.append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) fail("read", path);
  return content;
}

void write_file_replacing(const std::filesystem::path& path, std::string_view content) {
  // The temporary name does not end in ".txt", so a folder listing for
  // finished files never takes it.
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::error_code error;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail("create", temporary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
      // A full disk must not leave a stray partial file behind.
      const int reason = errno;
      std::filesystem::remove(temporary, error);
      errno = reason;
      fail("write", temporary);
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    const std::string reason = error.message();
    std::filesystem::remove(temporary, error);
    throw Error("rename " + path_text(temporary) + " to " + path_text(path) + ": " + reason);
  }
}

}  // namespace bookspider
