#pragma once

#include <filesystem>
#include <string>

#include "bookspider/channel/channel.h"

namespace bookdownload {

// Whether --channel's `choice` is a channel file (it ends in .toml) rather
// than a channel's name.
bool names_a_channel_file(const std::string& choice);

// The channel --channel chose: the channel file `choice` (read whole), or
// the channel of that name among those the program finds (the built-in one
// at `built_in_root` first). Throws BadArguments with the file's error
// (file:line:col) or the names of the channels there are.
bookspider::Channel chosen_channel(const std::string& choice, const std::string& built_in_root);

// The channel the folder of book `book_name` in `books_folder` remembers its
// download came from; the built-in one when it remembers none (no download
// yet, or one by an earlier version). Throws BadArguments when no channel of
// that name is found, bookspider::Error when the folder's record cannot be read.
bookspider::Channel remembered_channel(const std::string& book_name,
                                       const std::string& built_in_root,
                                       const std::filesystem::path& books_folder);

}  // namespace bookdownload
