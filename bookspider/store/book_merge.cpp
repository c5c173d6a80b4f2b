#include "bookspider/store/book_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "bookspider/pages/chapter_file.h"
#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "bookspider/pages/text.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

// Removes the temporary book unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    if (!kept_) std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// A file's name only: a whole path keeps each of its components apart, some
// 200 bytes a file, 40 MB for a book of 200,000 chapters.
using NumberedFile = std::pair<int, std::filesystem::path>;

// `keep_going`, when given, is asked between entries, as a long book's folder
// holds thousands; nullopt when it says stop.
std::optional<std::vector<NumberedFile>> chapter_files_in(
    const std::filesystem::path& cache_path, const std::function<bool()>& keep_going = {}) {
  std::vector<NumberedFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(cache_path)) {
    if (keep_going && !keep_going()) return std::nullopt;
    if (!entry.is_regular_file()) continue;
    std::filesystem::path name = entry.path().filename();
    if (const auto number = chapter_number_of(path_text(name))) {
      files.emplace_back(*number, std::move(name));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<int> chapter_numbers_in(const std::filesystem::path& cache_path) {
  std::vector<int> numbers;
  const auto files = chapter_files_in(cache_path);
  for (const auto& [number, name] : *files) numbers.push_back(number);
  return numbers;
}

std::optional<std::vector<int>> merge_chapters(const std::filesystem::path& cache_path,
                                               const std::filesystem::path& book_file,
                                               const std::function<bool()>& keep_going) {
  const std::optional<std::vector<NumberedFile>> listed = chapter_files_in(cache_path, keep_going);
  if (!listed) return std::nullopt;
  const std::vector<NumberedFile>& chapters = *listed;
  std::filesystem::path part = book_file;
  part += ".part";
  TemporaryFile temporary(part);
  {
    std::ofstream book(temporary.path(), std::ios::binary | std::ios::trunc);
    if (!book) throw Error("create " + path_text(temporary.path()) + ": " + std::strerror(errno));
    const auto fail_write = [&] {
      throw Error("write " + path_text(temporary.path()) + ": " + std::strerror(errno));
    };
    // Chapters go out in large writes: each small write past the end of the file
    // makes the kernel clear the rest of a fresh page before the next fills it.
    constexpr std::size_t flush_size = std::size_t{1} << 20;
    std::string pending;
    const auto flush = [&] {
      book.write(pending.data(), static_cast<std::streamsize>(pending.size()));
      if (!book) fail_write();
      pending.clear();
    };
    for (const auto& [number, name] : chapters) {
      if (keep_going && !keep_going()) return std::nullopt;
      const std::filesystem::path path = cache_path / name;
      const std::string content = read_file(path);
      check_utf8(content, path_text(path));
      pending += to_host_line_endings(normalize_line_breaks(content) + "\n");
      if (pending.size() >= flush_size) flush();
    }
    flush();
    book.close();
    if (!book) fail_write();
  }
  rename_replacing(temporary.path(), book_file);
  temporary.keep();
  std::vector<int> merged;
  for (const auto& [number, name] : chapters) merged.push_back(number);
  return merged;
}

}  // namespace bookspider
