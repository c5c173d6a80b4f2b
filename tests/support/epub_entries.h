/*
 * Reads a zip archive whole into memory through libzip, so that tests can check the order, content
 * and header details of its entries. zip_entries() builds the list and throws on the first
 * failure; entry_named() searches a list built that way.
 */
#pragma once

#include <zip.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bookspider/store/files.h"

// One file of a zip archive, as the archive holds it.
struct ZipEntry {
  std::string name;
  std::string content;
  bool stored = false;           // not compressed
  int local_extra_fields = 0;    // extra fields in the entry's local header
};

// Every entry of the zip archive at `path`, in the archive's order.
inline std::vector<ZipEntry> zip_entries(const std::filesystem::path& path) {
  int code = 0;
  // ZIP_CHECKCONS also refuses an archive whose headers disagree, and zip_discard closes it
  // without writing anything back.
  const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
      zip_open(bookspider::path_text(path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code),
      &zip_discard);
  if (!archive) throw std::runtime_error("cannot open " + path.string() + " as a zip archive");
  std::vector<ZipEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0) throw std::runtime_error("stat");
    ZipEntry entry;
    entry.name = stat.name;
    entry.stored = stat.comp_method == ZIP_CM_STORE;
    entry.local_extra_fields =
        zip_file_extra_fields_count(archive.get(), index, ZIP_FL_LOCAL);
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(archive.get(), index, 0), &zip_fclose);
    if (!file) throw std::runtime_error("cannot read " + entry.name);
    // stat.size is the uncompressed size, so the read below must deliver exactly that many bytes.
    entry.content.resize(stat.size);
    if (zip_fread(file.get(), entry.content.data(), stat.size) !=
        static_cast<zip_int64_t>(stat.size)) {
      throw std::runtime_error("short read of " + entry.name);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Gives the first entry of that name, or null. The pointer leads into `entries` and is valid only
// while that vector lives unchanged.
inline const ZipEntry* entry_named(const std::vector<ZipEntry>& entries, const std::string& name) {
  for (const ZipEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}
