#include "bookspider/run/every_channel_search.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "bookspider/run/biquge.h"

namespace bookspider {
namespace {

using Clock = std::chrono::steady_clock;

ChannelAnswer search_one(const Channel& channel, std::size_t index, const std::string& title,
                         Limits limits, std::chrono::milliseconds deadline,
                         const std::function<bool()>& stopping) {
  const Clock::time_point give_up = Clock::now() + deadline;
  // The wait callback ends the request at the deadline; curl's own timeout,
  // a little later, is the backstop (it may fire a millisecond early, which
  // would make a silent site look like a failing one).
  limits.request_timeout = std::min(limits.request_timeout, deadline + std::chrono::seconds(1));
  ChannelAnswer answer{index, {}, {}, false};
  std::optional<BiQuGe> site;
  // A page that is not a page of hits says more by its status than by
  // what could not be read in it.
  const auto answered_status = [&] {
    const long status = site ? site->session.last_status() : 0;
    return status == 0 || status == 200 ? std::string()
                                        : "the site answered " + std::to_string(status);
  };
  try {
    site.emplace(channel, limits);
    const ScopedWaitCallback bounded(site->session,
                                     [&] { return !stopping() && Clock::now() < give_up; });
    // A site that asks the search to wait past the deadline fails at once.
    answer.hits = site->search_book(title, give_up);
    if (answer.hits.empty()) answer.failure = answered_status();
  } catch (const std::exception& error) {
    const std::string status = answered_status();
    answer.failure = status.empty() ? error.what() : status + ": " + error.what();
    answer.timed_out = Clock::now() >= give_up;
  }
  return answer;
}

}  // namespace

void search_every_channel(const std::vector<Channel>& channels, const std::string& title,
                          const Limits& limits, std::chrono::milliseconds deadline,
                          const std::function<bool(ChannelAnswer)>& answered,
                          const std::function<bool()>& waiting, std::size_t channels_at_once) {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ChannelAnswer> done;
  std::size_t next_channel = 0;
  std::size_t told = 0;
  bool stopping = false;
  const auto stopped = [&] {
    const std::lock_guard lock(mutex);
    return stopping;
  };

  const auto worker = [&] {
    while (true) {
      std::size_t index = 0;
      {
        const std::lock_guard lock(mutex);
        if (stopping || next_channel == channels.size()) return;
        index = next_channel++;
      }
      ChannelAnswer answer = search_one(channels[index], index, title, limits, deadline, stopped);
      const std::lock_guard lock(mutex);
      done.push_back(std::move(answer));
      changed.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  const std::size_t threads = std::min(channels.size(), std::max<std::size_t>(channels_at_once, 1));
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(worker);

  std::unique_lock lock(mutex);
  while (!stopping && told < channels.size()) {
    // Bounded: an answer notifies, and the wait looks again anyway.
    changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return !done.empty(); });
    bool go_on = true;
    while (go_on && !done.empty()) {
      ChannelAnswer answer = std::move(done.front());
      done.pop_front();
      lock.unlock();
      go_on = answered(std::move(answer));
      ++told;
      lock.lock();
    }
    if (go_on && waiting && told < channels.size()) {
      lock.unlock();
      go_on = waiting();
      lock.lock();
    }
    if (!go_on) stopping = true;
  }
  stopping = true;
  lock.unlock();
  workers.clear();  // joined: each ends its request within a wait callback's interval
}

}  // namespace bookspider
