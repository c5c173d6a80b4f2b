/*
 * Runs the program as a terminal command: parses the words and options, finds the matching row of
 * commands(), and calls its run function with a CommandContext. The options are first checked
 * against that row, and a mismatch returns exit_bad_arguments before a channel is looked up or a
 * folder made. Then the books folder is settled, the channel (which may be recorded in that
 * folder), and the site object built from the channel. Exceptions from this second half are caught
 * here and become exit statuses.
 */
#include "bookdownload/terminal/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "bookdownload/platform/books_folder.h"
#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/terminal/bad_arguments.h"
#include "bookdownload/terminal/channel_choice.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookdownload/terminal/terminal_progress.h"
#include "bookdownload/version.h"
#include "bookspider/run/biquge.h"
#include "bookspider/error.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// The row of command `name`, or of `name --all` when `all`.
const Command* command_named(const QString& name, bool all) {
  for (const Command& command : commands()) {
    // The plain form and the --all form of a command are separate rows, each with its own argument
    // limits and run function. The address returned leads into what commands() gives, so that
    // table has to outlive the call.
    if (command.name == name && command.all_books == all) return &command;
  }
  return nullptr;
}

std::string help_text(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  text += QStringLiteral("\nCommands:\n");
  for (const Command& command : commands()) {
    const QString usage =
        command.arguments.isEmpty() ? command.name : command.name + ' ' + command.arguments;
    // Giving both strings to one arg() call fills both places in a single pass, so a percent
    // sequence inside usage is not mistaken for a place.
    text += QStringLiteral("  %1\n      %2\n").arg(usage, command.summary);
  }
  // The path is shown even when the folder does not exist yet, since reader_folder() only composes
  // it.
  text += QStringLiteral(
              "\nChannels: the built-in site (笔趣阁), and each channel file (*.toml) in\n"
              "  %1\n"
              "and in the channels folder installed with the program. A channel file\n"
              "describes another site; biquge.toml there describes the built-in one and is\n"
              "the example to start from.\n")
              .arg(QString::fromStdString(bookspider::path_text(reader_folder() / "channels")));
  text += QStringLiteral(
              "\nWithout arguments the program opens its window. Books are written to the\n"
              "books folder, --dir or else the one the window was told (保存到…), else 小说\n"
              "in your documents folder; now:\n"
              "  %1\n"
              "as DIR/NAME/NAME.txt (or .epub), with one file a chapter in DIR/NAME/cache/.\n"
              "A folder holds one book: when DIR/NAME holds another book of the same name\n"
              "(another site or address), the book goes to DIR/NAME（AUTHOR）, or with a\n"
              "number after it, and the command says where (书籍文件：).\n"
              "An update or download whose chapter list has fewer chapters than the book\n"
              "holds writes nothing (status 7) unless --allow-fewer is given.\n"
              "--dir . is the folder the program is started in, where earlier versions\n"
              "wrote books.\n"
              "Ctrl+C stops a download as closing the window does (update --all: the book\n"
              "being updated, and the books after it are not started); a second Ctrl+C\n"
              "quits at once (on Windows the first one does).\n")
              .arg(QString::fromStdString(bookspider::path_text(books_folder())));
  text += QStringLiteral(
      "\nExit status (update --all: of all its books, the first of 130, 1, 4, 5, 6, 7, 3\n"
      "that any book ended with, else 0):\n"
      "  0  done; a download wrote the whole book\n"
      "  1  an error stopped the command (the site, the disk); see the message\n"
      "  2  bad arguments (a channel not found, a channel file with a mistake), or a\n"
      "     TITLE that is not the name of exactly one hit\n"
      "  3  the book was written, but some chapters are missing from it (learn-channel\n"
      "     BOOK_URL TITLE: the channel file was printed, but without [search])\n"
      "  4  no book was written (an earlier download of it stays as it was)\n"
      "  5  another run is downloading the book (这本书正在下载); nothing was written\n"
      "  6  a folder of the book's name holds files no download wrote; it was left alone\n"
      "  7  the chapter list has fewer chapters than the book holds; nothing was written\n"
      "     (give --allow-fewer when the site really has fewer now)\n"
      "  130  a second Ctrl+C ended the program at once\n");
  return text.toStdString();
}

// The books folder, made when it is not there yet (the first download into
// the default one).
void make_books_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that is already there is no error: create_directories() then returns false and leaves
  // error clear.
  if (error) {
    throw bookspider::Error("the books folder " + bookspider::path_text(folder) +
                            " cannot be made: " + error.message() +
                            "; choose another with --dir");
  }
}

// Hands back the status as well as printing, so that a failed check can leave run_command_line()
// in a single return statement.
int bad_arguments(const std::string& message) {
  std::cerr << "bookdownload: " << message << "\nSee: bookdownload --help\n";
  return exit_bad_arguments;
}

}  // namespace

int run_command_line(int argc, char** argv) {
  // Not QApplication: no window and no display are needed here.
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("bookdownload"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BOOKDOWNLOAD_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("小说爬虫 %1: searches novel sites and downloads whole books.")
          .arg(QStringLiteral(BOOKDOWNLOAD_VERSION)));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  // The parser accepts each option with whatever command is given. Which commands an option
  // belongs to is checked by hand further down, once the command's row is known, so a new option
  // needs its own check there.
  const QCommandLineOption site_option(
      QStringLiteral("site"),
      QStringLiteral("The built-in channel's root address, in place of %1")
          .arg(QStringLiteral(BOOKSPIDER_SITE)),
      QStringLiteral("URL"));
  parser.addOption(site_option);
  const QCommandLineOption channel_option(
      QStringLiteral("channel"),
      QStringLiteral("The channel that search, download and update ask: a channel's name "
                     "(bookdownload channels lists them) or a channel file, FILE.toml; "
                     "search also takes all: every channel at once, each hit's channel "
                     "last on its line"),
      QStringLiteral("NAME|FILE"));
  parser.addOption(channel_option);
  const QCommandLineOption dir_option(
      QStringLiteral("dir"),
      QStringLiteral("The books folder that download, update, shelf and convert use, in place "
                     "of the remembered one (below); . is the folder the program is started in"),
      QStringLiteral("DIR"));
  parser.addOption(dir_option);
  const QCommandLineOption format_option(
      QStringLiteral("format"),
      QStringLiteral("The book files download and update write: txt (download's default), "
                     "epub or both; update's default is the files the book's folder holds"),
      QStringLiteral("txt|epub|both"));
  parser.addOption(format_option);
  const QCommandLineOption into_option(
      QStringLiteral("into"),
      QStringLiteral("The folder import-sources writes channel files into, in place of the "
                     "reader's channels folder"),
      QStringLiteral("DIR"));
  parser.addOption(into_option);
  const QCommandLineOption allow_fewer_option(
      QStringLiteral("allow-fewer"),
      QStringLiteral("download and update: a chapter list shorter than the book the folder "
                     "holds may replace it (without it nothing is written, status 7)"));
  parser.addOption(allow_fewer_option);
  const QCommandLineOption all_option(
      QStringLiteral("all"), QStringLiteral("update: every book of the books folder"));
  parser.addOption(all_option);
  parser.addPositionalArgument(QStringLiteral("command"),
                               QStringLiteral("a command (below)"),
                               QStringLiteral("COMMAND ARGUMENTS..."));

  // parse() only reports a mistake, where process() would print and exit by itself; this way the
  // wording and the status stay with bad_arguments(). It also leaves --help and --version to be
  // acted on below.
  if (!parser.parse(QCoreApplication::arguments())) {
    return bad_arguments(parser.errorText().toStdString());
  }
  // Written here rather than by showHelp(), which on Windows shows a message box.
  if (parser.isSet(help)) {
    std::cout << help_text(parser) << std::flush;
    return exit_success;
  }
  if (parser.isSet(version)) {
    std::cout << "bookdownload " << BOOKDOWNLOAD_VERSION << std::endl;
    return exit_success;
  }
  // After takeFirst() the list holds the command's arguments alone, so the sizes tested from here
  // on do not count the command's name.
  QStringList words = parser.positionalArguments();
  if (words.isEmpty()) return bad_arguments("no command given");
  const QString name = words.takeFirst();
  const bool all = parser.isSet(all_option);
  const Command* command = command_named(name, all);
  // A second lookup only to choose the message: a known command without an --all row is told that
  // --all does not fit, while a mistyped name falls through to the unknown-command message.
  if (!command && all && command_named(name, false)) {
    return bad_arguments("--all is for update, not " + name.toStdString());
  }
  if (!command) return bad_arguments("unknown command " + name.toStdString());
  // Run functions index their arguments without testing the count themselves, so the limits in the
  // command's row must cover each index they use.
  if (words.size() < command->min_arguments || words.size() > command->max_arguments) {
    return bad_arguments("usage: bookdownload " + command->name.toStdString() + " " +
                         command->arguments.toStdString());
  }
  std::string site_root = BOOKSPIDER_SITE;
  if (parser.isSet(site_option)) {
    site_root = parser.value(site_option).toStdString();
    // The closing slash matters to channel_for_address(), which compares by prefix: without it, a
    // root at HOST would also match an address at HOSTEL.
    const bool web = site_root.starts_with("http://") || site_root.starts_with("https://");
    if (!web || !site_root.ends_with("/")) {
      return bad_arguments("--site takes an address of the form http://HOST/, not " + site_root);
    }
  }
  const bool channel_given = parser.isSet(channel_option);
  if (channel_given && command->channel_use == ChannelUse::none) {
    return bad_arguments(
        command->all_books
            ? std::string("update --all takes each book's channel from its folder, not --channel")
            : "--channel is for search, download and update, not " + command->name.toStdString());
  }
  // The word is recognised before names are looked up, so a channel that bears this very name can
  // be reached only through its file.
  const bool every_channel =
      channel_given && parser.value(channel_option) == QLatin1String(every_channel_choice);
  if (every_channel && command->name != QLatin1String("search")) {
    return bad_arguments("--channel all is for search; " + command->name.toStdString() +
                         " takes one channel: the one a hit's line ends with, --channel NAME");
  }
  if (parser.isSet(dir_option) && command->book_use == BookUse::none) {
    return bad_arguments("--dir is for download, update, shelf and convert, not " +
                         command->name.toStdString());
  }
  if (parser.isSet(into_option) && command->name != QStringLiteral("import-sources")) {
    return bad_arguments("--into is for import-sources, not " + command->name.toStdString());
  }
  // Stays empty when --format is absent, which is not the same as txt: formats_for_update() then
  // goes by the book files the folder already holds.
  std::optional<bookspider::BookFormats> formats;
  if (parser.isSet(format_option)) {
    if (command->book_use != BookUse::writes) {
      return bad_arguments("--format is for download and update, not " +
                           command->name.toStdString());
    }
    formats = bookspider::book_formats_named(parser.value(format_option).toStdString());
    if (!formats) {
      return bad_arguments("--format takes txt, epub or both, not " +
                           parser.value(format_option).toStdString());
    }
  }

  if (parser.isSet(allow_fewer_option) && command->book_use != BookUse::writes) {
    return bad_arguments("--allow-fewer is for download and update, not " +
                         command->name.toStdString());
  }

  try {
    // --dir counts for this run only; it is not stored as the remembered folder. Commands that use
    // no books get "." and the settings are not read for them.
    const std::filesystem::path folder =
        command->book_use == BookUse::none ? std::filesystem::path(".")
        : parser.isSet(dir_option)         ? bookspider::utf8_path(parser.value(dir_option).toStdString())
                                           : books_folder();
    // A book asked for by its address alone is read with the channel of
    // that site, else with one learned from its pages.
    const bool by_address = command->channel_use != ChannelUse::none && words.size() == 1 &&
                            command->book_use == BookUse::writes &&
                            is_book_address(words.front().toStdString());
    // The first condition that holds wins, so --channel outranks an address, and an address alone
    // outranks the folder's record. With --channel all, the site object gets the built-in channel
    // and context carries the wish for every channel. A row marked ChannelUse::remembered must
    // require at least one argument, as words.front() is read here; a second word is passed on as
    // the book's address.
    const bookspider::Channel channel =
        every_channel ? bookspider::built_in_channel(site_root)
        : channel_given ? chosen_channel(parser.value(channel_option).toStdString(), site_root)
        : by_address  ? channel_for_address(words.front().toStdString(), site_root)
        : command->channel_use == ChannelUse::remembered
            ? remembered_channel(words.front().toStdString(), site_root, folder,
                                 words.size() == 2 ? words[1].toStdString() : std::string())
            : bookspider::built_in_channel(site_root);
    // Done after the channel is settled, so that a mistyped channel name leaves no new folder
    // behind. Commands that only read books do not create one.
    if (command->book_use == BookUse::writes) make_books_folder(folder);
    bookspider::BiQuGe site(channel);
    site.books_folder = folder;
    // The site needs a definite format, so txt fills the gap here, while context below receives
    // the optional itself and can still tell that nothing was asked.
    site.formats = formats.value_or(bookspider::BookFormats::txt);
    // Depends on the application object made at the top; without one, script_tables_folder()
    // returns an empty path.
    site.script_tables = script_tables_folder();
    // The values are matched by position, so their order must follow CommandContext; into and
    // allow_fewer are set by name afterwards.
    CommandContext context{site,      std::cout, std::cerr, output_is_terminal(), site_root,
                           formats,   every_channel};
    if (parser.isSet(into_option)) {
      context.into = bookspider::utf8_path(parser.value(into_option).toStdString());
    }
    context.allow_fewer = parser.isSet(allow_fewer_option);
    return command->run(context, words);
  } catch (const BadArguments& error) {
    // BadArguments is itself a std::exception, so this handler has to come first, or a bad choice
    // would end with exit_error. Flushing puts the output written so far ahead of the message when
    // both streams go to one terminal.
    std::cout.flush();
    return bad_arguments(error.what());
  } catch (const std::exception& error) {
    std::cout.flush();
    bookspider::report_error(std::cerr, error);
    return exit_error;
  }
}

}  // namespace bookdownload
