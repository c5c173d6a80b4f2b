/*
 * Lets a run reuse chapter files that earlier runs of the same book left on disk. A leftover work
 * folder is first renamed to a numbered name, the numbered folders are then listed, and the
 * constructor indexes them and the cache folder by chapter address. Taking a chapter looks its
 * address up in that index and moves or copies the file in under its new number.
 */
#include "bookspider/earlier_chapters.h"

#include <algorithm>

#include "bookspider/chapter_file.h"
#include "bookspider/chapter_record.h"
#include "bookspider/error.h"
#include "bookspider/files.h"

namespace bookspider {
namespace {

constexpr std::string_view set_aside_prefix = "cache.resume.";

}  // namespace

void set_aside_unfinished(const BookPaths& paths) {
  if (!std::filesystem::is_directory(paths.download_path)) return;
  for (int n = 1;; ++n) {
    const auto free_name =
        paths.book_path / utf8_path(std::string(set_aside_prefix) + std::to_string(n));
    // The link itself is examined, so a dangling link also counts as a taken name. With .1 and .2
    // present the folder becomes .3.
    if (!std::filesystem::exists(std::filesystem::symlink_status(free_name))) {
      rename_replacing(paths.download_path, free_name);
      return;
    }
  }
}

std::vector<std::filesystem::path> set_aside_folders(const BookPaths& paths) {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  if (!std::filesystem::is_directory(paths.book_path, error)) return folders;
  for (const auto& entry : std::filesystem::directory_iterator(paths.book_path)) {
    if (entry.is_directory() && !entry.is_symlink() &&
        path_text(entry.path().filename()).starts_with(set_aside_prefix)) {
      folders.push_back(entry.path());
    }
  }
  // In the order they were set aside: cache.resume.2 after cache.resume.1, .10 after .9.
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
    // The paths share everything up to the number, so a longer path means more digits and a larger
    // number.
    const auto a_name = a.native(), b_name = b.native();
    return a_name.size() != b_name.size() ? a_name.size() < b_name.size() : a_name < b_name;
  });
  return folders;
}

bool has_recorded_chapters(const BookPaths& paths) {
  std::vector<std::filesystem::path> folders = set_aside_folders(paths);
  folders.push_back(paths.cache_path);
  folders.push_back(paths.download_path);
  return std::any_of(folders.begin(), folders.end(), [](const std::filesystem::path& folder) {
    return !read_chapter_record(folder).empty();
  });
}

EarlierChapters::EarlierChapters(const std::vector<std::filesystem::path>& set_aside,
                                 const std::filesystem::path& earlier_download) {
  // The newest first: a set-aside run fetched its chapters after the earlier download.
  for (auto folder = set_aside.rbegin(); folder != set_aside.rend(); ++folder) add(*folder, true);
  add(earlier_download, false);
}

void EarlierChapters::add(const std::filesystem::path& folder, bool movable) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  for (const auto& [number, address] : read_chapter_record(folder)) {
    const auto file = folder / utf8_path(chapter_file_name(number));
    // A record can name a chapter whose file is gone; such an entry is skipped, and so is a link.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
      // The first folder added wins: an address in both cache.resume.2 and cache.resume.1 keeps
      // the file from .2.
      files_.try_emplace(address, File{file, movable});
    }
  }
}

bool EarlierChapters::take(const std::string& address, int number,
                           const std::filesystem::path& folder, bool copy) {
  const auto found = files_.find(address);
  if (found == files_.end() || (!copy && !found->second.movable)) return false;
  // A reference into the index, so the assignment below updates the stored entry.
  File& file = found->second;
  const auto target = folder / utf8_path(chapter_file_name(number));
  if (file.movable) {
    rename_replacing(file.path, target);
  } else {
    // Copying can fail halfway, so the final name appears only once the copy is whole.
    auto part = target;
    part += ".part";
    std::filesystem::copy_file(file.path, part, std::filesystem::copy_options::overwrite_existing);
    rename_replacing(part, target);
  }
  // A list that names the address twice takes a copy of the moved file the second time.
  file = File{target, false};
  return true;
}

}  // namespace bookspider
