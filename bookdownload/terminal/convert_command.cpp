/*
 * Rewrites a downloaded book in another Chinese script: checks the two arguments, has rewrite_book
 * produce the files, then prints the choice's label and a line for each file written. Bad
 * arguments return before the books folder is touched.
 */
#include <string>
#include <vector>

#include "bookdownload/terminal/book_run.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/store/book_folder.h"
#include "bookspider/store/book_rewrite.h"
#include "bookspider/store/chinese_script.h"

namespace bookdownload {

int convert_command(CommandContext& context, const QStringList& arguments) {
  const std::string name = arguments[0].toStdString();
  const std::string choice = arguments[1].toStdString();
  if (name.empty()) {
    context.errors << "bookdownload convert: NAME is empty; give the book's name as shelf lists it\n";
    return exit_bad_arguments;
  }
  // "none" is the text as the site served it, kept in the record as "".
  const std::string script = choice == "none" ? std::string() : choice;
  // Since "none" has become "" by now, an empty argument would look the same as "none"; testing
  // choice, not script, keeps it an error.
  const bookspider::ScriptChoice* chosen =
      choice.empty() ? nullptr : bookspider::script_choice_named(script);
  if (!chosen) {
    context.errors << "bookdownload convert: " << (choice.empty() ? "\"\"" : choice)
                   << " is not a choice; give s2t, s2twp, s2hk, t2s or none\n";
    return exit_bad_arguments;
  }
  std::vector<std::filesystem::path> written;
  // Only a busy folder is handled here, with status 5; any other exception goes on to the caller,
  // and no success line is printed.
  try {
    written = bookspider::rewrite_book(name, context.site.books_folder, script,
                                       context.site.script_tables);
  } catch (const bookspider::BookFolderBusy& error) {
    context.out << "这本书正在下载" << std::endl;
    context.errors << "bookdownload: " << error.what() << '\n';
    return exit_book_busy;
  }
  context.out << "转换完成：" << chosen->label << '\n';
  for (const auto& file : written) context.out << "书籍文件：" << whole_path_text(file) << '\n';
  context.out << std::flush;
  return exit_success;
}

}  // namespace bookdownload
