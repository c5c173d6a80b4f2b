/*
 * Keeps the list of book channels and the scraper of the one in use, and moves that choice when
 * the reader picks a channel, learns a site or has the channel files read again. In choose() and
 * learn() the new scraper is finished before site_ and chosen_ are replaced, so a failure leaves
 * the old pair working. Indexes run through channels_, then 全部渠道, then the learned site: with 3
 * channels these are 0 to 2, 3 and 4. every_channel_ is a flag beside the single choice, which
 * stays underneath it. site_for_channel() leaves all this state alone and hands the caller a
 * separate scraper.
 */
#include "bookdownload/window/channel_sites.h"

#include <QSettings>
#include <QString>
#include <exception>
#include <string>
#include <utility>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/platform/reader_settings.h"
#include "bookspider/error.h"
#include "bookspider/learn/learned_channel_file.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/net/addresses.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

constexpr char channel_key[] = "window/channel";

}  // namespace

ChannelSites::ChannelSites(const std::string& built_in_root, bookspider::Limits limits,
                           std::ostream& refusals)
    : limits_(limits) {
  bookspider::FoundChannels found = find_program_channels(built_in_root);
  for (const std::string& refused : found.refused) refusals << "refused: " << refused << '\n';
  channels_ = std::move(found.channels);

  const std::string remembered = reader_settings().value(QString::fromLatin1(channel_key)).toString().toStdString();
  every_channel_ = remembered == every_channel_entry;
  // Starts at 1 because the built-in channel at 0 is the fallback below; a remembered name that
  // matches nothing ends there too, with chosen_ still 0.
  for (std::size_t index = 1; index < channels_.size(); ++index) {
    if (channels_[index].name != remembered) continue;
    try {
      site_ = std::make_unique<bookspider::BiQuGe>(channels_[index], limits_);
      chosen_ = index;
    } catch (const std::exception& error) {
      // The window opens on the built-in channel rather than not at all.
      bookspider::report_error(refusals, error);
    }
    break;
  }
  if (!site_) site_ = std::make_unique<bookspider::BiQuGe>(channels_.front(), limits_);
}

void ChannelSites::reload(std::ostream& refusals) {
  // Both are read before channels_ is replaced, since an old index means nothing in the new list:
  // a channel is found again by name, a learned site by its place after the list.
  const bool learned = chosen_ == channels_.size() + 1;
  const std::string chosen_name = learned ? std::string() : channels_[chosen_].name;
  bookspider::FoundChannels found = find_program_channels(channels_.front().root);
  for (const std::string& refused : found.refused) refusals << "refused: " << refused << '\n';
  channels_ = std::move(found.channels);
  if (learned) {
    // The learned site's index moves with the length of the list: going from 3 channels to 5 takes
    // it from 4 to 6. Its scraper stays.
    chosen_ = channels_.size() + 1;
    return;
  }
  for (std::size_t index = 0; index < channels_.size(); ++index) {
    if (channels_[index].name == chosen_name) {
      chosen_ = index;
      return;
    }
  }
  site_ = std::make_unique<bookspider::BiQuGe>(channels_.front(), limits_);
  chosen_ = 0;
}

std::optional<ChannelSites::LearnedChannel> ChannelSites::learned_channel(
    const bookspider::HttpSession::WaitCallback& wait) {
  // learned_ keeps its value after a later choose(), so the index has to confirm that site_ is
  // still the learned site's scraper.
  if (chosen_ != channels_.size() + 1 || !learned_) return std::nullopt;
  bookspider::LearnedSearch search;
  {
    const bookspider::ScopedWaitCallback waiting(site_->session, wait);
    search = bookspider::learn_site_search(*site_, *learned_, learned_url_, learned_->book_name);
  }
  return LearnedChannel{
      bookspider::address_host(learned_url_),
      bookspider::learned_channel_file(*learned_, learned_url_, &search, learned_->book_name),
      search.found() ? std::string() : search.undecided};
}

void ChannelSites::choose(std::size_t index) {
  if (index >= channels_.size()) throw bookspider::Error("no channel " + std::to_string(index));
  // Picking the channel already in use keeps its scraper, but the lines below still run: that is
  // how the reader gets back from 全部渠道 to the same channel.
  if (index != chosen_) {
    // Made before the old one goes: a channel that cannot be made changes nothing.
    auto site = std::make_unique<bookspider::BiQuGe>(channels_[index], limits_);
    site_ = std::move(site);
    chosen_ = index;
  }
  every_channel_ = false;
  reader_settings().setValue(QString::fromLatin1(channel_key), QString::fromStdString(channels_[index].name));
}

void ChannelSites::choose_every_channel() {
  every_channel_ = true;
  reader_settings().setValue(QString::fromLatin1(channel_key), QString::fromUtf8(every_channel_entry));
}

std::optional<std::size_t> ChannelSites::channel_of_address(const std::string& book_url) const {
  for (std::size_t index = 0; index < channels_.size(); ++index) {
    // A plain prefix comparison, so scheme and host must be spelled as the channel has them; the
    // first match in list order wins.
    if (book_url.starts_with(channels_[index].root)) return index;
    for (const std::string& mirror : channels_[index].mirrors) {
      if (book_url.starts_with(mirror)) return index;
    }
  }
  return std::nullopt;
}

bookspider::BookRecord ChannelSites::learn(const std::string& book_url,
                                           const bookspider::HttpSession::WaitCallback& wait) {
  auto site = std::make_unique<bookspider::BiQuGe>(bookspider::channel_to_learn(book_url), limits_);
  bookspider::LearnedBook learned;
  {
    const bookspider::ScopedWaitCallback waiting(site->session, wait);
    learned = bookspider::learn_book(*site, book_url);
  }
  if (!learned.learned()) throw bookspider::Error(bookspider::undecided_message(learned, book_url));
  bookspider::read_as_learned(*site, learned);
  // From here the learned site is the one in use. Unlike choose(), nothing is written to the
  // settings, so the next window starts from the choice stored before.
  site_ = std::move(site);
  chosen_ = channels_.size() + 1;  // the picker's 自动识别, after 全部渠道
  every_channel_ = false;
  learned_ = learned;
  learned_url_ = book_url;
  return {learned.book_name, "", learned.author, "", book_url};
}

std::unique_ptr<bookspider::BiQuGe> ChannelSites::site_for_channel(const std::string& name,
                                                                   const std::string& book_url) const {
  if (name.empty()) return std::make_unique<bookspider::BiQuGe>(channels_.front(), limits_);
  // Tested before the list is searched: this name stands for no entry there, and the page rules
  // are worked out afresh from book_url.
  if (name == bookspider::learned_channel_name) {
    auto site = std::make_unique<bookspider::BiQuGe>(bookspider::channel_to_learn(book_url), limits_);
    const bookspider::LearnedBook learned = bookspider::learn_book(*site, book_url);
    if (!learned.learned()) throw bookspider::Error(bookspider::undecided_message(learned, book_url));
    bookspider::read_as_learned(*site, learned);
    return site;
  }
  for (const bookspider::Channel& found : channels_) {
    if (found.name == name) return std::make_unique<bookspider::BiQuGe>(found, limits_);
  }
  throw bookspider::Error("渠道“" + name + "”已不在渠道列表里：它的渠道文件被移走或改了名");
}

}  // namespace bookdownload
