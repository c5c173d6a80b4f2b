#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bookspider/records.h"

namespace bookspider {

// Beside the chapter files of a download: which address each file came
// from, one line a chapter, "<number>\t<address>". A reader of a later run
// can then tell which files hold which chapter, whatever the list says now.
inline constexpr std::string_view chapter_record_name = "addresses.tsv";

using ChapterAddresses = std::map<int, std::string>;  // chapter number -> address

// The record in `folder`; empty when there is none. Lines that cannot be
// read (a damaged file, the torn last line of a killed run) are passed over:
// their chapters count as unknown.
ChapterAddresses read_chapter_record(const std::filesystem::path& folder);

// Writes the whole record at once, under a temporary name and renamed: the
// address of each chapter of `chapters` (numbered by position) that `kept`
// marks.
void write_chapter_record(const std::filesystem::path& folder,
                          const std::vector<ChapterLink>& chapters, const std::vector<bool>& kept);

// Whether an address can stand in a record line.
bool recordable_address(const std::string& address);

// Appends to the record of a folder while a run fills it, one line a
// chapter as soon as its file is whole, so that a killed run leaves a
// record of what it has. Writes straight through: nothing waits in a buffer.
class ChapterJournal {
 public:
  explicit ChapterJournal(const std::filesystem::path& folder);
  // A line that cannot be written ends the journal: a later line after a
  // torn one could read as another chapter's. The run's final record is
  // written whole anyway; only a killed run then leaves less to take up.
  void add(int number, const std::string& address) noexcept;

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Close> file_;
  bool broken_ = false;
};

}  // namespace bookspider
