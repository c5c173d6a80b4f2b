/*
 * Checks a shelf with one thread per site being read, while the calling thread starts the threads
 * and reports the results. Workers put finished checks into a queue, and the caller takes them out
 * and passes them on. The queue, the count of running workers and the stop flag are shared under
 * one mutex, and a condition variable wakes the caller.
 */
#include "bookspider/run/shelf_check.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "bookspider/error.h"

namespace bookspider {
namespace {

// The books of one site, in shelf order.
using SiteBooks = std::vector<std::size_t>;

// The map puts the sites in order of channel name; within a site the indexes keep shelf order.
std::vector<SiteBooks> books_by_site(const std::vector<ShelfBook>& shelf) {
  std::map<std::string, SiteBooks> sites;
  for (std::size_t i = 0; i < shelf.size(); ++i) {
    // A book without record was downloaded from the built-in site.
    sites[shelf[i].info.channel].push_back(i);
  }
  std::vector<SiteBooks> grouped;
  for (auto& [channel, books] : sites) grouped.push_back(std::move(books));
  return grouped;
}

// A failure becomes the book's error text, so one bad book does not end its site's thread. The
// address stays filled in when only the later steps fail.
BookCheck check_book(const std::vector<ShelfBook>& shelf, std::size_t index,
                     const SiteForBook& site_for) {
  BookCheck check{index, {}, {}, {}};
  try {
    const std::unique_ptr<BiQuGe> site = site_for(shelf[index]);
    check.address = book_address(*site, shelf[index]);
    const std::vector<ChapterLink> list = site->get_chapter_list(check.address);
    if (list.empty()) throw Error(check.address + " lists no chapters");
    check.new_chapters = new_chapter_count(shelf[index], list);
  } catch (const std::exception& error) {
    check.error = error.what();
  }
  return check;
}

}  // namespace

std::string book_address(BiQuGe& site, const ShelfBook& book) {
  if (!book.info.address.empty()) return book.info.address;
  std::vector<std::string> found;
  for (const BookRecord& hit : site.search_book(book.info.name)) {
    if (hit.book_name == book.info.name) found.push_back(hit.book_url);
  }
  // Hits with other names were dropped above, so two books of the same name are refused rather
  // than one being guessed.
  if (found.size() != 1) {
    throw Error("a search for " + book.info.name + " finds " +
                (found.empty() ? std::string("no book") : std::string("more than one book")) +
                " of that name; update it once by its name and address");
  }
  return found.front();
}

bool check_shelf(const std::vector<ShelfBook>& shelf, const SiteForBook& site_for,
                 const std::function<bool(const BookCheck&)>& checked,
                 std::size_t sites_at_once) {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<SiteBooks> waiting;
  for (SiteBooks& books : books_by_site(shelf)) waiting.push_back(std::move(books));
  std::deque<BookCheck> done;
  bool stopping = false;
  std::size_t running = 0;

  const auto read_site = [&](SiteBooks books) {
    for (const std::size_t index : books) {
      {
        const std::lock_guard lock(mutex);
        if (stopping) break;
      }
      BookCheck check = check_book(shelf, index, site_for);
      const std::lock_guard lock(mutex);
      done.push_back(std::move(check));
      changed.notify_all();
    }
    // Reached after a stop as well: the caller's loop cannot end until every started worker has
    // counted itself out.
    const std::lock_guard lock(mutex);
    --running;
    changed.notify_all();
  };

  // Declared after the state the threads use and before the lock: if `checked` throws, the lock
  // goes first, then the threads are joined while that state still exists.
  std::vector<std::jthread> workers;
  std::size_t told = 0;
  bool stopped = false;
  std::unique_lock lock(mutex);
  while (true) {
    // Counted before the thread exists, so the limit holds at once. With a limit of 2 and three
    // sites, the third waits until running is back to 1; a limit of 0 acts as 1.
    while (!stopping && !waiting.empty() && running < std::max<std::size_t>(sites_at_once, 1)) {
      ++running;
      workers.emplace_back(read_site, std::move(waiting.front()));
      waiting.pop_front();
    }
    if (done.empty() && running == 0) break;
    // Bounded: a worker that ends notifies, and the wait looks again anyway.
    changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return !done.empty() || running == 0; });
    while (!done.empty()) {
      const BookCheck check = std::move(done.front());
      done.pop_front();
      if (stopped) continue;  // the reader no longer waits for it
      // Workers can go on storing results while the callback runs, however long it takes.
      lock.unlock();
      const bool go_on = checked(check);
      ++told;
      lock.lock();
      if (!go_on) stopping = stopped = true;
    }
  }
  lock.unlock();
  workers.clear();  // joined
  // An empty shelf gives true; a stop at the very last book still gives false.
  return !stopped && told == shelf.size();
}

}  // namespace bookspider
