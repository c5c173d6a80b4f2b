#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bookspider/channel/channel.h"
#include "bookspider/learn/channel_learning.h"
#include "bookspider/run/biquge.h"
#include "bookspider/net/limits.h"

namespace bookdownload {

// The picker's entry that searches every channel at once.
inline constexpr const char* every_channel_entry = "全部渠道";

// The channels the window's picker offers and the scraper of the chosen
// one, made when it is chosen. The choice is kept for the next window in
// the reader's folder (reader_folder()/bookdownload.ini).
class ChannelSites {
 public:
  // Finds the channels, the built-in one at `built_in_root` first; each
  // channel file that cannot be taken is named on `refusals`. Starts on the
  // channel chosen last time when one of its name is found, else on the
  // built-in one.
  ChannelSites(const std::string& built_in_root, bookspider::Limits limits,
               std::ostream& refusals);

  const std::vector<bookspider::Channel>& channels() const { return channels_; }
  // The single channel chosen (channels().size() + 1: the site learned, 自动识别),
  // or the one chosen last before 全部渠道.
  std::size_t chosen() const { return chosen_; }
  // Whether 全部渠道 is chosen: a search asks every channel at once.
  bool every_channel() const { return every_channel_; }
  const bookspider::Limits& limits() const { return limits_; }
  bookspider::BiQuGe& site() { return *site_; }

  // Makes channel `index`'s scraper the one in use and keeps the choice.
  // Throws bookspider::Error, the choice unchanged, when it cannot be made.
  void choose(std::size_t index);
  // Chooses 全部渠道 and keeps the choice.
  void choose_every_channel();

  // The channel whose root or mirror `book_url` is under, or nothing.
  std::optional<std::size_t> channel_of_address(const std::string& book_url) const;

  // The book at `book_url` read with no channel file: a scraper of its own
  // learns its pages (`wait` is its session's wait callback) and becomes the
  // one in use, chosen() then being channels().size() + 1 (自动识别, after 全部渠道). Returns
  // the book as a hit. Throws bookspider::Error saying what could not be
  // decided, the choice unchanged.
  bookspider::BookRecord learn(const std::string& book_url,
                               const bookspider::HttpSession::WaitCallback& wait);

  // A scraper of its own for the channel named `name` (a book's record
  // keeps its channel by name), the built-in one for an empty name: a book
  // downloaded before records were kept came from there. Safe to call from
  // several threads at once. A book read with no channel file (自动识别)
  // has its pages at `book_url` learned again. Throws bookspider::Error when
  // no channel has that name any more, its scraper cannot be made, or the
  // pages cannot be learned.
  std::unique_ptr<bookspider::BiQuGe> site_for_channel(const std::string& name,
                                                       const std::string& book_url = {}) const;

  // Finds the channel files again (after some were added), naming each one
  // that cannot be taken on `refusals`. The choice stays: the same channel
  // by name, 全部渠道, or the site learned; the built-in channel when the
  // chosen one's file is gone.
  void reload(std::ostream& refusals);

  // While the site learned is the one in use: a channel file of what was
  // learned (learned_channel_file) and its name, the site's host, with the
  // site's search learned too (asking it for the book's name; `wait` is the
  // session's wait callback meanwhile). Else nothing.
  struct LearnedChannel {
    std::string name, text;
    std::string no_search;  // why the file has no [search]; empty when it has one
  };
  std::optional<LearnedChannel> learned_channel(const bookspider::HttpSession::WaitCallback& wait);

 private:
  bookspider::Limits limits_;
  std::vector<bookspider::Channel> channels_;
  std::size_t chosen_ = 0;
  bool every_channel_ = false;
  std::unique_ptr<bookspider::BiQuGe> site_;
  // What learn() learned last, and of which address, for learned_channel_text().
  std::optional<bookspider::LearnedBook> learned_;
  std::string learned_url_;
};

}  // namespace bookdownload
