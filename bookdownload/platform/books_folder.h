#pragma once

#include <filesystem>

namespace bookdownload {

// The folder books are kept in: the one the reader chose (保存到… in the
// window), else 小说 in the user's documents folder. It may not exist yet.
std::filesystem::path books_folder();

// Keeps `folder` as the books folder for the window and the terminal.
void remember_books_folder(const std::filesystem::path& folder);

// Where OpenCC's tables are when they come with the program (the Windows
// zip's "opencc" folder beside it); empty where OpenCC's own are used.
std::filesystem::path script_tables_folder();

}  // namespace bookdownload
