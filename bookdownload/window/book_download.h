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
#include <QTreeWidget>
#include <array>
#include <string>
#include <utility>

#include "bookdownload/window/channel_sites.h"
#include "bookdownload/window/close_question.h"
#include "bookspider/run/biquge.h"
#include "bookspider/run/limits.h"

namespace bookdownload {

// One table row: the five values of a search hit in column order.
using BookRow = QStringList;

// The window's column titles, its channels and the chosen channel's
// scraper. A base of BookDownload placed before QMainWindow, so that both
// exist before the toolkit window is set up.
struct ColumnsAndScraper {
  ColumnsAndScraper();
  ColumnsAndScraper(const std::string& base_url, bookspider::Limits limits);

  // The column identifiers and headings, in the field order of BookRecord.
  const std::array<QString, 5> columns{QStringLiteral("书名"), QStringLiteral("最新章节"),
                                       QStringLiteral("作者"), QStringLiteral("更新时间"),
                                       QStringLiteral("书籍链接")};
  ChannelSites channel_sites;
};

// The main window: search controls, channel picker, hit table and download
// button, and the two commands behind the buttons. Both commands run on the
// window's thread; while they wait for the site they let Qt process events, so
// the window keeps painting, with the command controls disabled so that no
// second command starts. A download shows its progress at the window's foot.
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

  // The "搜索" command: shows the hits for the entry's text; an empty text sends nothing.
  void search();
  // The "开始下载" command: downloads the one selected hit into the working
  // directory. Closing the window meanwhile asks whether to quit; on yes the
  // run stops, keeping the whole chapter files, and the window closes.
  void start_download();
  // The "更新" command: like "开始下载", but fetches only the chapters that the
  // book's earlier download lacks. Enabled while the selected hit has a
  // download with chapter addresses (a finished one, or a stopped or killed one).
  void start_update();

  QGroupBox* group_top = nullptr;
  QLineEdit* search_entry = nullptr;
  QComboBox* channel = nullptr;
  QTreeWidget* tree = nullptr;
  QPushButton* package_btn = nullptr;
  QPushButton* update_btn = nullptr;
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
  void init_status_bar();
  // Everything that starts a command or changes what a command acts on.
  QList<QWidget*> command_controls() const;
  enum class Fetch { whole_book, only_new };
  void download_selected(Fetch fetch);
  bookspider::DownloadReport run_download(const std::string& book_name,
                                          const std::string& book_url, Fetch fetch);
  // "更新" is enabled exactly while the one selected hit can be updated.
  void refresh_update_button();
  // The framed group of the search controls; sets group_top, search_entry and channel.
  QGroupBox* init_search_group(QWidget* parent);
  // The group captioned "详情信息" with the hit table and the download button.
  QGroupBox* init_hit_group(QWidget* parent);
  void show_information(const QString& text);

  bool downloading_ = false;
  bool quit_requested_ = false;    // the reader chose to quit during this download
  bool search_abandoned_ = false;  // the window was closed during this search
  CloseQuestion close_question_{*this, [this] { quit_requested_ = true; }};
};

}  // namespace bookdownload
