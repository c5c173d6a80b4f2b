#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "bookspider/channel/channel.h"
#include "bookspider/records.h"
#include "bookspider/net/limits.h"

namespace bookspider {

// One channel's answer to a search of every channel.
struct ChannelAnswer {
  std::size_t channel = 0;       // its index in the channels searched
  std::vector<BookRecord> hits;  // in the site's order
  std::string failure;           // why it has no hits to show; empty when it answered
  bool timed_out = false;        // it had not answered within the deadline
};

// Searches every channel for `title` at once, each with a session of its
// own on a thread of its own (at most `channels_at_once` at a time), and
// each given up `deadline` after it started, whatever its site does: one
// whose site asks it to wait past the deadline fails without waiting.
// `answered` hears each channel's answer on the calling thread in the order
// they come; `waiting`, when given, is called there at least every 100 ms
// in between. Either returning false stops the search: the searches under
// way are abandoned and waited for, which takes at most about 100 ms.
void search_every_channel(const std::vector<Channel>& channels, const std::string& title,
                          const Limits& limits, std::chrono::milliseconds deadline,
                          const std::function<bool(ChannelAnswer)>& answered,
                          const std::function<bool()>& waiting = {},
                          std::size_t channels_at_once = 32);

}  // namespace bookspider
