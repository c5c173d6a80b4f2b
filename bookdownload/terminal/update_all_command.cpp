#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bookdownload/completion_message.h"
#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/platform/interrupt_watch.h"
#include "bookdownload/terminal/book_run.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/error.h"
#include "bookspider/pages/printable_text.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/run/shelf_check.h"
#include "bookspider/run/shelf_update.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/files.h"
#include "bookspider/store/shelf.h"

namespace bookdownload {
namespace {

// One site a channel, made when a book first needs it and shared by the
// books of that channel, so that they keep its connections and its pace.
class ChannelSites {
 public:
  explicit ChannelSites(CommandContext& context) : context_(context) {}

  // The site of the channel `book` was downloaded from: the command's own
  // for the built-in channel (and a book without record). Throws Error when
  // that channel is not found.
  bookspider::BiQuGe& for_book(const bookspider::ShelfBook& book) {
    const std::string& name = book.info.channel;
    if (name == bookspider::learned_channel_name) return learned_for(book);
    if (name.empty() || name == context_.site.channel_name()) return context_.site;
    if (const auto made = sites_.find(name); made != sites_.end()) return *made->second;
    if (!found_) found_ = find_program_channels(context_.built_in_root);
    const bookspider::Channel* channel = bookspider::channel_named(found_->channels, name);
    if (!channel) {
      throw bookspider::Error(book.info.name + " was downloaded from the channel " + name +
                              ", which is not found (bookdownload channels lists those there "
                              "are); update it with --channel and its name or address");
    }
    if (channel->built_in) return context_.site;
    auto site = std::make_unique<bookspider::BiQuGe>(*channel, context_.site.limits);
    site->books_folder = context_.site.books_folder;
    site->script_tables = context_.site.script_tables;
    return *sites_.emplace(name, std::move(site)).first->second;
  }

  // A site for a book read with no channel: its pages learned again, each
  // such book its own site. Throws Error saying what could not be decided.
  bookspider::BiQuGe& learned_for(const bookspider::ShelfBook& book) {
    auto site = std::make_unique<bookspider::BiQuGe>(
        bookspider::channel_to_learn(book.info.address), context_.site.limits);
    site->books_folder = context_.site.books_folder;
    site->script_tables = context_.site.script_tables;
    const bookspider::LearnedBook learned = bookspider::learn_book(*site, book.info.address);
    if (!learned.learned()) {
      throw bookspider::Error(bookspider::undecided_message(learned, book.info.address));
    }
    bookspider::read_as_learned(*site, learned);
    learned_ = std::move(site);
    return *learned_;
  }

 private:
  CommandContext& context_;
  std::unique_ptr<bookspider::BiQuGe> learned_;  // the latest book's read with no channel
  std::optional<bookspider::FoundChannels> found_;
  std::map<std::string, std::unique_ptr<bookspider::BiQuGe>> sites_;
};

// The name the book is shown by: its record's, unless that no longer names
// its folder (a folder renamed by hand), then the folder's.
std::string name_shown(const bookspider::ShelfBook& book) {
  const std::string folder = bookspider::path_text(book.folder.filename());
  return bookspider::safe_folder_name(book.info.name) == folder ? book.info.name : folder;
}

// How the books ended, for the last line.
struct Tally {
  std::size_t whole = 0, missing_chapters = 0, not_updated = 0, not_started = 0;
};

}  // namespace

int update_all_command(CommandContext& context, const QStringList& /*arguments*/) {
  const std::vector<bookspider::ShelfBook> shelf = bookspider::read_shelf(context.site.books_folder);
  if (shelf.empty()) {
    context.errors << "bookdownload: no books in " << whole_path_text(context.site.books_folder)
                   << " (give the books folder with --dir)\n";
    return exit_success;
  }
  // Made before any site: their threads then leave Ctrl+C to it.
  const InterruptWatch interrupt(context.errors);
  ChannelSites sites(context);
  ExitStatus status = exit_success;
  Tally tally;
  for (std::size_t i = 0; i < shelf.size(); ++i) {
    if (interrupt.stop_requested()) {
      tally.not_started = shelf.size() - i;
      break;
    }
    const bookspider::ShelfBook& book = shelf[i];
    const std::string name = name_shown(book);
    // The name came from a site, through the book's record.
    const std::string shown_name = bookspider::printable_text(name);
    context.out << "[" << i + 1 << "/" << shelf.size() << "] " << shown_name << std::endl;
    ExitStatus book_status = exit_error;
    std::string outcome = "更新出错";
    try {
      bookspider::BiQuGe& site = sites.for_book(book);
      // A book downloaded before records were kept is found by a search for its name.
      const std::string address = bookspider::book_address(site, book);
      site.allow_fewer = context.allow_fewer;
      site.formats = context.formats.value_or(bookspider::BookFormats::txt);
      const bookspider::DownloadReport report = run_with_progress(
          context, site, interrupt, [&](const bookspider::ProgressObserver& observer) {
            return bookspider::update_shelf_book(site, book, address, observer, context.formats);
          });
      book_status = exit_status_of(report);
      outcome = bookspider::printable_text(completion_message(report).toStdString());
    } catch (const std::exception& error) {
      context.errors << "bookdownload: " << shown_name << ": "
                     << bookspider::printable_text(error.what()) << '\n';
    }
    context.out << shown_name << "：" << outcome << std::endl;
    status = more_urgent(status, book_status);
    if (book_status == exit_success) ++tally.whole;
    else if (book_status == exit_chapters_missing) ++tally.missing_chapters;
    else ++tally.not_updated;
  }
  context.out << "共 " << shelf.size() << " 本：" << tally.whole << " 本完整";
  if (tally.missing_chapters > 0) context.out << "，" << tally.missing_chapters << " 本缺章";
  if (tally.not_updated > 0) context.out << "，" << tally.not_updated << " 本未更新";
  if (tally.not_started > 0) {
    context.out << "，已停止，" << tally.not_started << " 本未开始";
    status = more_urgent(status, exit_no_book);
  }
  context.out << std::endl;
  return status;
}

}  // namespace bookdownload
