#pragma once

#include <fstream>
#include <string>

// VmHWM of /proc/self/status: the most resident memory the process has had,
// in KiB; -1 where there is no such file (Linux only).
inline long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}
