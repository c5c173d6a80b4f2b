#include "bookspider/store/book_paths.h"

#include "bookspider/store/book_info.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "bookspider/store/files.h"

namespace bookspider {
namespace {

constexpr char replacement = '_';

// Most file systems allow 255 bytes a name and the book file adds ".txt";
// the margin leaves room for file systems that take less.
constexpr std::size_t max_name_bytes = 200;

// Windows paths are limited to 260 UTF-16 units in all, and the name comes
// twice in <folder>\<name>\<name>.txt.part: at 80 units a name leaves about
// 90 for the working directory. Chinese names reach the byte cut first.
constexpr std::size_t max_name_utf16_units = 80;

// UTF-16 units of UTF-8 text: one a character, two for a character past
// U+FFFF (a four-byte sequence). Counted on the bytes, so that a name that is
// not UTF-8 is cut like any other instead of failing a conversion.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool too_long(std::string_view name) {
  return name.size() > max_name_bytes || utf16_units(name) > max_name_utf16_units;
}

// Cuts the last character off, never part of one: the name stays UTF-8.
void drop_last_character(std::string& name) {
  std::size_t cut = name.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
}

// Path separators, drive colons, wildcards and the rest that Windows refuses in a name.
bool is_forbidden(unsigned char c) {
  constexpr std::string_view forbidden = "/\\:*?\"<>|";
  return c < 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// CON, NUL, COM1, CONIN$ and the like name devices on Windows, with any extension.
bool is_device_name(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  std::string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  // CONIN$ and CONOUT$ are the console's own input and output.
  constexpr std::array<std::string_view, 6> plain = {"CON",    "PRN",    "AUX",
                                                     "NUL",    "CONIN$", "CONOUT$"};
  if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  // Ports 0 to 9, and the superscript digits ¹ ² ³ (UTF-8), which Windows
  // takes for 1, 2 and 3.
  const std::string_view port = std::string_view(upper).substr(3);
  if (port.size() == 1) return port[0] >= '0' && port[0] <= '9';
  return port == "\xC2\xB9" || port == "\xC2\xB2" || port == "\xC2\xB3";
}

}  // namespace

bool is_zip_temporary(std::string_view name, std::string_view archive_name_dot) {
  // libzip adds six letters and digits (mkstemp) or, on Windows, eight hex digits.
  if (!name.starts_with(archive_name_dot)) return false;
  const std::string_view suffix = name.substr(archive_name_dot.size());
  return (suffix.size() == 6 || suffix.size() == 8) &&
         std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string safe_folder_name(std::string_view book_name) {
  std::string name(book_name);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return is_forbidden(static_cast<unsigned char>(c)); },
      replacement);
  // A very long name is cut short first; the character cut there is dropped next.
  if (name.size() > max_name_bytes) name.resize(max_name_bytes + 1);
  const auto settle = [&name] {
    while (too_long(name)) drop_last_character(name);
    // Windows drops trailing dots and spaces, which would make "书." and "书" one folder.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  };
  settle();
  if (name.empty()) return std::string(1, replacement);  // also what "." and ".." become
  if (is_device_name(name)) {
    name.insert(name.begin(), replacement);
    settle();  // the mark must not take the name past its bounds
  }
  return name;
}

std::string safe_folder_name(std::string_view book_name, std::string_view suffix) {
  std::string name(book_name);
  if (name.size() > max_name_bytes) name.resize(max_name_bytes + 1);
  std::string marked(suffix);
  std::replace_if(
      marked.begin(), marked.end(),
      [](char c) { return is_forbidden(static_cast<unsigned char>(c)); }, replacement);
  // Bounded by the name's length: each turn drops one of its characters.
  for (;;) {
    std::string whole = safe_folder_name(name + marked);
    if (whole.ends_with(marked) || name.empty()) return whole;
    drop_last_character(name);
  }
}

BookPaths BookPaths::for_book(std::string_view book_name,
                             const std::filesystem::path& books_folder) {
  const std::string name = safe_folder_name(book_name);
  return in_folder(books_folder / utf8_path(name), name);
}

BookPaths BookPaths::in_folder(const std::filesystem::path& folder, std::string_view file_name) {
  const std::filesystem::path name = utf8_path(file_name);
  BookPaths paths;
  paths.book_path = folder;
  paths.cache_path = paths.book_path / "cache";
  paths.book_file = paths.book_path / name;
  paths.book_file += ".txt";
  paths.download_path = paths.book_path / "cache.part";
  paths.old_cache_path = paths.book_path / "cache.old";
  paths.epub_file = paths.book_path / name;
  paths.epub_file += ".epub";
  paths.new_epub_file = paths.epub_file;
  paths.new_epub_file += ".new";
  paths.old_epub_file = paths.epub_file;
  paths.old_epub_file += ".old";
  paths.new_book_file = paths.book_file;
  paths.new_book_file += ".new";
  paths.old_book_file = paths.book_file;
  paths.old_book_file += ".old";
  paths.lock_file = paths.book_path / "download.lock";
  paths.info_file = paths.book_path / book_info_file_name;
  return paths;
}

bool BookPaths::written_by_runs(const std::filesystem::path& name) const {
  const std::string text = path_text(name);
  const auto with = [](const std::filesystem::path& path, std::string_view suffix) {
    return path_text(path.filename()) + std::string(suffix);
  };
  for (const auto* path : {&cache_path, &download_path, &old_cache_path, &book_file,
                           &new_book_file, &old_book_file, &lock_file,
                           &info_file, &epub_file, &new_epub_file, &old_epub_file}) {
    // A temporary file beside each, written and renamed, may outlive a killed run.
    if (text == with(*path, "") || text == with(*path, ".part")) return true;
  }
  if (is_zip_temporary(text, with(new_epub_file, ".part."))) return true;
  if (!text.starts_with(set_aside_prefix)) return false;
  const std::string_view number = std::string_view(text).substr(set_aside_prefix.size());
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace bookspider
