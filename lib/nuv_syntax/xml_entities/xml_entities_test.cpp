/*
 * Checks the entity table and the decoder of JSX character references. The lookup tests walk the
 * whole table, compare chosen code points and try near misses. The decoding cases are parameters
 * of one test, each run with a fresh arena and an empty slot, and they tell a rebuilt text from
 * one where the slot must stay empty. The last two tests watch the builder's capacity and the
 * arena's cursor.
 */
#include "nuv_syntax/xml_entities/xml_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv {
namespace {

TEST(XmlEntitiesTest, TableHas253EntriesThatFindThemselves) {
  size_t count = 0;
  for (const XmlEntity& entry : XML_ENTITIES) {
    if (entry.length == 0) continue;
    ++count;
    // A failed lookup gives an empty optional, which equals no code point, so an entry stored
    // where its hash does not lead is caught here.
    EXPECT_EQ(lookup_xml_entity(entry.name()), char32_t(entry.code_point)) << entry.name();
  }
  EXPECT_EQ(count, 253u);
}

TEST(XmlEntitiesTest, CodePoints) {
  struct Case {
    std::string_view name;
    char32_t code_point;
  };
  // Pairs such as `Agrave` 0xC0 and `agrave` 0xE0 pin the case sensitivity; `lang` and `rang` have
  // their HTML 4 code points.
  const Case cases[] = {
      {"quot", 0x22},    {"amp", 0x26},      {"apos", 0x27},      {"lt", 0x3C},
      {"gt", 0x3E},      {"nbsp", 0xA0},     {"shy", 0xAD},       {"Agrave", 0xC0},
      {"agrave", 0xE0},  {"times", 0xD7},    {"divide", 0xF7},    {"yuml", 0xFF},
      {"OElig", 0x152},  {"Yuml", 0x178},    {"fnof", 0x192},     {"circ", 0x2C6},
      {"Omega", 0x3A9},  {"sigmaf", 0x3C2},  {"sigma", 0x3C3},    {"thetasym", 0x3D1},
      {"piv", 0x3D6},    {"zwj", 0x200D},    {"bull", 0x2022},    {"euro", 0x20AC},
      {"image", 0x2111}, {"weierp", 0x2118}, {"alefsym", 0x2135}, {"crarr", 0x21B5},
      {"hArr", 0x21D4},  {"sdot", 0x22C5},   {"lang", 0x2329},    {"rang", 0x232A},
      {"loz", 0x25CA},   {"hearts", 0x2665}, {"diams", 0x2666},
  };
  for (const Case& k : cases) EXPECT_EQ(lookup_xml_entity(k.name), k.code_point) << k.name;
}

TEST(XmlEntitiesTest, UnknownNamesAreNotFound) {
  // "thexasym" and "Agrbve" keep the bytes the hash sees; only the
  // comparison can reject them.
  const std::string_view names[] = {"",         "a",
                                    "AMP",      "Amp",
                                    "apo",      "aposx",
                                    "euros",    "thetasymx",
                                    "thexasym", "Agrbve",
                                    "hellip;",  "nbsp ",
                                    "NotEqual", std::string_view("hearts", 7)};
  // With its NUL counted, "hearts" has seven bytes and must not match the entry of six, whose
  // padding holds a NUL at that place too.
  for (const std::string_view name : names) {
    EXPECT_FALSE(lookup_xml_entity(name).has_value()) << name;
  }
}

struct DecodeCase {
  std::string_view input;
  std::optional<std::string_view> expected;  // nullopt: the slot stays empty
};

// GoogleTest finds this through argument-dependent lookup and prints a failing case as its quoted
// input.
void PrintTo(const DecodeCase& k, std::ostream* os) { *os << '"' << k.input << '"'; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decodes) {
  const DecodeCase& k = GetParam();
  // Declared before the slot, so that the arena outlives the builder that allocates from it.
  Allocator arena;
  std::optional<StringBuilder> slot;
  decode_jsx_entities(k.input, slot, k.input.size(), arena);
  ASSERT_EQ(slot.has_value(), k.expected.has_value());
  if (slot) {
    EXPECT_EQ(slot->into_str(), *k.expected);
  }
}

// A reference that cannot be decoded still fills the slot, with text equal to the input; nullopt
// stands only for input without an "&" followed by a ";". In "&a&b&amp;;" the last "&" before the
// first ";" starts the reference, so "&a&b" is copied, "&amp;" becomes "&" and the final ";"
// follows as text. "&#x100000041;" must fail as an overflow, since wrapping to 32 bits would give
// 0x41, an "A".
INSTANTIATE_TEST_SUITE_P(
    XmlEntitiesTest, DecodeTest,
    testing::Values(
        // Named references.
        DecodeCase{"a &amp; b", "a & b"}, DecodeCase{"&lt;&gt;", "<>"},
        DecodeCase{"&apos;&quot;", "'\""}, DecodeCase{"&euro;5", "\u20AC5"},
        DecodeCase{"&lang;", "\u2329"}, DecodeCase{"&nosuchname;", "&nosuchname;"},
        DecodeCase{"&AMP;", "&AMP;"}, DecodeCase{"&;", "&;"}, DecodeCase{"& ;", "& ;"},
        // Numeric references.
        DecodeCase{"&#65;", "A"}, DecodeCase{"&#x41;", "A"}, DecodeCase{"&#x6a;&#x6A;", "jj"},
        DecodeCase{"&#X41;", "&#X41;"}, DecodeCase{"&#+65;", "A"}, DecodeCase{"&#x+41;", "A"},
        DecodeCase{"&#000065;", "A"}, DecodeCase{"&#-65;", "&#-65;"},
        DecodeCase{"&#x-41;", "&#x-41;"}, DecodeCase{"&#;", "&#;"}, DecodeCase{"&#x;", "&#x;"},
        DecodeCase{"&#+;", "&#+;"}, DecodeCase{"&#x+;", "&#x+;"}, DecodeCase{"&#++65;", "&#++65;"},
        DecodeCase{"&#12a;", "&#12a;"}, DecodeCase{"&#x1g;", "&#x1g;"},
        DecodeCase{"&#65 ;", "&#65 ;"}, DecodeCase{"&#0;", std::string_view("\0", 1)},
        DecodeCase{"&#x1F600;", "\U0001F600"}, DecodeCase{"&#xD7FF;", "\uD7FF"},
        DecodeCase{"&#xD800;", "&#xD800;"}, DecodeCase{"&#xDFFF;", "&#xDFFF;"},
        DecodeCase{"&#xE000;", "\uE000"}, DecodeCase{"&#1114111;", "\U0010FFFF"},
        DecodeCase{"&#1114112;", "&#1114112;"}, DecodeCase{"&#4294967295;", "&#4294967295;"},
        DecodeCase{"&#4294967296;", "&#4294967296;"}, DecodeCase{"&#x100000041;", "&#x100000041;"},
        // Where a reference starts and ends.
        DecodeCase{"&&amp;", "&&"}, DecodeCase{"&amp&lt;", "&amp<"},
        DecodeCase{"&a&b&amp;;", "&a&b&;"}, DecodeCase{"&amp;&amp;", "&&"},
        DecodeCase{"a&amp;b&c", "a&b&c"}, DecodeCase{"x &#65;; y", "x A; y"},
        // No reference processed: the caller keeps its text.
        DecodeCase{"", std::nullopt}, DecodeCase{"plain text", std::nullopt},
        DecodeCase{"a & b && c", std::nullopt}, DecodeCase{"&amp", std::nullopt},
        DecodeCase{"x;&", std::nullopt}));

TEST(XmlEntitiesTest, BuilderStartsWithTheHintedCapacity) {
  Allocator arena;
  const std::string_view text = "a &amp; b";
  std::optional<StringBuilder> slot;
  decode_jsx_entities(text, slot, text.size(), arena);
  ASSERT_TRUE(slot);
  // The input has 9 bytes and the result 5, so the hinted buffer suffices; a hint of 0, tried
  // below, must still give the same text.
  EXPECT_EQ(slot->capacity(), text.size());

  std::optional<StringBuilder> unbuffered;
  decode_jsx_entities(text, unbuffered, 0, arena);
  ASSERT_TRUE(unbuffered);
  EXPECT_EQ(unbuffered->into_str(), "a & b");
}

TEST(XmlEntitiesTest, TextWithoutReferenceAllocatesNothing) {
  Allocator arena;
  arena.alloc_layout(1, 1);  // settle the first chunk
  const uintptr_t before = arena.cursor();
  std::optional<StringBuilder> slot;
  // The text has both characters, but no ";" after its "&". A builder created too early would take
  // the 8 hinted bytes from the arena and move the cursor.
  decode_jsx_entities("x; a & b", slot, 8, arena);
  EXPECT_FALSE(slot);
  EXPECT_EQ(arena.cursor(), before);
}

}  // namespace
}  // namespace nuv
