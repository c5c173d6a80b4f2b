/*
 * Converts text between Chinese scripts through OpenCC's C interface. A name is checked against
 * the list of choices, turned into a configuration file and opened as a Converter, which the
 * returned function then calls for each text. Failures inside OpenCC, thrown or returned, come out
 * as Error.
 */
#include "bookspider/store/chinese_script.h"

#include <opencc/opencc.h>

#include <memory>
#include <string>

#include "bookspider/error.h"
#include "bookspider/store/files.h"

namespace bookspider {
namespace {

// One OpenCC converter, shared by the copies of the conversion that hold it.
class Converter {
 public:
  // When open throws, the destructor does not run, so opencc_close is never given a failed handle.
  explicit Converter(const std::string& configuration) : handle_(open(configuration)) {}
  ~Converter() { opencc_close(handle_); }
  // A copy would close the same handle a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string convert(std::string_view text) const {
    struct Free {
      void operator()(char* text) const { opencc_convert_utf8_free(text); }
    };
    // The buffer belongs to OpenCC and must go back through its own free function, also when an
    // Error is thrown.
    std::unique_ptr<char, Free> converted;
    try {
      converted.reset(opencc_convert_utf8(handle_, text.data(), text.size()));
    } catch (const std::exception& error) {
      throw Error(std::string("converting text failed: ") + error.what());
    }
    if (!converted) throw Error(std::string("converting text failed: ") + opencc_error());
    return converted.get();
  }

 private:
  // OpenCC's C functions let its C++ exceptions through (a damaged table
  // throws from the trie reader), as well as answering -1.
  static opencc_t open(const std::string& configuration) {
    const auto failed = [&](const std::string& why) {
      return Error("the character tables " + configuration + " could not be read: " + why);
    };
    opencc_t handle;
    try {
      handle = opencc_open(configuration.c_str());
    } catch (const std::exception& error) {
      throw failed(error.what());
    }
    if (handle == reinterpret_cast<opencc_t>(-1)) throw failed(opencc_error());
    return handle;
  }

  opencc_t handle_;
};

}  // namespace

const std::vector<ScriptChoice>& script_choices() {
  // Static, because script_choice_named hands out pointers into this list.
  static const std::vector<ScriptChoice> choices = {
      {"", "原文"},
      {"s2t", "繁體"},
      {"s2twp", "繁體（台灣用詞）"},
      {"s2hk", "繁體（香港）"},
      {"t2s", "简体"},
  };
  return choices;
}

const ScriptChoice* script_choice_named(std::string_view name) {
  for (const ScriptChoice& choice : script_choices()) {
    if (choice.name == name) return &choice;
  }
  return nullptr;
}

TextConversion chinese_script_conversion(std::string_view name,
                                         const std::filesystem::path& tables_folder) {
  if (!script_choice_named(name)) {
    throw Error("unknown character conversion \"" + std::string(name) + "\"; known: s2t, "
                "s2twp, s2hk, t2s");
  }
  // The empty name passes the check above as a listed choice; it gives an empty function, and no
  // tables are opened.
  if (name.empty()) return {};
  const std::string file = std::string(name) + ".json";
  std::error_code error;
  const std::filesystem::path beside = tables_folder / utf8_path(file);
  // For "s2t", the s2t.json in tables_folder is used by its path if it is there; otherwise the
  // bare file name leaves the search to OpenCC.
  const std::string configuration =
      !tables_folder.empty() && std::filesystem::is_regular_file(beside, error)
          ? path_text(beside)
          : file;
  // std::function needs a callable it can copy, which Converter is not; the copies share one, and
  // the last to go closes it.
  auto converter = std::make_shared<const Converter>(configuration);
  return [converter](std::string_view text) { return converter->convert(text); };
}

}  // namespace bookspider
