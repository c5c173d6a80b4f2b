#include "bookspider/store/earlier_chapters.h"

#include <algorithm>

#include "bookspider/pages/chapter_file.h"
#include "bookspider/store/chapter_record.h"
#include "bookspider/error.h"
#include "bookspider/store/file_system_calls.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

// Asks the project's own call: the standard library under MinGW takes a
// junction for a plain folder and would walk into its target.
system_calls::EntryKind kind_of(const std::filesystem::path& path) {
  std::error_code error;
  const auto kind = system_calls::entry_kind(path, error);
  return error ? system_calls::EntryKind::missing : kind;
}

}  // namespace

void set_aside(const BookPaths& paths, const std::filesystem::path& folder) {
  for (int n = 1;; ++n) {
    const auto free_name =
        paths.book_path / utf8_path(std::string(set_aside_prefix) + std::to_string(n));
    if (kind_of(free_name) == system_calls::EntryKind::missing) {
      rename_replacing(folder, free_name);
      return;
    }
  }
}

void set_aside_unfinished(const BookPaths& paths) {
  if (kind_of(paths.download_path) == system_calls::EntryKind::folder) {
    set_aside(paths, paths.download_path);
  }
}

std::vector<std::filesystem::path> set_aside_folders(const BookPaths& paths) {
  std::vector<std::filesystem::path> folders;
  if (kind_of(paths.book_path) != system_calls::EntryKind::folder) return folders;
  for (const auto& entry : std::filesystem::directory_iterator(paths.book_path)) {
    if (path_text(entry.path().filename()).starts_with(set_aside_prefix) &&
        kind_of(entry.path()) == system_calls::EntryKind::folder) {
      folders.push_back(entry.path());
    }
  }
  // In the order they were set aside: cache.resume.2 after cache.resume.1, .10 after .9.
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
    const auto a_name = a.native(), b_name = b.native();
    return a_name.size() != b_name.size() ? a_name.size() < b_name.size() : a_name < b_name;
  });
  return folders;
}

bool has_recorded_chapters(const BookPaths& paths) {
  std::vector<std::filesystem::path> folders = set_aside_folders(paths);
  folders.push_back(paths.cache_path);
  folders.push_back(paths.download_path);
  folders.push_back(paths.old_cache_path);  // a commit cut short puts it back
  return std::any_of(folders.begin(), folders.end(), [](const std::filesystem::path& folder) {
    return kind_of(folder) == system_calls::EntryKind::folder &&
           !read_chapter_record(folder).empty();
  });
}

std::string_view address_path(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return address;
  const std::size_t path = address.find('/', scheme_end + 3);
  return path == std::string_view::npos ? std::string_view("/") : address.substr(path);
}

void ChapterFilePlacing::move(const std::filesystem::path& from,
                              const std::filesystem::path& to) const {
  rename_replacing(from, to);
}

void ChapterFilePlacing::copy(const std::filesystem::path& from,
                              const std::filesystem::path& to) const {
  link_or_copy(from, to);
}

EarlierChapters::EarlierChapters(const std::vector<std::filesystem::path>& set_aside,
                                 const std::filesystem::path& earlier_download,
                                 const std::function<void()>& tell) {
  // The newest first: a set-aside run fetched its chapters after the earlier download.
  for (auto folder = set_aside.rbegin(); folder != set_aside.rend(); ++folder) {
    add(*folder, true, tell);
  }
  add(earlier_download, false, tell);
}

void EarlierChapters::add(const std::filesystem::path& folder, bool movable,
                          const std::function<void()>& tell) {
  if (kind_of(folder) != system_calls::EntryKind::folder) return;
  // Each file is looked at when it is taken, where the run tells its
  // observer between files: a long book's record names thousands.
  for (const auto& [number, address] : read_chapter_record(folder)) {
    if (tell) tell();
    const auto file = folder / utf8_path(chapter_file_name(number));
    std::vector<File>& files = files_[address];
    files.push_back(File{file, movable});
    if (files.size() > 1) continue;
    const auto [by_path, added] =
        addresses_by_path_.try_emplace(std::string(address_path(address)), address);
    if (!added && by_path->second != address) by_path->second.clear();
  }
}

std::vector<EarlierChapters::File>* EarlierChapters::find(const std::string& address) {
  if (const auto found = files_.find(address); found != files_.end()) return &found->second;
  const auto by_path = addresses_by_path_.find(std::string(address_path(address)));
  if (by_path == addresses_by_path_.end() || by_path->second.empty()) return nullptr;
  const auto found = files_.find(by_path->second);
  return found == files_.end() ? nullptr : &found->second;
}

bool EarlierChapters::take(const std::string& address, int number,
                           const std::filesystem::path& folder, const ChapterFilePlacing& placing,
                           bool copy) {
  std::vector<File>* const files = find(address);
  if (files == nullptr) return false;
  for (File& file : *files) {
    if (!copy && !file.movable) continue;
    // A record line whose file is gone, or is a link or a folder, names nothing to take.
    if (kind_of(file.path) != system_calls::EntryKind::file) continue;
    const auto target = folder / utf8_path(chapter_file_name(number));
    if (file.movable) {
      placing.move(file.path, target);
    } else {
      placing.copy(file.path, target);
    }
    // A list that names the address twice takes a copy of the moved file the second time.
    *files = {File{target, false}};
    return true;
  }
  return false;
}

}  // namespace bookspider
