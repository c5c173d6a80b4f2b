/*
 * Places channel files in a channels folder, one at a time or from a whole file of book sources,
 * and tallies the outcome. import_sources_into checks and reads the sources file, has
 * import_book_sources turn it into channels, and passes each one that has a text to
 * place_channel_file. The placing that comes back decides whether a source is listed as placed or
 * as refused, and summary() joins both lists for the reader.
 */
#include "bookspider/channel/channel_placing.h"

#include <system_error>
#include <vector>

#include "bookspider/channel/book_source_import.h"
#include "bookspider/error.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

// A name taken by a reader's file of other content is tried again with a
// number, this many times.
constexpr int most_names_tried = 100;

}  // namespace

PlacedChannel place_channel_file(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& channel_text) {
  std::filesystem::create_directories(folder);
  const std::string stem = channel_file_name(name);
  const std::string base = stem.substr(0, stem.size() - 5);  // without ".toml"
  for (int n = 1; n <= most_names_tried; ++n) {
    // From the second try on, the text carries the numbered name too: for "Foo", n = 2 puts "Foo
    // 2" into a file ending in "-2.toml". The comparison below uses that same text, so a repeated
    // import recognises the numbered file it wrote before.
    const std::string text =
        n == 1 ? channel_text : with_channel_name(channel_text, name + " " + std::to_string(n));
    const std::filesystem::path file =
        folder / utf8_path(n == 1 ? stem : base + "-" + std::to_string(n) + ".toml");
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
      write_file_replacing(file, text);
      return {ChannelPlacing::written, file};
    }
    // Comparing the sizes first spares reading a file that cannot match.
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) == text.size() && read_file(file) == text) {
      return {ChannelPlacing::unchanged, file};
    }
  }
  return {};
}

std::string SourcesImport::summary() const {
  std::string text = "导入 " + std::to_string(channels) + " 个书源，" + std::to_string(refused) +
                     " 个无法导入\n" + placed;
  if (refused > 0) text += "无法导入：\n" + reasons;
  return text;
}

SourcesImport import_sources_into(const std::filesystem::path& sources,
                                  const std::filesystem::path& folder) {
  const std::string name = path_text(sources);
  std::error_code error;
  const auto size = std::filesystem::file_size(sources, error);
  if (error) throw Error(name + " cannot be read: " + error.message());
  // Tested before read_file, so an oversized file is never loaded into memory.
  if (size > largest_sources_file) {
    throw Error(name + " is " + std::to_string(size) +
                " bytes, more than a file of book sources holds (32 MiB)");
  }
  const std::vector<ImportedSource> imported = import_book_sources(read_file(sources), name);
  std::filesystem::create_directories(folder);

  SourcesImport result;
  for (const ImportedSource& source : imported) {
    // An empty channel text marks a source that could not be turned into one; its reason is noted
    // and the loop goes on with the rest.
    if (source.channel.empty()) {
      ++result.refused;
      result.reasons += "  " + source.name + ": " + source.reason + "\n";
      continue;
    }
    const PlacedChannel placed = place_channel_file(folder, source.name, source.channel);
    switch (placed.how) {
      case ChannelPlacing::written:
        ++result.channels;
        result.placed += "  " + source.name + " → " + path_text(placed.file) + "\n";
        break;
      case ChannelPlacing::unchanged:
        ++result.channels;
        result.placed += "  " + source.name + " → " + path_text(placed.file) + " (已有，未改)\n";
        break;
      case ChannelPlacing::no_room:
        ++result.refused;
        result.reasons += "  " + source.name + ": " + std::to_string(most_names_tried) +
                          " files of its name in the folder already hold other channels\n";
        break;
    }
  }
  return result;
}

}  // namespace bookspider
