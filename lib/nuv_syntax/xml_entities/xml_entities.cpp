#include "nuv_syntax/xml_entities/xml_entities.h"

#include <cstring>

#include "nuv_syntax/perfect_hash/perfect_hash.h"

namespace nuv {
namespace {

#include "nuv_syntax/xml_entities/xml_entities.inc"

static_assert(kEntityMaxLength < sizeof(XmlEntity::text));

// Reads an optional "+" and then digits of `radix` as an unsigned 32-bit
// number; anything else, no digits or overflow gives nothing.
std::optional<uint32_t> parse_u32(std::string_view digits, uint32_t radix) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = uint32_t(c - '0');
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = uint32_t(c - 'a' + 10);
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = uint32_t(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (value > (UINT32_MAX - digit) / radix) return std::nullopt;
    value = value * radix + digit;
  }
  return value;
}

// The character a reference's name stands for, if it can be decoded.
std::optional<char32_t> decode_reference(std::string_view name) {
  if (name.empty() || name.front() != '#') return lookup_xml_entity(name);
  name.remove_prefix(1);
  // Only a lowercase "x" selects hexadecimal; "#X41" is read as decimal and fails.
  const bool hex = !name.empty() && name.front() == 'x';
  if (hex) name.remove_prefix(1);
  const std::optional<uint32_t> value = parse_u32(name, hex ? 16 : 10);
  if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
  return char32_t(*value);
}

}  // namespace

constinit const std::span<const XmlEntity> XML_ENTITIES{kEntityTable};

std::optional<char32_t> lookup_xml_entity(std::string_view name) {
  if (name.size() < kEntityMinLength || name.size() > kEntityMaxLength) return std::nullopt;
  const XmlEntity& entry =
      kEntityTable[perfect_hash::slot(name, kEntityShape, kEntityDisplacement)];
  if (entry.length != name.size() || std::memcmp(entry.text, name.data(), name.size()) != 0) {
    return std::nullopt;
  }
  return char32_t(entry.code_point);
}

void decode_jsx_entities(std::string_view text, std::optional<StringBuilder>& slot,
                         size_t capacity_hint, Allocator& allocator) {
  size_t pending = 0;  // start of the text not yet copied
  size_t pos = 0;
  while (true) {
    size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    const size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) break;
    // An "&" before the ";" restarts the reference; the earlier one is text.
    amp = text.rfind('&', semi);

    if (!slot) slot.emplace(StringBuilder::with_capacity_in(capacity_hint, allocator));
    StringBuilder& out = *slot;
    out.push_str(text.substr(pending, amp - pending));
    pending = semi + 1;

    if (const std::optional<char32_t> c = decode_reference(text.substr(amp + 1, semi - amp - 1))) {
      out.push(*c);
    } else {
      out.push_str(text.substr(amp, semi + 1 - amp));
    }
    pos = semi + 1;
  }
  if (slot) slot->push_str(text.substr(pending));
}

}  // namespace nuv
