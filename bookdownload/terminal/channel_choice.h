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

// Whether a command's argument is a book's address rather than a title or name.
bool is_book_address(const std::string& argument);

// The channel a book asked for by its address alone is read with: the
// channel whose root or mirror the address is under (the built-in one at
// `built_in_root` among them), else one to be learned from the book's pages
// (bookspider::channel_to_learn).
bookspider::Channel channel_for_address(const std::string& book_url,
                                        const std::string& built_in_root);

// The channel the folder of book `book_name` in `books_folder` remembers its
// download came from; the built-in one when it remembers none (no download
// yet, or one by an earlier version); for a book read with no channel, one to
// be learned again from its pages at `book_url`, else at the address its
// record keeps. Throws BadArguments when no channel of
// that name is found, bookspider::Error when the folder's record cannot be read.
bookspider::Channel remembered_channel(const std::string& book_name,
                                       const std::string& built_in_root,
                                       const std::filesystem::path& books_folder,
                                       const std::string& book_url = {});

}  // namespace bookdownload
