#pragma once

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTreeWidget>
#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bookdownload/window/books_folder_choice.h"
#include "bookdownload/window/channel_sites.h"
#include "bookdownload/window/close_question.h"
#include "bookdownload/window/format_choice.h"
#include "bookdownload/window/shelf_page.h"
#include "bookspider/run/biquge.h"
#include "bookspider/net/limits.h"
#include "bookspider/run/shelf_check.h"
#include "bookspider/store/shelf.h"

namespace bookdownload {

// One table row: the five values of a search hit in column order, then the
// channel it came from.
using BookRow = QStringList;

// The window's column titles, its channels and the chosen channel's
// scraper. A base of BookDownload placed before QMainWindow, so that both
// exist before the toolkit window is set up.
struct ColumnsAndScraper {
  ColumnsAndScraper();
  ColumnsAndScraper(const std::string& base_url, bookspider::Limits limits);

  // The column identifiers and headings, in the field order of BookRecord,
  // then the hit's channel.
  const std::array<QString, 6> columns{QStringLiteral("书名"),     QStringLiteral("最新章节"),
                                       QStringLiteral("作者"),     QStringLiteral("更新时间"),
                                       QStringLiteral("书籍链接"), QStringLiteral("渠道")};
  static constexpr int url_column = 4;
  static constexpr int channel_column = 5;
  ChannelSites channel_sites;
};

// The main window, of two pages. "搜索": search controls, channel picker,
// the choice of formats and of the books folder, hit table and download
// buttons. "书架": the books of the books folder, checked for new chapters
// and updated all at once (shelf_commands.cpp). Every command runs on the
// window's thread; while it waits for a site it lets Qt process events, so
// the window keeps painting, with the command controls disabled so that no
// second command starts. Downloads and updates show their progress at the
// window's foot.
//
// It declares no signals or slots of its own (commands are connected to
// lambdas), so it needs no Q_OBJECT; that lets ColumnsAndScraper come first
// among the bases, which moc would not allow.
class BookDownload : public ColumnsAndScraper, public QMainWindow {
 public:
  // The channel picker lists the built-in channel, at the site root fixed in
  // the build, and the channel files found (channel_folders.h).
  BookDownload();
  // The built-in channel at `base_url` (form http://HOST/), and every
  // channel with the given limits.
  BookDownload(std::string base_url, bookspider::Limits limits);

  // Empties the table and shows `book_data`, in order. `group_buttom` is
  // accepted for the caller's convenience and not used: the table keeps its
  // place and its scrollbar for the window's life.
  void init_tree(QWidget* group_buttom = nullptr, const QList<BookRow>& book_data = {});

  // The "搜索" command: shows the hits for the entry's text; an empty text
  // sends nothing. With 全部渠道 every channel is asked at once and each
  // one's hits are shown as it answers, a book's hits from several channels
  // together; a channel that fails or does not answer in time is named on
  // the status line. 开始下载 then asks the selected hit's channel.
  // An http:// or https:// address shows that book as the one
  // hit (show_book_at).
  void search();
  // The book at `book_url` as the one hit: read with the channel whose root
  // it is under (the picker then shows it), else learned from its pages (the
  // picker shows 自动识别). Throws bookspider::Error saying what could not
  // be decided; the table then keeps its rows.
  void show_book_at(const std::string& book_url);
  // The "开始下载" command: downloads the one selected hit into the books
  // folder, as the files the format picker names. Closing the window
  // meanwhile asks whether to quit; on yes the run stops, keeping the whole
  // chapter files, and the window closes.
  void start_download();
  // The "更新" command: like "开始下载", but fetches only the chapters that the
  // book's earlier download lacks. Enabled while the selected hit has a
  // download with chapter addresses (a finished one, or a stopped or killed one).
  void start_update();

  // Where books are downloaded to and the shelf lists: the folder
  // "保存到…" chose, this time or before.
  const std::filesystem::path& books_folder() const { return books_folder_choice_->folder(); }

  // The channels' commands (channel_commands.cpp).
  // "导入书源…": asks for a file of book sources, imports it into the
  // reader's channels folder (never over a reader's file) and says what it
  // did; the picker then offers the new channels.
  void import_sources();
  // "保存为渠道": after an address was read with no channel file, writes the
  // channel learned of its site into the reader's channels folder (never
  // over a reader's file), says where, and offers it in the picker.
  void save_learned_channel();

  // The shelf's commands (shelf_commands.cpp).
  // Reads the books folder again and shows its books, with what the last
  // check found for those it found before.
  void refresh_shelf();
  // "检查更新": reads every book's chapter list and shows how many chapters
  // are new; books of different sites side by side. "停止" ends it.
  void check_shelf();
  // "全部更新": updates every book with new chapters, one after another,
  // checking first the books not checked yet; one progress for all at the
  // window's foot. "停止", or quitting at the close question, stops it:
  // the book under way keeps its earlier files, those updated before stay updated.
  void update_shelf();
  // "打开": the selected book's file, in the program the system opens it with.
  void open_shelf_book();
  // The 简繁 picker: writes the selected book again in the characters of
  // picker entry `index`, from its chapter files.
  void convert_shelf_book(int index);

  QTabWidget* pages = nullptr;  // "搜索" and "书架"
  ShelfPage* shelf = nullptr;
  QGroupBox* group_top = nullptr;
  QLineEdit* search_entry = nullptr;
  QComboBox* channel = nullptr;
  FormatChoice* format_choice = nullptr;
  QLabel* folder_label = nullptr;        // the books folder
  QPushButton* folder_button = nullptr;  // "保存到…"
  QTreeWidget* tree = nullptr;
  QPushButton* package_btn = nullptr;
  QPushButton* update_btn = nullptr;
  QPushButton* import_button = nullptr;        // "导入书源…"
  QPushButton* save_channel_button = nullptr;  // "保存为渠道"
  // At the window's foot: how far a download is, and how the last one ended.
  QProgressBar* progress_bar = nullptr;
  QLabel* status_line = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void init_ui();
  bookspider::BiQuGe& site() { return channel_sites.site(); }
  // The picker's choice: the table is emptied and commands ask that channel.
  void choose_channel(int index);
  // The picker lists the channels, 全部渠道, and 自动识别 while a learned
  // site is in use, and shows the one chosen.
  void fill_channel_picker();
  // "保存为渠道" is enabled while a learned site is in use.
  void refresh_save_channel_button();
  // search() with 全部渠道.
  void search_every_channel(const QString& searchkey);
  void init_status_bar();
  // Everything that starts a command or changes what a command acts on.
  QList<QWidget*> command_controls() const;
  enum class Fetch { whole_book, only_new };
  void download_selected(Fetch fetch);
  bookspider::DownloadReport run_download(bookspider::BiQuGe& site, const std::string& book_name,
                                          const std::string& book_url,
                                          const std::string& author, Fetch fetch);
  // Points a scraper at the books folder and the character tables.
  void prepare(bookspider::BiQuGe& site) const;
  // The page "搜索": the two groups of the window as it was before the shelf.
  QWidget* init_search_page(QWidget* parent);
  // The books folder changed: the shelf and "更新" follow it.
  void books_folder_changed();
  // Shelf buttons that depend on the selected book follow it.
  void refresh_shelf_buttons();
  // After a command: both of the above.
  void refresh_command_buttons();
  // Checks the books of `books` (indexes of shelf_books_); false when stopped.
  bool check_books(const std::vector<std::size_t>& books);
  // Whether a download, an update, a check or a conversion is under way.
  bool busy() const { return downloading_ || checking_; }
  // "更新" is enabled exactly while the one selected hit can be updated.
  void refresh_update_button();
  // The framed group of the search controls; sets group_top, search_entry and channel.
  QGroupBox* init_search_group(QWidget* parent);
  // A button ten characters wide that runs `command` as a command (run_guarded,
  // then the buttons that follow a selection follow it again).
  QPushButton* command_button(QWidget* parent, const QString& text, const QString& name,
                              const QString& tip, std::function<void()> command);
  // The group captioned "详情信息" with the hit table and the download button.
  QGroupBox* init_hit_group(QWidget* parent);
  void show_information(const QString& text);

  bool downloading_ = false;
  bool quit_requested_ = false;    // the reader chose to quit during this download
  bool search_abandoned_ = false;  // the window was closed during this search
  bool checking_ = false;          // a check or a conversion of the shelf is under way
  // "停止" was pressed, or the window closed during a check. Read by the
  // check's threads.
  std::atomic<bool> shelf_stop_{false};
  std::unique_ptr<BooksFolderChoice> books_folder_choice_;
  std::vector<bookspider::ShelfBook> shelf_books_;  // as the shelf page shows them
  ShelfCounts shelf_counts_;
  CloseQuestion close_question_{*this, [this] { quit_requested_ = true; }};
};

}  // namespace bookdownload
