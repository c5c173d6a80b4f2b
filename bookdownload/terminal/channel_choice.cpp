/*
 * Picks the one channel a book or search is read with, from the --channel text, from a book's
 * address, or from the record in the book's folder. Lookups by name or address go through
 * find_program_channels() each time, so channel files are searched for again on each such call. A
 * choice that cannot be met leaves as BadArguments, which the command line turns into its
 * bad-arguments status.
 */
#include "bookdownload/terminal/channel_choice.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <sstream>
#include <string_view>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/terminal/bad_arguments.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// `problem`, then what the reader can choose among instead, and why the
// files left out were refused (one of them may be the channel meant).
std::string with_the_channels_there_are(const std::string& problem,
                                        const bookspider::FoundChannels& found) {
  std::ostringstream message;
  message << problem << "\nThe channels there are: ";
  for (std::size_t i = 0; i < found.channels.size(); ++i) {
    message << (i == 0 ? "" : ", ") << found.channels[i].name;
  }
  message << " (bookdownload channels lists them with their files)";
  for (const std::string& refused : found.refused) message << "\nRefused: " << refused;
  return message.str();
}

}  // namespace

bool names_a_channel_file(const std::string& choice) {
  constexpr std::string_view suffix = ".toml";
  if (choice.size() < suffix.size()) return false;
  // Only the last five characters count, and only those of choice are lowered: "Site.TOML" passes,
  // while "toml", with four, was turned away above.
  return std::equal(suffix.begin(), suffix.end(), choice.end() - suffix.size(),
                    [](char wanted, char got) {
                      // The cast is needed because std::tolower() is undefined for negative
                      // values, which the bytes of a UTF-8 path are where char is signed.
                      return wanted == std::tolower(static_cast<unsigned char>(got));
                    });
}

bookspider::Channel chosen_channel(const std::string& choice, const std::string& built_in_root) {
  // The ending decides before names are looked up, so a channel whose own name ends in .toml
  // cannot be chosen by that name.
  if (names_a_channel_file(choice)) {
    try {
      return bookspider::read_channel_file(bookspider::utf8_path(choice));
    } catch (const bookspider::ChannelFileError& error) {
      throw BadArguments(error.what());
    }
  }
  const bookspider::FoundChannels found = find_program_channels(built_in_root);
  if (const bookspider::Channel* channel = bookspider::channel_named(found.channels, choice)) {
    // Returned as a copy, since the pointer leads into found, which ends with this function.
    return *channel;
  }
  throw BadArguments(with_the_channels_there_are(
      "no channel is named " + choice + " (a channel file is given by its path, FILE.toml)",
      found));
}

bool is_book_address(const std::string& argument) {
  return argument.starts_with("http://") || argument.starts_with("https://");
}

bookspider::Channel channel_for_address(const std::string& book_url,
                                        const std::string& built_in_root) {
  const bookspider::FoundChannels found = find_program_channels(built_in_root);
  for (const bookspider::Channel& channel : found.channels) {
    // A plain prefix test, scheme included: an https address does not match an http root unless a
    // mirror lists it. The first channel that matches wins, so the order of found matters.
    if (book_url.starts_with(channel.root)) return channel;
    for (const std::string& mirror : channel.mirrors) {
      if (book_url.starts_with(mirror)) return channel;
    }
  }
  try {
    return bookspider::channel_to_learn(book_url);
  } catch (const bookspider::Error& error) {
    throw BadArguments(error.what());
  }
}

bookspider::Channel remembered_channel(const std::string& book_name,
                                       const std::string& built_in_root,
                                       const std::filesystem::path& books_folder,
                                       const std::string& book_url) {
  const auto info = bookspider::read_book_info(
      bookspider::BookPaths::for_book(book_name, books_folder).book_path);
  // No record, or one without a channel name, means the built-in channel, and the channel files
  // are not searched.
  if (!info || info->channel.empty()) return bookspider::built_in_channel(built_in_root);
  if (info->channel == bookspider::learned_channel_name) {
    // An address given now outranks the recorded one, so a book that has moved can be learned from
    // its new place.
    const std::string& address = book_url.empty() ? info->address : book_url;
    try {
      return bookspider::channel_to_learn(address);
    } catch (const bookspider::Error& error) {
      throw BadArguments(book_name + " was read with no channel: " + error.what());
    }
  }
  const bookspider::FoundChannels found = find_program_channels(built_in_root);
  if (const bookspider::Channel* channel = bookspider::channel_named(found.channels, info->channel)) {
    return *channel;
  }
  throw BadArguments(with_the_channels_there_are(
      book_name + " was downloaded from the channel " + info->channel +
          ", which is not found; give its file with --channel FILE.toml, or another channel "
          "with --channel NAME",
      found));
}

}  // namespace bookdownload
