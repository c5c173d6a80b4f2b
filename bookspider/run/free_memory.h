#pragma once

namespace bookspider {

// Hands memory that was freed back to the system. glibc keeps what a thread
// freed in that thread's own heap, so after one worker parsed a huge page
// another worker's parse would add to the process's memory instead of
// reusing it. Elsewhere (one heap for all threads) it does nothing.
void return_freed_memory();

}  // namespace bookspider
