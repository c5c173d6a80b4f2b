#include "bookdownload/window/book_download.h"

#include "bookspider/run/channel_hits.h"
#include "bookspider/run/every_channel_search.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>

#include "bookdownload/platform/books_folder.h"
#include "bookdownload/window/command_guard.h"
#include "bookdownload/completion_message.h"
#include "bookdownload/progress_text.h"
#include "bookdownload/window/disabled_controls.h"
#include "bookdownload/window/download_status.h"
#include "bookdownload/window/event_pump.h"
#include "bookdownload/window/fewer_chapters_question.h"
#include "bookdownload/window/flag_while.h"
#include "bookdownload/window/grid_cells.h"
#include "bookdownload/version.h"
#include "bookspider/run/channel_hits.h"
#include "bookspider/run/every_channel_search.h"
#include "bookspider/error.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/store/book_paths.h"

namespace bookdownload {
namespace {

constexpr int column_width = 100;

BookRow row_of(const bookspider::BookRecord& record, const std::string& channel) {
  return {QString::fromStdString(record.book_name), QString::fromStdString(record.latest_chapter),
          QString::fromStdString(record.author),    QString::fromStdString(record.update),
          QString::fromStdString(record.book_url),  QString::fromStdString(channel)};
}

QTreeWidgetItem* item_of(const BookRow& row) {
  auto* item = new QTreeWidgetItem(row);
  for (int column = 0; column < row.size(); ++column) item->setTextAlignment(column, Qt::AlignCenter);
  return item;
}

}  // namespace

ColumnsAndScraper::ColumnsAndScraper() : ColumnsAndScraper(BOOKSPIDER_SITE, {}) {}

ColumnsAndScraper::ColumnsAndScraper(const std::string& base_url, bookspider::Limits limits)
    : channel_sites(base_url, limits, std::cerr) {}

BookDownload::BookDownload() { init_ui(); }

BookDownload::BookDownload(std::string base_url, bookspider::Limits limits)
    : ColumnsAndScraper(base_url, limits) {
  init_ui();
}

void BookDownload::init_ui() {
  pages = new QTabWidget(this);
  pages->setDocumentMode(true);
  setCentralWidget(pages);
  pages->addTab(init_search_page(pages), QStringLiteral("搜索"));
  shelf = new ShelfPage(pages);
  pages->addTab(shelf, QStringLiteral("书架"));
  init_status_bar();

  // The reader's path through the keys stays as it was before the books
  // folder and format rows came: title, 搜索, channel, the hits, 开始下载.
  QWidget::setTabOrder(channel, tree);
  QWidget::setTabOrder(tree, package_btn);
  search_entry->setFocus();

  shelf->show_folder(books_folder());
  connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
    // Read when shown: books may have come or gone since, by this window or another program.
    if (pages->widget(index) == shelf && !busy()) run_guarded([this] { refresh_shelf(); });
  });
  connect(shelf->check_button, &QPushButton::clicked, this, [this] {
    run_guarded([this] { check_shelf(); });
    refresh_command_buttons();
  });
  connect(shelf->update_all_button, &QPushButton::clicked, this, [this] {
    run_guarded([this] { update_shelf(); });
    refresh_command_buttons();
  });
  connect(shelf->stop_button, &QPushButton::clicked, this, [this] { shelf_stop_ = true; });
  connect(shelf->open_button, &QPushButton::clicked, this,
          [this] { run_guarded([this] { open_shelf_book(); }); });
  // A double click on a book opens it too, as in a file manager.
  connect(shelf->table, &QTreeWidget::itemDoubleClicked, this,
          [this] { run_guarded([this] { open_shelf_book(); }); });
  connect(shelf->script, &QComboBox::activated, this, [this](int index) {
    run_guarded([this, index] { convert_shelf_book(index); });
    refresh_command_buttons();
  });
  connect(shelf->table, &QTreeWidget::itemSelectionChanged, this,
          [this] { run_guarded([this] { refresh_shelf_buttons(); }); });
  refresh_shelf_buttons();
}

QWidget* BookDownload::init_search_page(QWidget* parent) {
  auto* page = new QWidget(parent);
  // Groups stacked top to bottom, each centred at its natural width; spare
  // height stays below them. The spacing is the 5 px of both neighbours.
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(10, 5, 10, 5);
  stack->setSpacing(10);
  stack->addWidget(init_search_group(page), 0, Qt::AlignHCenter);
  stack->addWidget(init_hit_group(page), 0, Qt::AlignHCenter);
  stack->addStretch();
  return page;
}

void BookDownload::init_status_bar() {
  // Made with the window, so the window does not grow when a download starts.
  QStatusBar& bar = *statusBar();
  status_line = new QLabel(&bar);
  status_line->setContentsMargins(8, 0, 8, 0);
  bar.addWidget(status_line, 1);
  progress_bar = new QProgressBar(&bar);
  progress_bar->setFormat(QStringLiteral("%v / %m"));
  progress_bar->setMinimumWidth(220);
  progress_bar->hide();  // until the first download
  bar.addWidget(progress_bar);
}

QList<QWidget*> BookDownload::command_controls() const {
  return {search_entry,
          findChild<QPushButton*>(QStringLiteral("search_button")),
          channel,
          format_choice,
          folder_button,
          tree,
          package_btn,
          update_btn,
          import_button,
          save_channel_button,
          shelf->table,
          shelf->check_button,
          shelf->update_all_button,
          shelf->open_button,
          shelf->script};
}

QGroupBox* BookDownload::init_search_group(QWidget* parent) {
  group_top = new QGroupBox(parent);
  auto* top_grid = new QGridLayout(group_top);
  top_grid->setContentsMargins(40, 10, 40, 10);
  top_grid->setSpacing(0);
  search_entry = new QLineEdit(group_top);
  set_width_in_characters(*search_entry, 30);
  auto* search_button = new QPushButton(QStringLiteral("搜索"), group_top);
  search_button->setObjectName(QStringLiteral("search_button"));
  set_width_in_characters(*search_button, 10);
  connect(search_button, &QPushButton::clicked, this, [this] {
    run_guarded([this] { search(); });
    refresh_command_buttons();
  });
  channel = new QComboBox(group_top);
  channel->setEditable(true);
  // Typed text is not added to the list, and Enter chooses nothing.
  channel->setInsertPolicy(QComboBox::NoInsert);
  fill_channel_picker();
  set_width_in_characters(*channel, 10);
  connect(channel, &QComboBox::activated, this,
          [this](int index) { run_guarded([this, index] { choose_channel(index); }); });

  top_grid->addWidget(new QLabel(QStringLiteral("小说 : "), group_top), 0, 0, Qt::AlignCenter);
  top_grid->addLayout(padded_cell(search_entry, 0, 5, Qt::AlignLeft | Qt::AlignVCenter), 0, 1);
  top_grid->addLayout(padded_cell(search_button, 25, 0, Qt::AlignRight | Qt::AlignVCenter), 0, 2);
  top_grid->addWidget(new QLabel(QStringLiteral("渠道 : "), group_top), 1, 0, Qt::AlignCenter);
  top_grid->addLayout(padded_cell(channel, 0, 5, Qt::AlignLeft | Qt::AlignVCenter), 1, 1);
  import_button = command_button(group_top, QStringLiteral("导入书源…"), QStringLiteral("import_button"),
                                 QStringLiteral("把阅读软件的书源文件（JSON）变成渠道文件"),
                                 [this] { import_sources(); });
  top_grid->addLayout(padded_cell(import_button, 25, 0, Qt::AlignRight | Qt::AlignVCenter), 1, 2);

  format_choice = new FormatChoice(group_top);
  format_choice->setObjectName(QStringLiteral("format_choice"));
  set_width_in_characters(*format_choice, 10);
  top_grid->addWidget(new QLabel(QStringLiteral("格式 : "), group_top), 2, 0, Qt::AlignCenter);
  top_grid->addLayout(padded_cell(format_choice, 0, 5, Qt::AlignLeft | Qt::AlignVCenter), 2, 1);

  // The label is as wide as the entry above it; BooksFolderChoice fits the path into it.
  folder_label = new QLabel(group_top);
  folder_label->setObjectName(QStringLiteral("folder_label"));
  folder_label->setFixedWidth(search_entry->width());
  folder_button = new QPushButton(QStringLiteral("保存到…"), group_top);
  folder_button->setObjectName(QStringLiteral("folder_button"));
  set_width_in_characters(*folder_button, 10);
  // Made before the hit group, whose "更新" asks the books folder.
  books_folder_choice_ = std::make_unique<BooksFolderChoice>(
      *folder_label, *folder_button, [this] { run_guarded([this] { books_folder_changed(); }); });
  top_grid->addWidget(new QLabel(QStringLiteral("文件夹 : "), group_top), 3, 0, Qt::AlignCenter);
  top_grid->addLayout(padded_cell(folder_label, 0, 5, Qt::AlignLeft | Qt::AlignVCenter), 3, 1);
  top_grid->addLayout(padded_cell(folder_button, 25, 0, Qt::AlignRight | Qt::AlignVCenter), 3, 2);
  return group_top;
}

QPushButton* BookDownload::command_button(QWidget* parent, const QString& text, const QString& name,
                                          const QString& tip, std::function<void()> command) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  set_width_in_characters(*button, 10);
  connect(button, &QPushButton::clicked, this, [this, command = std::move(command)] {
    run_guarded(command);
    refresh_command_buttons();
  });
  return button;
}

QGroupBox* BookDownload::init_hit_group(QWidget* parent) {
  auto* group_buttom = new QGroupBox(QStringLiteral("详情信息"), parent);
  auto* lower_grid = new QGridLayout(group_buttom);
  lower_grid->setContentsMargins(15, 5, 15, 5);
  lower_grid->setSpacing(0);

  tree = new QTreeWidget(group_buttom);
  tree->setRootIsDecorated(false);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setColumnCount(static_cast<int>(columns.size()));
  tree->setHeaderLabels(QStringList(columns.begin(), columns.end()));
  tree->header()->setDefaultAlignment(Qt::AlignCenter);
  tree->header()->setStretchLastSection(false);
  for (int column = 0; column < tree->columnCount(); ++column) {
    tree->setColumnWidth(column, column_width);
  }
  // The table's own scrollbar scrolls its view and follows it, for the
  // window's whole life; always shown, so the table never changes width.
  tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  tree->setFixedWidth(tree->header()->length() + 2 * tree->frameWidth() +
                      tree->verticalScrollBar()->sizeHint().width());

  init_tree(group_buttom);
  lower_grid->addLayout(padded_cell(tree, 15, 0, Qt::AlignRight | Qt::AlignVCenter), 0, 0);

  package_btn = new QPushButton(QStringLiteral("开始下载"), group_buttom);
  set_width_in_characters(*package_btn, 10);
  connect(package_btn, &QPushButton::clicked, this, [this] {
    run_guarded([this] { start_download(); });
    refresh_command_buttons();
  });
  update_btn = new QPushButton(QStringLiteral("更新"), group_buttom);
  update_btn->setObjectName(QStringLiteral("update_button"));
  set_width_in_characters(*update_btn, 10);
  connect(update_btn, &QPushButton::clicked, this, [this] {
    run_guarded([this] { start_update(); });
    refresh_command_buttons();
  });
  save_channel_button =
      command_button(group_buttom, QStringLiteral("保存为渠道"), QStringLiteral("save_channel_button"),
                     QStringLiteral("把自动识别出的网站写成渠道文件，放进渠道文件夹"),
                     [this] { save_learned_channel(); });
  connect(tree, &QTreeWidget::itemSelectionChanged, this,
          [this] { run_guarded([this] { refresh_update_button(); }); });
  refresh_update_button();
  refresh_save_channel_button();
  // Rows 1 to 8 and column 1 stay empty, so the buttons sit right under the table, centred on it.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(20);
  buttons->addStretch();
  buttons->addWidget(package_btn);
  buttons->addWidget(update_btn);
  buttons->addWidget(save_channel_button);
  buttons->addStretch();
  auto* button_row = new QWidget(group_buttom);
  button_row->setLayout(buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  lower_grid->addLayout(padded_cell(button_row, 0, 5, Qt::AlignCenter), 9, 0, 1, 2);
  return group_buttom;
}

void BookDownload::choose_channel(int index) {
  try {
    const std::size_t channels = channel_sites.channels().size();
    if (static_cast<std::size_t>(index) > channels) return;  // 自动识别: the learned site stays
    if (static_cast<std::size_t>(index) == channels) {
      channel_sites.choose_every_channel();
    } else {
      channel_sites.choose(static_cast<std::size_t>(index));
    }
  } catch (...) {
    channel->setCurrentIndex(static_cast<int>(channel_sites.chosen()));
    throw;
  }
  // The hits were another channel's: their links are not this one's books.
  init_tree();
  refresh_save_channel_button();
}

void BookDownload::init_tree(QWidget* /*group_buttom*/, const QList<BookRow>& book_data) {
  tree->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(book_data.size());
  for (const BookRow& row : book_data) items.append(item_of(row));
  tree->addTopLevelItems(items);
}

void BookDownload::search() {
  const QString searchkey = search_entry->text();
  if (searchkey.isEmpty()) return;
  if (searchkey.startsWith(QStringLiteral("http://")) || searchkey.startsWith(QStringLiteral("https://"))) {
    show_book_at(searchkey.trimmed().toStdString());
    return;
  }
  if (channel_sites.every_channel()) {
    search_every_channel(searchkey);
    return;
  }

  std::vector<bookspider::BookRecord> records;
  {
    const DisabledControls disabled(command_controls());
    statusBar()->showMessage(QStringLiteral("正在搜索…"));
    search_abandoned_ = false;
    EventPump pump;
    // While the site makes the search wait, the foot says so and counts down.
    bool site_waits = false;
    const bookspider::ScopedWaitCallback wait(site().session, [&] {
      const std::chrono::milliseconds left = site().session.site_wait_left();
      if (left > std::chrono::milliseconds::zero()) {
        statusBar()->showMessage(search_wait_text(left));
      } else if (site_waits) {
        statusBar()->showMessage(QStringLiteral("正在搜索…"));
      }
      site_waits = left > std::chrono::milliseconds::zero();
      if (pump.due()) pump.pump();
      return !search_abandoned_;
    });
    try {
      records = site().search_book(searchkey.toStdString());
    } catch (...) {
      statusBar()->clearMessage();
      if (search_abandoned_) return;  // the window is closing: nobody waits for the hits
      throw;
    }
    statusBar()->clearMessage();
  }

  // A page with no hits that the site did not answer with 200 (a moved
  // search page, a refusal) is a failed search, not a title the site lacks.
  const long status = site().session.last_status();
  if (records.empty() && status != 200) {
    status_line->setText(QStringLiteral("搜索失败：网站回答 %1（%2）")
                             .arg(status)
                             .arg(QString::fromStdString(site().session.last_url())));
    return;
  }
  status_line->clear();
  // Every record is in hand before the table is touched, so a failed search keeps the old hits.
  QList<BookRow> rows;
  for (const bookspider::BookRecord& record : records) {
    rows.append(row_of(record, site().channel_name()));
  }
  init_tree(nullptr, rows);
  refresh_update_button();
}

void BookDownload::search_every_channel(const QString& searchkey) {
  const std::vector<bookspider::Channel>& channels = channel_sites.channels();
  const bookspider::Limits& limits = channel_sites.limits();
  const DisabledControls disabled(command_controls());
  // The hits come channel by channel: the earlier ones go at once.
  init_tree();
  status_line->clear();
  status_line->setToolTip({});
  search_abandoned_ = false;
  std::vector<bookspider::ChannelHit> table;
  QStringList silent, failed, reasons;
  std::size_t answered = 0;
  const auto show_state = [&] {
    statusBar()->showMessage(QStringLiteral("正在搜索全部渠道…（%1/%2 个渠道已回答）")
                                 .arg(answered)
                                 .arg(channels.size()));
    QStringList notes;
    if (!silent.isEmpty()) {
      notes << QStringLiteral("%1 未在 %2 秒内回答")
                   .arg(silent.join(QStringLiteral("、")))
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(
                            limits.channel_search_deadline)
                            .count());
    }
    if (!failed.isEmpty()) notes << QStringLiteral("%1 搜索失败").arg(failed.join(QStringLiteral("、")));
    status_line->setText(notes.join(QStringLiteral("；")));
    status_line->setToolTip(reasons.join(QLatin1Char('\n')));
  };
  show_state();
  EventPump pump;
  bookspider::search_every_channel(
      channels, searchkey.toStdString(), limits, limits.channel_search_deadline,
      [&](bookspider::ChannelAnswer answer) {
        const std::string& name = channels[answer.channel].name;
        ++answered;
        if (answer.timed_out || !answer.failure.empty()) {
          (answer.timed_out ? silent : failed).append(QString::fromStdString(name));
          reasons.append(QString::fromStdString(name + "：" + answer.failure));
        }
        for (const bookspider::BookRecord& hit : answer.hits) {
          const std::size_t place = bookspider::place_of_hit(table, hit);
          table.insert(table.begin() + static_cast<std::ptrdiff_t>(place), {name, hit});
          tree->insertTopLevelItem(static_cast<int>(place), item_of(row_of(hit, name)));
        }
        show_state();
        if (pump.due()) pump.pump();
        return !search_abandoned_;
      },
      [&] {
        if (pump.due()) pump.pump();
        return !search_abandoned_;
      });
  statusBar()->clearMessage();
  refresh_update_button();
}

void BookDownload::show_book_at(const std::string& book_url) {
  bookspider::BookRecord record;
  {
    const DisabledControls disabled(command_controls());
    statusBar()->showMessage(QStringLiteral("正在读取…"));
    search_abandoned_ = false;
    EventPump pump;
    const auto wait = [&] {
      if (pump.due()) pump.pump();
      return !search_abandoned_;
    };
    try {
      if (const auto known = channel_sites.channel_of_address(book_url)) {
        // A site a channel knows is read with it.
        choose_channel(static_cast<int>(*known));
        channel->setCurrentIndex(static_cast<int>(*known));
        const bookspider::ScopedWaitCallback waiting(site().session, wait);
        const bookspider::BookNaming naming = bookspider::name_book_at(site(), book_url);
        record = {naming.name, "", naming.author, "", book_url};
      } else {
        try {
          record = channel_sites.learn(book_url, wait);
        } catch (const bookspider::Error& error) {
          // What could not be decided is for the reader: the table keeps its rows.
          statusBar()->clearMessage();
          if (search_abandoned_) return;
          status_line->setText(QString::fromStdString(error.what()).trimmed());
          return;
        }
        fill_channel_picker();  // with 自动识别, after 全部渠道
      }
    } catch (...) {
      statusBar()->clearMessage();
      if (search_abandoned_) return;
      throw;
    }
    statusBar()->clearMessage();
  }
  if (record.book_name.empty()) {
    throw bookspider::Error(book_url + " 的页面没有书名");
  }
  status_line->clear();
  init_tree(nullptr, {row_of(record, site().channel_name())});
  refresh_update_button();
}

void BookDownload::start_download() { download_selected(Fetch::whole_book); }

void BookDownload::start_update() { download_selected(Fetch::only_new); }

void BookDownload::refresh_command_buttons() {
  // Every command control was enabled again when the command ended; those
  // that depend on a selection follow it again.
  run_guarded([this] {
    refresh_update_button();
    refresh_save_channel_button();
    refresh_shelf_buttons();
  });
}

void BookDownload::refresh_update_button() {
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  if (selected.size() != 1 || downloading_) {
    update_btn->setEnabled(false);
    return;
  }
  // Only the book its folder holds: a hit of the same name that is another
  // book would be a first download, into a folder of its own.
  const QTreeWidgetItem& row = *selected.front();
  // With 全部渠道 the hit's own channel says which book it is.
  std::unique_ptr<bookspider::BiQuGe> hit_site;
  if (channel_sites.every_channel()) {
    try {
      hit_site = channel_sites.site_for_channel(row.text(channel_column).toStdString(),
                                                row.text(url_column).toStdString());
    } catch (const bookspider::Error&) {
      update_btn->setEnabled(false);  // its channel is gone: 开始下载 says so
      return;
    }
  }
  bookspider::BiQuGe& hit = hit_site ? *hit_site : site();
  prepare(hit);
  update_btn->setEnabled(hit.can_update(row.text(0).toStdString(),
                                        row.text(url_column).toStdString(),
                                        row.text(2).toStdString()));
}

void BookDownload::download_selected(Fetch fetch) {
  QPushButton& button = fetch == Fetch::whole_book ? *package_btn : *update_btn;
  button.setEnabled(false);
  show_information(fetch == Fetch::whole_book ? QStringLiteral("开始下载")
                                              : QStringLiteral("开始更新"));

  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  if (selected.size() != 1) {
    button.setEnabled(true);
    refresh_update_button();
    return;
  }
  const QTreeWidgetItem& row = *selected.front();
  const std::string book_name = row.text(0).toStdString();
  const std::string book_url = row.text(url_column).toStdString();
  const std::string author = row.text(2).toStdString();
  // What the last check found of this book no longer holds, whatever the run does.
  shelf_counts_.erase(bookspider::BookPaths::for_book(book_name, books_folder()).book_path);

  // With 全部渠道 the hit's own channel downloads it.
  std::unique_ptr<bookspider::BiQuGe> hit_site;
  if (channel_sites.every_channel()) {
    hit_site = channel_sites.site_for_channel(row.text(channel_column).toStdString(),
                                              row.text(url_column).toStdString());
  }
  bookspider::DownloadReport report;
  try {
    bookspider::BiQuGe& runner = hit_site ? *hit_site : site();
    report = run_download(runner, book_name, book_url, author, fetch);
    if (report.fewer_chapters && !quit_requested_ && fewer_chapters_allowed(this, report)) {
      const FlagWhile allowed(runner.allow_fewer);
      report = run_download(runner, book_name, book_url, author, fetch);
    }
    shelf_counts_.erase(report.book_file.parent_path());
  } catch (...) {
    // The controls are enabled again, so the reader may try again once the
    // cause (say, a file in the way) is gone; one who chose to quit has gone.
    refresh_update_button();
    if (quit_requested_) close();
    throw;
  }
  refresh_update_button();
  if (quit_requested_) {
    close();  // no completion box: the reader is leaving
    return;
  }
  refresh_shelf();  // the book is on it now, or has grown
  show_information(completion_message(report));
}

void BookDownload::prepare(bookspider::BiQuGe& site) const {
  site.books_folder = books_folder();
  site.script_tables = script_tables_folder();
}

bookspider::DownloadReport BookDownload::run_download(bookspider::BiQuGe& site,
                                                      const std::string& book_name,
                                                      const std::string& book_url,
                                                      const std::string& author, Fetch fetch) {
  const DisabledControls disabled(command_controls());
  DownloadStatus status(*progress_bar, *status_line);
  status.show_start();
  quit_requested_ = false;
  prepare(site);
  site.formats = format_choice->formats();
  bookspider::DownloadReport report;
  {
    const FlagWhile downloading(downloading_);
    EventPump pump;
    const auto observer = [&](const bookspider::DownloadProgress& progress) {
      // However often the run calls, the widgets change only as often as they
      // are painted; show_outcome gives the final count.
      if (pump.due()) {
        status.show_progress(progress);
        pump.pump();
      }
      return quit_requested_ ? bookspider::RunControl::stop : bookspider::RunControl::go_on;
    };
    try {
      report = fetch == Fetch::whole_book ? site.start(book_name, book_url, observer, author)
                                          : site.update(book_name, book_url, observer, author);
    } catch (...) {
      close_question_.dismiss();
      throw;
    }
  }
  // The question was about a download that has ended: closing is harmless now.
  close_question_.dismiss();
  status.show_outcome(report, completion_message(report));
  return report;
}

void BookDownload::closeEvent(QCloseEvent* event) {
  if (downloading_ && !quit_requested_) {
    event->ignore();
    close_question_.ask();
    return;
  }
  search_abandoned_ = true;  // ends a search under way: nothing is lost
  shelf_stop_ = true;        // and a check: it only counts
  QMainWindow::closeEvent(event);
}

void BookDownload::show_information(const QString& text) {
  QMessageBox::information(this, QStringLiteral("Information"), text);
}

}  // namespace bookdownload
