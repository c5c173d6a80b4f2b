#include "bookspider/stack_trace.h"

// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace bookspider {
namespace {

// GCC's symbols carry Itanium-mangled names; DbgHelp knows only MSVC's.
std::string demangled(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? readable.get() : name;
}

std::string module_name(HANDLE process, DWORD64 address) {
  IMAGEHLP_MODULE64 module{};
  module.SizeOfStruct = sizeof module;
  if (!SymGetModuleInfo64(process, address, &module)) return "?";
  return module.ModuleName;
}

// "module!function+0x21 (file:line) [0x…]", as much of it as the symbols give.
std::string describe_frame(HANDLE process, bool symbols, void* frame) {
  const auto address = reinterpret_cast<DWORD64>(frame);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(address));
  if (!symbols) return std::string("[") + hex + "]";
  std::string line = module_name(process, address);

  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = MAX_SYM_NAME;
  DWORD64 offset = 0;
  if (SymFromAddr(process, address, &offset, symbol)) {
    char displacement[32];
    std::snprintf(displacement, sizeof displacement, "+0x%llx",
                  static_cast<unsigned long long>(offset));
    line += "!" + demangled(symbol->Name) + displacement;
  }
  IMAGEHLP_LINE64 source{};
  source.SizeOfStruct = sizeof source;
  DWORD column = 0;
  if (SymGetLineFromAddr64(process, address, &column, &source) && source.FileName) {
    line += " (" + std::string(source.FileName) + ":" + std::to_string(source.LineNumber) + ")";
  }
  return line + " [" + hex + "]";
}

}  // namespace

std::vector<void*> capture_stack() {
  void* addresses[64];
  const USHORT depth = CaptureStackBackTrace(1, 64, addresses, nullptr);
  return std::vector<void*>(addresses, addresses + depth);
}

std::vector<std::string> describe_stack(const std::vector<void*>& addresses) {
  // DbgHelp keeps one state per process and must not be entered by two
  // threads at once; errors are reported from worker threads too.
  static std::mutex dbghelp;
  const std::lock_guard lock(dbghelp);
  const HANDLE process = GetCurrentProcess();
  SymSetOptions(SymGetOptions() | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
  const bool symbols = SymInitialize(process, nullptr, TRUE);
  std::vector<std::string> frames;
  for (void* frame : addresses) {
    if (!frame) break;  // past the thread's first frame: Wine's walk goes on into garbage
    frames.push_back(describe_frame(process, symbols, frame));
  }
  if (symbols) SymCleanup(process);
  return frames;
}

}  // namespace bookspider
