#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// The media type of an image by its first bytes ("image/jpeg", "image/png",
// "image/gif", "image/webp": those every EPUB reader shows); empty for
// anything else, whatever the answer's Content-Type said.
std::string image_media_type(std::string_view bytes);

}  // namespace bookspider
