#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bookspider/channel/channel_file.h"

namespace bookdownload {

// The reader's own folder for the program: "bookdownload" in the user's
// configuration folder (~/.config/bookdownload on Linux, as XDG_CONFIG_HOME
// says; %LOCALAPPDATA%\bookdownload on Windows). It may not exist yet.
std::filesystem::path reader_folder();

// Where channel files are looked for, first found first: the reader's own
// (reader_folder()/channels), the "channels" folder beside the program (the
// Windows zip's), and bookdownload/channels in the data folders (the Linux
// package's, under share/). Only folders that exist, each once.
std::vector<std::filesystem::path> channel_folders();

// The channels the program offers: the built-in one at `built_in_root`
// first, then those of the files in channel_folders().
bookspider::FoundChannels find_program_channels(const std::string& built_in_root);

}  // namespace bookdownload
