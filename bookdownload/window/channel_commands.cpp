// The window's commands on channel files: the members that import a
// reader's book sources and save the channel learned of a site.
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/window/book_download.h"
#include "bookdownload/window/disabled_controls.h"
#include "bookdownload/window/event_pump.h"
#include "bookspider/channel/channel_placing.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// The first line of a summary as the box's text, the rest as its details.
void show_summary(QWidget& parent, const QString& title, const std::string& summary) {
  const QString text = QString::fromStdString(summary).trimmed();
  const qsizetype line_end = text.indexOf(QLatin1Char('\n'));
  QMessageBox box(QMessageBox::Information, title, line_end < 0 ? text : text.left(line_end),
                  QMessageBox::Ok, &parent);
  if (line_end >= 0) box.setDetailedText(text.mid(line_end + 1));
  box.exec();
}

}  // namespace

void BookDownload::fill_channel_picker() {
  channel->clear();
  for (const bookspider::Channel& found : channel_sites.channels()) {
    channel->addItem(QString::fromStdString(found.name));
    const std::string where = found.file.empty() ? found.root : found.root + "\n" + found.file;
    channel->setItemData(channel->count() - 1, QString::fromStdString(where), Qt::ToolTipRole);
  }
  channel->addItem(QString::fromUtf8(every_channel_entry));
  channel->setItemData(channel->count() - 1, QStringLiteral("每个渠道同时搜索"), Qt::ToolTipRole);
  const std::size_t learned = channel_sites.channels().size() + 1;
  if (channel_sites.chosen() == learned) {
    channel->addItem(QString::fromUtf8(bookspider::learned_channel_name.data(),
                                       static_cast<qsizetype>(bookspider::learned_channel_name.size())));
  }
  channel->setCurrentIndex(channel_sites.every_channel() ? static_cast<int>(learned) - 1
                                                         : static_cast<int>(channel_sites.chosen()));
}

void BookDownload::refresh_save_channel_button() {
  save_channel_button->setEnabled(!busy() && !channel_sites.every_channel() &&
                                  channel_sites.chosen() == channel_sites.channels().size() + 1);
}

void BookDownload::import_sources() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("导入书源"),
      QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
      QStringLiteral("书源 (*.json *.txt);;所有文件 (*)"));
  if (chosen.isEmpty()) return;  // cancelled
  const std::filesystem::path folder = reader_folder() / "channels";
  bookspider::SourcesImport imported;
  {
    const DisabledControls disabled(command_controls());
    try {
      imported = bookspider::import_sources_into(
          bookspider::utf8_path(QDir::cleanPath(chosen).toStdString()), folder);
    } catch (const std::exception& failure) {
      QMessageBox::warning(this, QStringLiteral("导入书源"),
                           QStringLiteral("无法导入：%1").arg(QString::fromStdString(failure.what())));
      return;
    }
    channel_sites.reload(std::cerr);
    fill_channel_picker();
  }
  status_line->setText(QStringLiteral("导入 %1 个书源，%2 个无法导入")
                           .arg(imported.channels)
                           .arg(imported.refused));
  show_summary(*this, QStringLiteral("导入书源"), imported.summary());
}

void BookDownload::save_learned_channel() {
  std::optional<ChannelSites::LearnedChannel> learned;
  {
    const DisabledControls disabled(command_controls());
    statusBar()->showMessage(QStringLiteral("正在读取网站的搜索…"));
    search_abandoned_ = false;
    EventPump pump;
    try {
      learned = channel_sites.learned_channel([&] {
        if (pump.due()) pump.pump();
        return !search_abandoned_;
      });
    } catch (...) {
      statusBar()->clearMessage();
      if (search_abandoned_) return;  // the window is closing
      throw;
    }
    statusBar()->clearMessage();
  }
  if (!learned) return;
  bookspider::PlacedChannel placed;
  try {
    placed = bookspider::place_channel_file(reader_folder() / "channels", learned->name, learned->text);
  } catch (const std::exception& failure) {
    status_line->setText(QStringLiteral("无法保存渠道：%1").arg(QString::fromStdString(failure.what())));
    return;
  }
  const QString file = QDir::toNativeSeparators(QString::fromStdString(bookspider::path_text(placed.file)));
  switch (placed.how) {
    case bookspider::ChannelPlacing::written:
      status_line->setText(QStringLiteral("渠道已保存：%1").arg(file));
      break;
    case bookspider::ChannelPlacing::unchanged:
      status_line->setText(QStringLiteral("渠道已在：%1").arg(file));
      break;
    case bookspider::ChannelPlacing::no_room:
      status_line->setText(QStringLiteral("无法保存渠道：渠道文件夹里同名的文件太多"));
      return;
  }
  if (!learned->no_search.empty()) {
    status_line->setText(status_line->text() + QStringLiteral("（没有搜索：%1）")
                                                   .arg(QString::fromStdString(learned->no_search)));
  }
  status_line->setToolTip(file);
  channel_sites.reload(std::cerr);
  fill_channel_picker();
}

}  // namespace bookdownload
