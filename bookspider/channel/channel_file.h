#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bookspider/channel/channel.h"
#include "bookspider/error.h"

namespace bookspider {

// A channel file that cannot be taken: the message names the file, the line
// and what is wrong ("站点.toml:12:9: [chapter] paragraphs: Invalid expression").
class ChannelFileError : public Error {
 public:
  using Error::Error;
};

// Reads a channel file's text; `source` names it in errors. Every key is
// checked (types, required keys, known keys only, addresses, XPath and PCRE2
// syntax, charsets), so a channel that reads is whole. Throws ChannelFileError.
Channel read_channel(std::string_view text, std::string_view source);

// read_channel of the file at `file`; a file that cannot be read is a
// ChannelFileError too. Both take only texts within toml_file.h's bounds
// (1 MiB, keys and values nested 16 levels deep).
Channel read_channel_file(const std::filesystem::path& file);

// The channels a reader has: the built-in one at `built_in_root` first, then
// the channel files (*.toml) of `folders` in that order, each folder's files
// by name. A channel whose name an earlier one has is left out, as is every
// file that cannot be taken: each leaves a line in `refused`.
struct FoundChannels {
  std::vector<Channel> channels;
  std::vector<std::string> refused;
};
FoundChannels find_channels(const std::string& built_in_root,
                            const std::vector<std::filesystem::path>& folders);

// The channel of `channels` named `name`, or nullptr.
const Channel* channel_named(const std::vector<Channel>& channels, std::string_view name);

}  // namespace bookspider
