// Runs one start() with the working folder on a small tmpfs, mounted in a
// mount namespace of this process's own so that nothing outside sees it,
// then copies what the run left there to a folder outside and writes what the
// report said to a file. The tmpfs goes when the process exits.
//
//   full_disk_child <tmpfs size> <mount point> <copy to> <report file>
//                   <site root> <chapter list address> <book name>
//
// Exit status: 0 when start() ran (whatever its report), 77 when the mount
// cannot be made here (the reason on standard error), 1 otherwise.
//
// Report lines: "threw <message>" only when start() threw, then
// chapter_list_read, book_written, write_failed and chapter_count with 0/1 or
// a count, and "missing" followed by the missing chapters' numbers.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "book_site.h"
#include "bookspider/run/biquge.h"

namespace {

constexpr int cannot_mount = 77;

// A private mount namespace with a tmpfs of `size` on `mount_point`; the
// reason when it cannot be made.
std::string mount_small_disk(const std::string& size, const std::string& mount_point) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  // Without this the tmpfs would show in the namespace we came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making mounts private: ") + std::strerror(errno);
  }
  const std::string options = "size=" + size + ",mode=0755";
  if (::mount("bookspider-full-disk", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
    return "mounting a tmpfs on " + mount_point + ": " + std::strerror(errno);
  }
  return {};
}

void write_report(const std::filesystem::path& file, const bookspider::DownloadReport& report) {
  std::ofstream out(file);
  out << "chapter_list_read " << report.chapter_list_read << '\n'
      << "book_written " << report.book_written << '\n'
      << "write_failed " << report.write_failed << '\n'
      << "chapter_count " << report.chapter_count << '\n'
      << "missing";
  for (const bookspider::FailedChapter& chapter : report.missing) out << ' ' << chapter.file_name;
  out << '\n';
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: " << argv[0]
              << " <tmpfs size> <mount point> <copy to> <report file> <site root>"
                 " <chapter list address> <book name>\n";
    return 1;
  }
  const std::string size = argv[1], mount_point = argv[2];
  const std::filesystem::path copy_to = argv[3], report_file = argv[4];
  if (const std::string reason = mount_small_disk(size, mount_point); !reason.empty()) {
    std::cerr << reason << '\n';
    return cannot_mount;
  }
  try {
    std::filesystem::current_path(mount_point);
    bookspider::BiQuGe spider(argv[5], patient_limits());
    try {
      write_report(report_file, spider.start(argv[7], argv[6]));
    } catch (const std::exception& error) {
      std::ofstream(report_file) << "threw " << error.what() << '\n';
    }
    std::filesystem::copy(mount_point, copy_to, std::filesystem::copy_options::recursive);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 1;
  }
}
