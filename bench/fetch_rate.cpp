// Tells a platform's cost per connection from the library's own: fetches the
// chapters of a benchmark site (bench_make_site) either through a bare libcurl
// multi loop, one fresh connection per chapter ("Connection: close"), at most
// P at a time, or through the library's whole start(); prints
//   seconds 2.5
//   chapters 1200
//   chapters_per_second 480
// Run natively and under Wine against the same native server (bench/wine-rate.sh).
//
// usage: fetch_rate curl <site root> <chapters> <parallel>
//        fetch_rate start <site root> <scratch folder>

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <bookspider/run/biquge.h>

namespace {

struct EasyDelete {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDelete {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDelete {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDelete>;

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Returns the number of chapters fetched with status 200.
int fetch_with_curl(const std::string& root, int chapters, int parallel) {
  const std::unique_ptr<CURLM, MultiDelete> multi(curl_multi_init());
  const std::unique_ptr<curl_slist, ListDelete> headers(
      curl_slist_append(nullptr, "Connection: close"));
  std::vector<Easy> running(static_cast<std::size_t>(chapters));
  int next = 0, in_flight = 0, fetched = 0;
  const auto add = [&](int number) {
    Easy easy(curl_easy_init());
    const std::string url = root + "book/" + std::to_string(number) + ".html";
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(easy.get(), CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<intptr_t>(number)));
    curl_multi_add_handle(multi.get(), easy.get());
    running[static_cast<std::size_t>(number)] = std::move(easy);
    ++in_flight;
  };
  while (next < chapters && in_flight < parallel) add(next++);
  while (in_flight > 0) {
    int still = 0;
    curl_multi_perform(multi.get(), &still);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* tag = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &tag);
      const auto number = static_cast<std::size_t>(reinterpret_cast<intptr_t>(tag));
      long status = 0;
      curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      if (message->data.result == CURLE_OK && status == 200) ++fetched;
      curl_multi_remove_handle(multi.get(), message->easy_handle);
      running[number].reset();
      --in_flight;
      if (next < chapters) add(next++);
    }
    if (in_flight > 0) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
  }
  return fetched;
}

int fetch_with_start(const std::string& root, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);  // start() writes into the working directory
  bookspider::BiQuGe site(root);
  const auto report = site.start("fetch_rate", root + "book/index.html");
  return static_cast<int>(report.written_count());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool curl_mode = args.size() == 4 && args[0] == "curl";
  const bool start_mode = args.size() == 3 && args[0] == "start";
  if (!curl_mode && !start_mode) {
    std::cerr << "usage: fetch_rate curl <site root> <chapters> <parallel>\n"
                 "       fetch_rate start <site root> <scratch folder>\n";
    return 2;
  }
  try {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const auto begin = std::chrono::steady_clock::now();
    const int fetched = curl_mode ? fetch_with_curl(args[1], std::stoi(args[2]), std::stoi(args[3]))
                                  : fetch_with_start(args[1], args[2]);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cout << "seconds " << seconds << "\nchapters " << fetched << "\nchapters_per_second "
              << fetched / seconds << '\n';
    return fetched > 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "fetch_rate: " << error.what() << '\n';
    return 1;
  }
}
