// The SHA-1 digest of a byte string, for keys that must match what other
// tools compute from the same text (not for security).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nuv {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest sha1(std::string_view bytes);

}  // namespace nuv
