#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace bookspider {

// How a channel file came to be in a channels folder.
enum class ChannelPlacing {
  written,    // a new file
  unchanged,  // a file of the same text was there already: the same channel, placed before
  no_room,    // every name tried holds a reader's file of other content
};

struct PlacedChannel {
  ChannelPlacing how = ChannelPlacing::no_room;
  std::filesystem::path file;  // where it is (written or unchanged)
};

// Writes the channel of `name` and text `channel_text` into `folder` under
// channel_file_name(name), never over a file of other content: that name is
// left to the reader's file, and the channel takes the next free
// "name-2.toml" (and the name "name 2"). Makes the folder when it is missing.
PlacedChannel place_channel_file(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& channel_text);

// What importing a file of book sources into a channels folder did.
struct SourcesImport {
  std::size_t channels = 0;  // sources that are a channel in the folder now
  std::size_t refused = 0;   // sources that could not be one
  std::string placed;        // one line each channel: "  name → file"
  std::string reasons;       // one line each refused source: "  name: reason"

  // "导入 N 个书源，M 个无法导入", then the lines of both lists.
  std::string summary() const;
};

// Imports the book sources of file `sources` into `folder` (place_channel_file
// for each source that can be a channel). Throws Error when the file cannot
// be read, is larger than a file of sources holds, or is not one.
SourcesImport import_sources_into(const std::filesystem::path& sources,
                                  const std::filesystem::path& folder);

}  // namespace bookspider
