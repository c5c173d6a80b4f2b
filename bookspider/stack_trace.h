#pragma once

#include <string>
#include <vector>

namespace bookspider {

// Return addresses of the calling thread's stack, innermost first, without
// this function's own frame. Cheap: naming them is left to describe_stack,
// which runs only when a report is written.
std::vector<void*> capture_stack();

// One readable line a frame, with demangled function names where the
// platform can name them. Empty where the platform gives no stack.
std::vector<std::string> describe_stack(const std::vector<void*>& addresses);

}  // namespace bookspider
