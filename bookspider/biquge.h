#pragma once

// The library's header for programs written against it: the scraper, its
// search, chapter list and download. Kept where callers have always
// included it from; the class itself lives with the download run.
#include "bookspider/run/biquge.h"
