// The demo site as a program: serves the generated books on 127.0.0.1 until
// it receives SIGINT or SIGTERM.
//   demo_site PORT
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "demo_site.h"
#include "stop_signals.h"

// Exit status 2 means a bad command line, 1 a failure while starting or serving, and 0 a stop by
// signal.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_site PORT\n";
    return 2;
  }
  int port = 0;
  try {
    // Text without a leading number, or one too large for int, makes stoi throw; port then stays 0
    // and the range check below reports it.
    port = std::stoi(argv[1]);
  } catch (const std::exception&) {
  }
  if (port <= 0 || port > 65535) {
    std::cerr << "demo_site: the port must be a number from 1 to 65535, not \"" << argv[1]
              << "\"\n";
    return 2;
  }

  // Blocked before the site starts its threads, because they inherit the signal mask and sigwait
  // needs these signals blocked.
  const sigset_t stop_signals = testsite::block_stop_signals();

  try {
    testsite::DemoSite site;
    site.start(port);
    std::cout << "demo site: " << site.base_url() << " serves " << site.books().size()
              << " books; try searching for 青云, 墨川 or 星河 旅人" << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    std::cout << "demo site: stopped" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "demo_site: " << error.what() << " (is port " << port << " in use?)\n";
    return 1;
  }
  return 0;
}
