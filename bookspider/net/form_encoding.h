#pragma once

#include <string>
#include <string_view>

namespace bookspider {

// "name=value" by the application/x-www-form-urlencoded rules: UTF-8 bytes
// percent-encoded with uppercase hex digits, a space as "+".
std::string encode_form_field(std::string_view name, std::string_view value);

}  // namespace bookspider
