/*
 * Joins the learning functions, which know only how to call a fetch function, to the session of a
 * BiQuGe. A book is learned through that session first; its result then feeds the search learning,
 * the switch of the site to the learned channel, or the message telling why it stayed undecided.
 * Naming a book from its page needs no learning before it.
 */
#include "bookspider/learn/site_learning.h"

#include "bookspider/error.h"
#include "bookspider/learn/list_learning.h"
#include "bookspider/learn/page_nodes.h"
#include "bookspider/net/addresses.h"

namespace bookspider {
namespace {

// The returned function holds `site` by reference, so it must not outlive it. Status, content type
// and address are read after the request because they describe the session's latest one.
FormFetch fetch_form_through(BiQuGe& site) {
  return [&site](const std::string& address, const std::optional<std::string>& form) {
    FetchedPage page;
    page.body = form ? site.session.post_form(address, *form) : site.session.get(address);
    page.status = site.session.last_status();
    page.content_type = site.session.last_content_type();
    page.address = site.session.last_url().empty() ? address : site.session.last_url();
    return page;
  };
}

PageFetch fetch_through(BiQuGe& site) {
  return [fetch = fetch_form_through(site)](const std::string& address) {
    return fetch(address, std::nullopt);
  };
}

}  // namespace

Channel channel_to_learn(const std::string& book_url) {
  const bool secure = book_url.starts_with("https://");
  const std::string host = address_host(book_url);
  if ((!secure && !book_url.starts_with("http://")) || host.empty()) {
    throw Error(book_url + " is no http:// or https:// address of a book");
  }
  Channel channel;
  channel.name = std::string(learned_channel_name);
  channel.root = (secure ? "https://" : "http://") + host + "/";
  return channel;
}

LearnedBook learn_book(BiQuGe& site, const std::string& book_url) {
  return learn_channel(book_url, fetch_through(site));
}

LearnedSearch learn_site_search(BiQuGe& site, const LearnedBook& book, const std::string& book_url,
                                const std::string& title) {
  return learn_search(book, book_url, title, fetch_form_through(site));
}

void read_as_learned(BiQuGe& site, const LearnedBook& book) {
  // Thrown before `site` is touched, so a failed call leaves its pages and base address as they
  // were.
  if (!book.learned()) throw Error(book.undecided.front());
  site.pages = std::make_shared<const ChannelPages>(book.channel);
  site.base_url = book.channel.root;
}

BookNaming name_book_at(BiQuGe& site, const std::string& book_url) {
  const FetchedPage page = fetch_through(site)(book_url);
  // Without this check an error page would be searched for a book's name.
  if (page.status != 200) {
    throw Error(book_url + ": the site answered " + std::to_string(page.status) + ", not the book's page");
  }
  const PageNodes nodes(page.body, page.content_type, page.address);
  LearnedList list;
  name_the_book(nodes, list);
  return {list.book_name, list.author};
}

std::string undecided_message(const LearnedBook& book, const std::string& book_url) {
  std::string message = "the book's pages could not be read without a channel:\n";
  for (const std::string& reason : book.undecided) message += "  " + reason + "\n";
  message += "Nothing was written. See what was found with\n  bookdownload learn-channel " +
             book_url +
             "\nand mend and save its channel file, then download with --channel FILE.toml";
  return message;
}

}  // namespace bookspider
