// Runs one whole book download, as the window's download command does, and
// prints how long it took and the process's peak resident memory:
//   seconds 3.214
//   cpu_seconds 5.120      (user and system time of all its threads)
//   peak_kib 41236
//   chapters 20000
//   missing 0
//   book <path of the merged book>
//   observer_calls 171     (with --observer only)
//   longest_silence_ms 41  (with --observer: the longest wait between two calls)
//   after_list_seconds 0.8 (with --observer: from the list read to the end)
//   stop_seconds 0.2       (with --stop-at: from the stop asked to the end)
//   from_earlier 2000      (chapters taken from an earlier download)
// The exit status is 0 only when the book is complete.
//
// usage: bench_start [--observer] [--update] [--stop-after N] [--stop-at SECONDS]
//                    [--channel FILE] [--flush none|each] <scratch folder>
//                    <site root address> <book name> <chapter list address>
// --observer passes an observer that counts its calls, as the window passes
// one that shows progress, to measure what observing costs the run.
// --update runs update() instead of start(); --stop-after N stops the run once
// N chapters are written, as a reader closing the window would; --stop-at
// stops it SECONDS after the list is read, whatever the run is doing then.
// --channel reads the site as the channel file FILE describes it, at the
// root address given; the missing chapters are listed, each with its reason:
//   missing_chapter 57 页面含有拒绝语
// --flush none commits without flushing anything to the disk (as the program
// did before it flushed); --flush each flushes the chapter files one fsync a
// file instead of the program's one syncfs (Linux).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include <bookspider/channel/channel_file.h>
#include <bookspider/run/biquge.h>
#include <bookspider/store/file_flushing.h>

#include "peak_memory.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Commits as the program did before it flushed.
class NoFlushing : public bookspider::FileFlushing {
 public:
  void flush_file(const std::filesystem::path&) const override {}
  void flush_files_in(const std::filesystem::path&) const override {}
  void flush_folder(const std::filesystem::path&) const override {}
};

// The chapter files one fsync each, the alternative to one syncfs.
class EachFileFlushing : public bookspider::FileFlushing {
 public:
  void flush_files_in(const std::filesystem::path& folder) const override {
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      if (file.is_regular_file()) flush_file(file.path());
    }
    flush_folder(folder);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* const program = argv[0];
  bool observed = false, update = false;
  long stop_after = -1;
  std::string channel_file;
  double stop_at = -1;
  std::string_view flush = "";
  for (;;) {
    const std::string_view flag = argc > 1 ? argv[1] : "";
    if (flag == "--flush" && argc > 2) {
      flush = argv[2];
      --argc;
      ++argv;
    } else if (flag == "--observer") {
      observed = true;
    } else if (flag == "--update") {
      update = true;
    } else if (flag == "--stop-at" && argc > 2) {
      stop_at = std::stod(argv[2]);
      observed = true;
      --argc;
      ++argv;
    } else if (flag == "--channel" && argc > 2) {
      channel_file = std::filesystem::absolute(argv[2]).string();
      --argc;
      ++argv;
    } else if (flag == "--stop-after" && argc > 2) {
      stop_after = std::stol(argv[2]);
      --argc;
      ++argv;
    } else {
      break;
    }
    --argc;
    ++argv;
  }
  if (argc != 5) {
    std::cerr << "usage: " << program
              << " [--observer] <scratch folder> <site root address> <book name> <chapter list "
                 "address>\n";
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    std::filesystem::current_path(argv[1]);  // start() writes into the working directory
    std::optional<bookspider::BiQuGe> made;
    if (channel_file.empty()) {
      made.emplace(argv[2]);
    } else {
      bookspider::Channel channel = bookspider::read_channel_file(channel_file);
      channel.root = argv[2];
      made.emplace(channel);
    }
    bookspider::BiQuGe& site = *made;
    if (flush == "none") site.file_flushing = std::make_shared<NoFlushing>();
    if (flush == "each") site.file_flushing = std::make_shared<EachFileFlushing>();

    using Clock = std::chrono::steady_clock;
    long observer_calls = 0;
    Clock::duration longest_silence{};
    Clock::time_point last_call{}, list_read{}, stop_asked{};
    // Where the longest silence was: what the calls before and after it said.
    std::string silence_between, last_said = "start";
    const auto said = [](const bookspider::DownloadProgress& progress) {
      static constexpr const char* phases[] = {"list", "pass", "pause", "merge"};
      return std::string(phases[static_cast<int>(progress.phase)]) + ":" +
             std::to_string(progress.written);
    };
    bookspider::ProgressObserver observer;
    if (observed || stop_after >= 0) {
      observer = [&](const bookspider::DownloadProgress& progress) {
        const auto now = Clock::now();
        if (observer_calls++ > 0 && now - last_call > longest_silence) {
          longest_silence = now - last_call;
          silence_between = last_said + " .. " + said(progress);
        }
        last_call = now;
        last_said = said(progress);
        if (progress.phase != bookspider::DownloadPhase::chapter_list && list_read == Clock::time_point{}) {
          list_read = now;
        }
        const bool enough = (stop_after >= 0 && progress.written >= static_cast<std::size_t>(stop_after)) ||
                            (stop_at >= 0 && list_read != Clock::time_point{} &&
                             now - list_read >= std::chrono::duration<double>(stop_at));
        if (enough && stop_asked == Clock::time_point{}) stop_asked = now;
        return enough ? bookspider::RunControl::stop : bookspider::RunControl::go_on;
      };
    }

    const double cpu_before = cpu_seconds();
    const auto begin = Clock::now();
    const bookspider::DownloadReport report =
        update ? site.update(argv[3], argv[4], observer) : site.start(argv[3], argv[4], observer);
    const auto end = Clock::now();
    const std::chrono::duration<double> elapsed = end - begin;
    if (observer_calls > 0 && end - last_call > longest_silence) {
      longest_silence = end - last_call;
      silence_between = last_said + " .. end";
    }

    std::cout << "seconds " << elapsed.count() << '\n'
              << "cpu_seconds " << cpu_seconds() - cpu_before << '\n'
              << "peak_kib " << peak_resident_kib() << '\n'
              << "chapters " << report.chapter_count << '\n'
              << "missing " << report.missing.size() << '\n'
              << "from_earlier " << report.from_earlier << '\n'
              << "book " << std::filesystem::absolute(report.book_file).string() << '\n';
    if (!channel_file.empty()) {
      for (const bookspider::FailedChapter& chapter : report.missing) {
        std::cout << "missing_chapter " << chapter.file_name << ' ' << chapter.reason << '\n';
      }
    }
    if (observed) {
      const auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
      std::cout << "observer_calls " << observer_calls << '\n'
                << "longest_silence_ms " << 1000 * seconds(longest_silence) << '\n'
                << "longest_silence_between " << silence_between << '\n'
                << "after_list_seconds " << seconds(end - list_read) << '\n';
      if (stop_asked != Clock::time_point{}) std::cout << "stop_seconds " << seconds(end - stop_asked) << '\n';
    }
    return report.complete() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << program << ": " << error.what() << '\n';
    return 1;
  }
}
