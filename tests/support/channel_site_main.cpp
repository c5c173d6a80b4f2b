// The GBK channel site as a program, for the benchmarks and for trying a
// channel by hand: serves the site on 127.0.0.1 until SIGINT or SIGTERM, or
// until its lifetime is over, then prints the requests it saw by kind.
//
//   channel_site PORT [options]        PORT 0: a free port; the first line names the address
//     --chapters N          chapters of the main book (default 200)
//     --characters N        characters of text a chapter (default 3000)
//     --pages MIN-MAX       pages a chapter runs over (default 2-3)
//     --list-pages N        pages of the chapter list (default 5)
//     --charset WHERE       header-and-meta (default), header, meta, http-equiv, channel
//     --layout br|p         lines separated by <br>, or <p> paragraphs (default br)
//     --no-ads              no advertising lines in the text
//     --no-refusals         no refusal pages
//     --rate R              requests_per_second in the channel file (default 200)
//     --seconds S           stop after S seconds (default 3600)
//     --channel FILE        write the channel file for this site there
//     --expected FILE       write the book a complete download must give there
//
// Its standard output, one "key value" a line:
//   site http://127.0.0.1:PORT/
//   book <name> <list address>
//   chapters N / pages N / refused_pages N      (the main book's)
//   ... and when it stops:
//   requests_search N / requests_list N / requests_chapter_first N /
//   requests_chapter_more N / requests_refused N / requests_other N / requests_total N
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "channel_site.h"
#include "stop_signals.h"

namespace {

long number(std::string_view text, std::string_view what, long lowest, long highest) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest) {
    throw std::invalid_argument(std::string(what) + " must be a number from " +
                                std::to_string(lowest) + " to " + std::to_string(highest) +
                                ", not \"" + std::string(text) + "\"");
  }
  return value;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct Arguments {
  int port = 0;
  testsite::ChannelSiteOptions site;
  long seconds = 3600;
  std::string channel_file, expected_file;
};

Arguments read_arguments(int argc, char** argv) {
  if (argc < 2) throw std::invalid_argument("no port given");
  Arguments arguments;
  arguments.port = static_cast<int>(number(argv[1], "the port", 0, 65535));
  arguments.site.chapters = 200;
  arguments.site.characters = 3000;
  arguments.site.requests_per_second = 200;
  const std::map<std::string_view, testsite::CharsetDeclaration> charsets = {
      {"header-and-meta", testsite::CharsetDeclaration::header_and_meta},
      {"header", testsite::CharsetDeclaration::header},
      {"meta", testsite::CharsetDeclaration::meta},
      {"http-equiv", testsite::CharsetDeclaration::http_equiv_meta},
      {"channel", testsite::CharsetDeclaration::channel},
  };
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--no-ads") {
      arguments.site.ads = false;
      continue;
    }
    if (option == "--no-refusals") {
      arguments.site.refusals = false;
      continue;
    }
    if (i + 1 == argc) throw std::invalid_argument(std::string(option) + " needs a value");
    const std::string_view value = argv[++i];
    if (option == "--chapters") {
      arguments.site.chapters = static_cast<std::size_t>(number(value, option, 1, 1000000));
    } else if (option == "--characters") {
      arguments.site.characters = static_cast<std::size_t>(number(value, option, 100, 1000000));
    } else if (option == "--pages") {
      const std::size_t dash = value.find('-');
      const std::string_view low = value.substr(0, dash);
      const std::string_view high = dash == std::string_view::npos ? low : value.substr(dash + 1);
      arguments.site.min_pages_per_chapter = static_cast<int>(number(low, option, 1, 50));
      arguments.site.max_pages_per_chapter =
          static_cast<int>(number(high, option, arguments.site.min_pages_per_chapter, 50));
    } else if (option == "--list-pages") {
      arguments.site.list_pages = static_cast<int>(number(value, option, 1, 1000));
    } else if (option == "--charset") {
      const auto found = charsets.find(value);
      if (found == charsets.end()) throw std::invalid_argument("unknown --charset " + std::string(value));
      arguments.site.charset = found->second;
    } else if (option == "--layout") {
      if (value != "br" && value != "p") throw std::invalid_argument("--layout is br or p");
      arguments.site.layout =
          value == "p" ? testsite::TextLayout::paragraphs : testsite::TextLayout::line_breaks;
    } else if (option == "--rate") {
      arguments.site.requests_per_second = static_cast<double>(number(value, option, 0, 100000));
    } else if (option == "--seconds") {
      arguments.seconds = number(value, option, 1, 86400);
    } else if (option == "--channel") {
      arguments.channel_file = value;
    } else if (option == "--expected") {
      arguments.expected_file = value;
    } else {
      throw std::invalid_argument("unknown option " + std::string(option));
    }
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  try {
    arguments = read_arguments(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "channel_site: " << error.what()
              << "\nusage: channel_site PORT [--chapters N] [--characters N] [--pages MIN-MAX]"
                 " [--list-pages N] [--charset WHERE] [--layout br|p] [--no-ads] [--no-refusals]"
                 " [--rate R] [--seconds S] [--channel FILE] [--expected FILE]\n";
    return 2;
  }

  const sigset_t stop_signals = testsite::block_stop_signals();

  try {
    testsite::ChannelSite site(arguments.site);
    site.start(arguments.port);
    if (!arguments.channel_file.empty()) write_file(arguments.channel_file, site.channel_file());
    if (!arguments.expected_file.empty()) write_file(arguments.expected_file, site.book_text());
    std::cout << "site " << site.base_url() << "\nbook " << site.book_name() << ' '
              << site.book_url() << "\nchapters " << site.chapter_count() << "\npages "
              << site.page_total() << "\nrefused_pages " << site.refused_pages().size()
              << std::endl;

    timespec lifetime{};
    lifetime.tv_sec = arguments.seconds;
    const auto ends = std::time(nullptr) + arguments.seconds;
    // Waits out the lifetime, whatever signals outside the set interrupt the wait.
    while (sigtimedwait(&stop_signals, nullptr, &lifetime) < 0 && errno == EINTR) {
      lifetime.tv_sec = std::max<std::time_t>(0, ends - std::time(nullptr));
    }

    const testsite::ChannelSiteCounts counts = site.counts();
    std::cout << "requests_search " << counts.search << "\nrequests_list " << counts.list
              << "\nrequests_chapter_first " << counts.chapter_first
              << "\nrequests_chapter_more " << counts.chapter_more << "\nrequests_refused "
              << counts.refused << "\nrequests_other " << counts.other << "\nrequests_total "
              << counts.total() << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "channel_site: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
