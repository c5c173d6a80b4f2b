#include "bookdownload/platform/channel_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <system_error>

#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// A fixed name rather than the application's: the window, the terminal and
// a test program all read the same reader's folder.
constexpr const char* program_folder = "bookdownload";

std::filesystem::path path_of(const QString& folder) {
  return bookspider::utf8_path(QDir::cleanPath(folder).toStdString());
}

}  // namespace

std::filesystem::path reader_folder() {
  return path_of(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) /
         program_folder;
}

std::vector<std::filesystem::path> channel_folders() {
  std::vector<std::filesystem::path> candidates{reader_folder() / "channels"};
  // Without an application object there is no program folder to ask for.
  if (QCoreApplication::instance()) {
    const QString program_dir = QCoreApplication::applicationDirPath();
    candidates.push_back(path_of(program_dir + QStringLiteral("/channels")));
    // An installation under any prefix: PREFIX/bin beside PREFIX/share.
    candidates.push_back(path_of(program_dir + QStringLiteral("/../share/bookdownload/channels")));
  }
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    candidates.push_back(path_of(data + QStringLiteral("/bookdownload/channels")));
  }

  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> seen;  // canonical forms, so a folder named twice is read once
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::is_directory(candidate, error)) continue;
    auto canonical = std::filesystem::weakly_canonical(candidate, error);
    if (error) canonical = candidate;
    if (std::ranges::find(seen, canonical) != seen.end()) continue;
    seen.push_back(canonical);
    folders.push_back(candidate);
  }
  return folders;
}

bookspider::FoundChannels find_program_channels(const std::string& built_in_root) {
  return bookspider::find_channels(built_in_root, channel_folders());
}

}  // namespace bookdownload
