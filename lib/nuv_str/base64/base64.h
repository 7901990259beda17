// Standard base64 ("+" and "/", padded with "=") of a byte string.
#pragma once

#include <string>
#include <string_view>

namespace nuv {

// The encoded text: 4 characters per 3 bytes, the last group padded.
std::string base64_encode(std::string_view bytes);

}  // namespace nuv
