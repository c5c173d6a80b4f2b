/*
 * Searches for a title and prints the hits as tab-separated lines, on one site or on every channel
 * at once. search_command checks the title and picks the path: search_every_channel merges the
 * channels' answers into one table and prints it at the end, while search_site hands its hits back
 * for printing. Hits go to standard output and messages to the error stream. Finding no book is
 * still a success; a search that got no proper answer is an error.
 */
#include <chrono>
#include <string>
#include <vector>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/progress_text.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/terminal/hit_lines.h"
#include "bookspider/run/channel_hits.h"
#include "bookspider/run/every_channel_search.h"
#include "bookspider/pages/printable_text.h"

namespace bookdownload {
namespace {

// --channel all: every channel at once, each hit's channel last on its line,
// a book's hits from several channels together. A channel that fails or
// does not answer in time is named and leaves the others' hits as they are.
int search_every_channel(CommandContext& context, const std::string& title) {
  const bookspider::FoundChannels found = find_program_channels(context.built_in_root);
  for (const std::string& refused : found.refused) {
    context.errors << "bookdownload: left out: " << refused << '\n';
  }
  const bookspider::Limits& limits = context.site.limits;
  std::vector<bookspider::ChannelHit> table;
  std::size_t answered = 0;
  bookspider::search_every_channel(
      found.channels, title, limits, limits.channel_search_deadline,
      [&](bookspider::ChannelAnswer answer) {
        // The channel's name comes from a file a stranger may have written,
        // the failure from a site's answer.
        const std::string name = bookspider::printable_text(found.channels[answer.channel].name);
        // A timeout is tested first, so such a channel is reported once, as late, even if it also
        // carries a failure text.
        if (answer.timed_out) {
          context.errors << "bookdownload: the channel " << name << " did not answer within "
                         << std::chrono::duration_cast<std::chrono::seconds>(
                                limits.channel_search_deadline)
                                .count()
                         << " s\n";
        } else if (!answer.failure.empty()) {
          context.errors << "bookdownload: the search on the channel " << name
                         << " failed: " << bookspider::printable_text(answer.failure) << '\n';
        } else {
          // Counts a channel that answered without hits too: answered stays 0 just when every
          // channel failed or timed out.
          ++answered;
        }
        for (bookspider::BookRecord& hit : answer.hits) {
          // The place is worked out before the hit is moved from. Inserting there keeps the table
          // in order as answers arrive, so no sort is needed afterwards.
          const auto place = static_cast<std::ptrdiff_t>(bookspider::place_of_hit(table, hit));
          table.insert(table.begin() + place, {name, std::move(hit)});
        }
        return true;
      });
  for (const bookspider::ChannelHit& hit : table) {
    // hit_line gives five columns and the channel becomes the sixth; column_line keeps a tab in
    // its name from adding a seventh.
    context.out << hit_line(hit.book) << '\t' << column_line({hit.channel}) << '\n';
  }
  context.out << std::flush;
  // With no channels at all this is skipped, and the run ends with "no book found" and
  // exit_success.
  if (answered == 0 && !found.channels.empty()) {
    context.errors << "bookdownload: no channel answered the search for " << title
                   << "; check the network, or try again later\n";
    return exit_error;
  }
  if (table.empty()) context.errors << "no book found for " << title << '\n';
  return exit_success;
}

}  // namespace

std::optional<std::vector<bookspider::BookRecord>> search_site(CommandContext& context,
                                                               const std::string& title) {
  // A site that makes the search wait is said once a wait, on standard
  // error: standard output holds only hits.
  bookspider::HttpSession& session = context.site.session;
  // Whether the present wait has been announced. With 8000 ms left the text is printed and told is
  // set; at 7000 ms nothing is printed; at 0 told is cleared, so a later wait is announced again.
  bool told = false;
  const bookspider::ScopedWaitCallback waiting(session, [&] {
    const std::chrono::milliseconds left = session.site_wait_left();
    if (left > std::chrono::milliseconds::zero() && !told) {
      context.errors << search_wait_text(left).toStdString() << std::endl;
    }
    told = left > std::chrono::milliseconds::zero();
    return true;
  });
  auto hits = context.site.search_book(title);
  const long status = context.site.session.last_status();
  // An empty list is a true "no such book" just when the last answer was 200; with another status
  // it counts as a failure, and nullopt keeps the two apart for the caller.
  if (hits.empty() && status != 200) {
    context.errors << "bookdownload: the search for " << title << " failed: the site answered "
                   << status << " (" << bookspider::printable_text(context.site.session.last_url())
                   << "); try again later, or check --site or --channel\n";
    return std::nullopt;
  }
  return hits;
}

int search_command(CommandContext& context, const QStringList& arguments) {
  const std::string title = arguments.front().toStdString();
  if (title.empty()) {
    context.errors << "bookdownload search: TITLE is empty; give (part of) a book's name or its author\n";
    return exit_bad_arguments;
  }
  if (context.every_channel) return search_every_channel(context, title);
  const auto hits = search_site(context, title);
  // search_site has already printed the reason.
  if (!hits) return exit_error;
  for (const auto& hit : *hits) context.out << hit_line(hit) << '\n';
  context.out << std::flush;
  if (hits->empty()) context.errors << "no book found for " << title << '\n';
  return exit_success;
}

}  // namespace bookdownload
