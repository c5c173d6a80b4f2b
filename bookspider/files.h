#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bookspider {

// A path from UTF-8 text, right on every platform (Windows would read a
// plain std::string in the local code page).
std::filesystem::path utf8_path(std::string_view text);

// A path as UTF-8 text, for messages and reports.
std::string path_text(const std::filesystem::path& path);

// The whole content of a file, as bytes.
std::string read_file(const std::filesystem::path& path);

// Writes `content` to a temporary name beside `path`, then renames it over
// `path`: a reader of `path` never sees a partly written file.
void write_file_replacing(const std::filesystem::path& path, std::string_view content);

}  // namespace bookspider
