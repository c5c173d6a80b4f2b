#pragma once

#include <filesystem>
#include <functional>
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
// `path` (with rename_replacing): a reader of `path` never sees a partly
// written file. The temporary file does not outlive a failure.
void write_file_replacing(const std::filesystem::path& path, std::string_view content);

// Like write_file_replacing, with the new file flushed to the disk before it
// takes the place of `path` and the folder after: for the records a book
// relies on, written once a run (a chapter file a run writes by the
// thousand, and flushes all at once when it commits).
void write_file_flushed(const std::filesystem::path& path, std::string_view content);

// On Windows a file that another program holds open (an editor, a virus
// scanner) can be neither removed nor replaced. The two functions below try
// again for up to about 2 s in all, then throw an Error naming the file and
// the system's reason. Elsewhere they fail at once, as the system does.

// Removes `path` and everything under it; a path that does not exist is no
// error. Symbolic links and junctions are removed themselves, never followed.
// A failure can leave part of the tree removed.
void remove_tree(const std::filesystem::path& path);

// Like remove_tree, asking `keep_going` before each entry; false when it
// said no, which leaves the rest of the tree in place.
bool remove_tree(const std::filesystem::path& path, const std::function<bool()>& keep_going);

// Renames `from` to `to`, replacing a file at `to`.
void rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts a copy of the file `from` at `to`, whole or not at all: a second name
// of the same file where the file system has them (the files it is used on
// are replaced, never changed in place), else a copy of its bytes. Throws
// Error naming the file; no temporary file outlives a failure.
void link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace bookspider
