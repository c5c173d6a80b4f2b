#include <string>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"

namespace bookdownload {

int channels_command(CommandContext& context, const QStringList& /*arguments*/) {
  const bookspider::FoundChannels found = find_program_channels(context.built_in_root);
  // Tab-separated, as search's lines, so a script can cut the columns; the
  // built-in channel's file column is empty.
  for (const bookspider::Channel& channel : found.channels) {
    context.out << channel.name << '\t' << channel.root << '\t' << channel.file << '\n';
  }
  context.out << std::flush;
  for (const std::string& refused : found.refused) {
    context.errors << "bookdownload: refused: " << refused << '\n';
  }
  return exit_success;
}

}  // namespace bookdownload
