/*
 * Keeps the tab-separated record that ties chapter numbers to addresses. While a run goes on,
 * ChapterJournal appends single lines; write_chapter_record puts a whole new record in their
 * place, and read_chapter_record turns either into a map. Both writers build their lines with
 * record_line and first ask recordable_address, since a tab or line break inside an address would
 * break the format.
 */
#include "bookspider/store/chapter_record.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "bookspider/pages/line_endings.h"
#include "bookspider/pages/text.h"

namespace bookspider {
namespace {

std::string record_line(int number, const std::string& address) {
  return std::to_string(number) + '\t' + address + std::string(host_line_ending);
}

}  // namespace

bool recordable_address(const std::string& address) {
  return !address.empty() && address.find_first_of("\t\r\n") == std::string::npos;
}

ChapterAddresses read_chapter_record(const std::filesystem::path& folder) {
  ChapterAddresses addresses;
  const std::filesystem::path path = folder / utf8_path(chapter_record_name);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return addresses;
  // A CRLF record would otherwise leave a '\r' at the end of each address, and recordable_address
  // would then refuse them all.
  const std::string text = normalize_line_breaks(read_file(path));
  std::size_t begin = 0;
  // Only whole lines count: a line without its break was cut short.
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string_view line(text.data() + begin, end - begin);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    int number = -1;
    const auto [stop, failure] = std::from_chars(line.data(), line.data() + tab, number);
    // The digits must reach right up to the tab: "12x" stops early, "-3" is negative, and a number
    // too big for an int sets failure.
    if (failure != std::errc{} || stop != line.data() + tab || number < 0) continue;
    const std::string address(line.substr(tab + 1));
    // The split is at the first tab, so a line with a second one is dropped here. When a number
    // comes twice, the later line wins.
    if (recordable_address(address)) addresses[number] = address;
  }
  return addresses;
}

void write_chapter_record(const std::filesystem::path& folder,
                          const std::vector<ChapterLink>& chapters, const std::vector<bool>& kept) {
  std::string text;
  for (std::size_t number = 0; number < chapters.size() && number < kept.size(); ++number) {
    if (kept[number] && recordable_address(chapters[number].chapter_url)) {
      text += record_line(static_cast<int>(number), chapters[number].chapter_url);
    }
  }
  write_file_flushed(folder / utf8_path(chapter_record_name), text);
}

ChapterJournal::ChapterJournal(const std::filesystem::path& folder)
    : path_(folder / utf8_path(chapter_record_name)) {
#ifdef _WIN32
  file_.reset(_wfopen(path_.c_str(), L"ab"));
#else
  // Append mode keeps the lines already in the record.
  file_.reset(std::fopen(path_.c_str(), "ab"));
#endif
  if (!file_) throw Error("open " + path_text(path_) + ": " + std::strerror(errno));
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

void ChapterJournal::add(int number, const std::string& address) noexcept {
  // An address that cannot stand in a line leaves its chapter unknown to later runs.
  if (broken_ || !recordable_address(address)) return;
  try {
    const std::string line = record_line(number, address);
    broken_ = std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size();
  } catch (const std::bad_alloc&) {
    broken_ = true;
  }
}

}  // namespace bookspider
