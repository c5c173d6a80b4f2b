#include <filesystem>
#include <string>
#include <system_error>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/channel/book_source_import.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// A name taken by a reader's file of other content is tried again with a
// number, this many times.
constexpr int most_names_tried = 100;

enum class Placed { written, unchanged, no_room };

// Writes the channel into `folder` under its name, never over a file of
// other content: that one's name is left to it, and the channel takes the
// next free "name-2.toml" (and its name "name 2"). A file of the same
// content is the same channel, imported before: nothing is written.
Placed place(const std::filesystem::path& folder, const bookspider::ImportedSource& source,
             std::filesystem::path& file) {
  const std::string stem = bookspider::channel_file_name(source.name);
  const std::string base = stem.substr(0, stem.size() - 5);  // without ".toml"
  for (int n = 1; n <= most_names_tried; ++n) {
    const std::string text = n == 1 ? source.channel
                                    : bookspider::with_channel_name(
                                          source.channel, source.name + " " + std::to_string(n));
    file = folder / bookspider::utf8_path(n == 1 ? stem : base + "-" + std::to_string(n) + ".toml");
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
      bookspider::write_file_replacing(file, text);
      return Placed::written;
    }
    if (std::filesystem::is_regular_file(file, error) &&
        std::filesystem::file_size(file, error) == text.size() && bookspider::read_file(file) == text) {
      return Placed::unchanged;
    }
  }
  return Placed::no_room;
}

}  // namespace

int import_sources_command(CommandContext& context, const QStringList& arguments) {
  const std::filesystem::path sources = bookspider::utf8_path(arguments[0].toStdString());
  const std::filesystem::path folder =
      context.into ? *context.into : reader_folder() / "channels";
  const std::string name = bookspider::path_text(sources);
  std::error_code error;
  const auto size = std::filesystem::file_size(sources, error);
  if (error) {
    context.errors << "bookdownload import-sources: " << name << " cannot be read: "
                   << error.message() << '\n';
    return exit_error;
  }
  if (size > bookspider::largest_sources_file) {
    context.errors << "bookdownload import-sources: " << name << " is " << size
                   << " bytes, more than a file of book sources holds (32 MiB)\n";
    return exit_error;
  }
  std::vector<bookspider::ImportedSource> imported;
  try {
    imported = bookspider::import_book_sources(bookspider::read_file(sources), name);
  } catch (const std::exception& failure) {
    context.errors << "bookdownload import-sources: " << failure.what() << '\n';
    return exit_error;
  }
  std::filesystem::create_directories(folder);

  std::size_t channels = 0, refused = 0;
  std::string placed, reasons;
  for (const bookspider::ImportedSource& source : imported) {
    if (source.channel.empty()) {
      ++refused;
      reasons += "  " + source.name + ": " + source.reason + "\n";
      continue;
    }
    std::filesystem::path file;
    switch (place(folder, source, file)) {
      case Placed::written:
        ++channels;
        placed += "  " + source.name + " → " + bookspider::path_text(file) + "\n";
        break;
      case Placed::unchanged:
        ++channels;
        placed += "  " + source.name + " → " + bookspider::path_text(file) + " (已有，未改)\n";
        break;
      case Placed::no_room:
        ++refused;
        reasons += "  " + source.name + ": " + std::to_string(most_names_tried) +
                   " files of its name in the folder already hold other channels\n";
        break;
    }
  }
  context.out << "导入 " << channels << " 个书源，" << refused << " 个无法导入\n" << placed;
  if (refused > 0) context.out << "无法导入：\n" << reasons;
  context.out << std::flush;
  return exit_success;
}

}  // namespace bookdownload
