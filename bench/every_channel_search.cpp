// A search of every channel at once over loopback search sites: nine that
// answer after 0.1 to 1.7 s and one that never does. Prints when each
// channel's answer came, how long after the slowest answering channel the
// last of their hits was in hand, and when the silent one was named.
//   bench_every_channel_search [DEADLINE_MS]      default 5000
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bookspider/channel/channel_file.h"
#include "bookspider/run/channel_hits.h"
#include "bookspider/run/every_channel_search.h"
#include "search_site.h"

int main(int argc, char** argv) {
  using namespace std::chrono;
  const milliseconds deadline(argc > 1 ? std::atoi(argv[1]) : 5000);
  // Declared outside the loop so that the sites are still there while the search below asks them.
  std::vector<std::unique_ptr<testsite::SearchSite>> sites;
  std::vector<bookspider::Channel> channels;
  for (int i = 0; i < 10; ++i) {
    const bool silent = i == 4;
    // Every site lists the same first book and a second one ending in its own number, so the table
    // gets hits to group as well as hits to keep apart. Sites after the silent one count one less,
    // which keeps the answering delays 200 ms apart: 700 for i = 3, 900 for i = 5, 1700 for i = 9.
    sites.push_back(std::make_unique<testsite::SearchSite>(
        std::vector<testsite::ListedBook>{{"青云志", "萧鼎"}, {"青云路" + std::to_string(i), "某人"}},
        milliseconds(100 + 200 * (i < 4 ? i : i - 1)), silent));
    sites.back()->start();
    const std::string name = "渠道" + std::to_string(i) + (silent ? "（不回答）" : "");
    channels.push_back(bookspider::read_channel(sites.back()->channel_file(name), name));
  }
  const auto start = steady_clock::now();
  const auto since = [&] { return duration<double>(steady_clock::now() - start).count(); };
  std::vector<bookspider::ChannelHit> table;
  double slowest_answer = 0, last_hit_shown = 0, silent_named = 0;
  bookspider::search_every_channel(channels, "青云", bookspider::Limits{}, deadline,
                                   [&](bookspider::ChannelAnswer answer) {
                                     const double at = since();
                                     const std::string& name = channels[answer.channel].name;
                                     if (answer.timed_out) {
                                       // A deadline under 1.7 s can bring slower sites here too;
                                       // the last one to time out is kept.
                                       silent_named = at;
                                     } else {
                                       // Each answer overwrites this, so it ends as the time of
                                       // the last channel that did not time out.
                                       slowest_answer = at;
                                     }
                                     for (auto& hit : answer.hits) {
                                       // Looked up anew for each hit, because the insertion before
                                       // it may have shifted the places.
                                       const auto place = bookspider::place_of_hit(table, hit);
                                       table.insert(table.begin() + static_cast<long>(place),
                                                    {name, hit});
                                       // Read after the insertion, so the time spent placing the
                                       // hits is counted.
                                       last_hit_shown = since();
                                     }
                                     std::printf("%6.3f s  %-16s %zu hits%s\n", at, name.c_str(),
                                                 answer.hits.size(),
                                                 answer.timed_out ? "  (given up)" : "");
                                     return true;
                                   });
  std::size_t together = 0;
  // Counts only the unbroken run at the top: a copy below some other book is left out. The size
  // test comes first, so an empty table gives 0 without reading table[0].
  while (together < table.size() && bookspider::same_book(table[together].book, table[0].book)) {
    ++together;
  }
  std::printf("hits in the table: %zu; the first book's %zu hits stand together at its top\n",
              table.size(), together);
  std::printf("slowest answering channel: %.3f s; its hits in the table %.3f s after it\n",
              slowest_answer, last_hit_shown - slowest_answer);
  std::printf("silent channel named at %.3f s (deadline %.3f s)\n", silent_named,
              duration<double>(deadline).count());
  return 0;
}
