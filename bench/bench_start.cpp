// Runs one whole book download, as the window's download command does, and
// prints how long it took and the process's peak resident memory:
//   seconds 3.214
//   cpu_seconds 5.120      (user and system time of all its threads)
//   peak_kib 41236
//   chapters 20000
//   missing 0
//   book <path of the merged book>
//   observer_calls 171     (with --observer only)
// The exit status is 0 only when the book is complete.
//
// usage: bench_start [--observer] <scratch folder> <site root address> <book name>
//                    <chapter list address>
// --observer passes an observer that counts its calls, as the window passes
// one that shows progress, to measure what observing costs the run.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <bookspider/biquge.h>

namespace {

// VmHWM of /proc/self/status: the most resident memory the process has had.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const char* const program = argv[0];
  const bool observed = argc > 1 && std::string_view(argv[1]) == "--observer";
  if (observed) {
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
    bookspider::BiQuGe site(argv[2]);

    long observer_calls = 0;
    bookspider::ProgressObserver observer;
    if (observed) {
      observer = [&observer_calls](const bookspider::DownloadProgress&) {
        ++observer_calls;
        return bookspider::RunControl::go_on;
      };
    }

    const double cpu_before = cpu_seconds();
    const auto begin = std::chrono::steady_clock::now();
    const bookspider::DownloadReport report = site.start(argv[3], argv[4], observer);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;

    std::cout << "seconds " << elapsed.count() << '\n'
              << "cpu_seconds " << cpu_seconds() - cpu_before << '\n'
              << "peak_kib " << peak_resident_kib() << '\n'
              << "chapters " << report.chapter_count << '\n'
              << "missing " << report.missing.size() << '\n'
              << "book " << std::filesystem::absolute(report.book_file).string() << '\n';
    if (observed) std::cout << "observer_calls " << observer_calls << '\n';
    return report.complete() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << program << ": " << error.what() << '\n';
    return 1;
  }
}
