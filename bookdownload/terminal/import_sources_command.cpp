/*
 * Turns a file of book sources into channel files in a folder and prints the import's summary; an
 * exception derived from std::exception becomes one error line and exit_error.
 */
#include <exception>
#include <filesystem>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/channel/channel_placing.h"
#include "bookspider/store/files.h"

namespace bookdownload {

int import_sources_command(CommandContext& context, const QStringList& arguments) {
  const std::filesystem::path sources = bookspider::utf8_path(arguments[0].toStdString());
  // A folder given with the command wins; otherwise the files go to "channels" under the reader's
  // folder.
  const std::filesystem::path folder =
      context.into ? *context.into : reader_folder() / "channels";
  bookspider::SourcesImport imported;
  try {
    imported = bookspider::import_sources_into(sources, folder);
  } catch (const std::exception& failure) {
    context.errors << "bookdownload import-sources: " << failure.what() << '\n';
    return exit_error;
  }
  context.out << imported.summary() << std::flush;
  return exit_success;
}

}  // namespace bookdownload
