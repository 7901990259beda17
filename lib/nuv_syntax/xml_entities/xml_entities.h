// Character references in JSX text and attribute strings: the named
// entities of HTML 4.01 plus &apos;, and decimal or hexadecimal references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/string_builder/string_builder.h"

namespace nuv {

// One position of the entity table; an unused position has length 0.
struct XmlEntity {
  char text[9];  // NUL-padded; the longest names have 8 bytes
  uint8_t length;
  uint16_t code_point;  // every entity lies in the Basic Multilingual Plane

  std::string_view name() const { return {text, length}; }
};

// The entity map as its static perfect-hash table (unused positions
// included). Names are case-sensitive.
extern const std::span<const XmlEntity> XML_ENTITIES;

// The code point of the entity `name` (without "&" and ";"), if there is one.
std::optional<char32_t> lookup_xml_entity(std::string_view name);

// Decodes the character references in `text`. `slot` must come in empty and
// stays empty when no reference ("&" ... ";") occurs; the caller then uses
// `text` unchanged. Otherwise `slot` holds a builder, created with
// `capacity_hint` bytes (callers pass the text's length), containing the
// decoded text. References that cannot be decoded are copied verbatim.
void decode_jsx_entities(std::string_view text, std::optional<StringBuilder>& slot,
                         size_t capacity_hint, Allocator& allocator);

}  // namespace nuv
