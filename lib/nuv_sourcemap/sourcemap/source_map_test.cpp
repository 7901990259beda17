/*
 * Tests the conversion of a hand-built `SourceMap` to `SourceMapJson`: exact text copies, optional
 * fields, source contents, and that the map can be converted again. The last test covers views
 * into `owned_texts` while the store grows and the map is moved.
 */
#include "nuv_sourcemap/sourcemap/source_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nuv_sourcemap/test_support.h"

namespace nuv::sourcemap {
namespace {

using Contents = std::vector<std::optional<std::string>>;

// Texts that a JSON writer would escape reach the record unchanged: the
// binding makes JavaScript strings of them directly.
TEST(SourceMapToJsonTest, CopiesTextsByteForByte) {
  // Declared before the map, which holds only a view of it.
  const std::string source = "let \"q\" = 'a\\b';\n\xE2\x80\xA8\t\x01";
  SourceMap map;
  map.names = {"a\"b", "back\\slash", "line\nfeed", "\xE2\x80\xA8", "\x7F\x01"};
  map.sources = {"dir/file \"1\".js"};
  map.sources_content = {source};
  // The last token refers to name 4, the final entry. Its source column goes from 4 to 0, a
  // difference of -4 that is written as 9 ("J").
  map.tokens = {{0, 0, 0, 0, 0, kNoId}, {0, 4, 0, 4, 0, 0}, {1, 0, 1, 0, 0, 4}};

  const SourceMapJson json = map.to_json();
  EXPECT_EQ(json.mappings, "AAAA,IAAIA;AACJI");
  EXPECT_EQ(json.names, (std::vector<std::string>{"a\"b", "back\\slash", "line\nfeed",
                                                  "\xE2\x80\xA8", "\x7F\x01"}));
  EXPECT_EQ(json.sources, std::vector<std::string>{"dir/file \"1\".js"});
  EXPECT_EQ(json.sources_content, Contents{source});
  EXPECT_FALSE(json.file.has_value());
  EXPECT_FALSE(json.source_root.has_value());
  EXPECT_FALSE(json.ignore_list.has_value());
  EXPECT_EQ(json.version, 3);
}

TEST(SourceMapToJsonTest, OptionalFields) {
  SourceMap map;
  map.sources = {"a.js", "b.js"};
  map.file = "out.js";
  map.source_root = "";
  map.ignore_list = std::vector<uint32_t>{};
  const SourceMapJson json = map.to_json();
  EXPECT_EQ(json.mappings, "");
  EXPECT_TRUE(json.names.empty());
  EXPECT_EQ(json.file, "out.js");
  // Present but empty stays present.
  EXPECT_EQ(json.source_root, "");
  // An assertion that stops the test, since the next line dereferences the optional.
  ASSERT_TRUE(json.ignore_list.has_value());
  EXPECT_TRUE(json.ignore_list->empty());

  // The ids are deliberately unsorted: the list must come out in the order given.
  map.ignore_list = std::vector<uint32_t>{1, 0};
  EXPECT_EQ(map.to_json().ignore_list, (std::vector<uint32_t>{1, 0}));
}

struct ContentCase {
  const char* name;
  std::vector<std::optional<std::string_view>> content;
  std::optional<Contents> expected;
};

TEST(SourceMapToJsonTest, SourcesContent) {
  // The outer optional tells whether the field exists at all, the inner ones whether an entry
  // does. An empty text counts as present, so it alone is enough to produce the field.
  const ContentCase cases[] = {
      {"no entries", {}, std::nullopt},
      {"all absent", {std::nullopt, std::nullopt}, std::nullopt},
      {"one present keeps the absent ones",
       {std::nullopt, "x", std::nullopt},
       Contents{std::nullopt, "x", std::nullopt}},
      {"empty text is present", {""}, Contents{""}},
  };
  for (const ContentCase& c : cases) {
    SourceMap map;
    map.sources_content = c.content;
    EXPECT_EQ(map.to_json().sources_content, c.expected) << c.name;
  }
}

TEST(SourceMapToJsonTest, LeavesTheMapUnchanged) {
  SourceMap map;
  map.names = {"n"};
  map.sources = {"s.js"};
  map.sources_content = {"src"};
  map.tokens = {{0, 0, 0, 0, 0, 0}, {3, 2, 1, 1, 0, kNoId}};
  const SourceMapJson first = map.to_json();
  // Each conversion starts from a fresh `MappingsState`; a state kept between calls would change
  // the first segment here.
  const SourceMapJson second = map.to_json();
  EXPECT_EQ(first.mappings, "AAAAA;;;EACC");
  EXPECT_EQ(second.mappings, first.mappings);
  EXPECT_EQ(map.tokens.size(), 2u);
  EXPECT_EQ(map.names[0], "n");
}

// Views into the map's own store survive the map being moved and the store
// growing (the sanitizer build catches a dangling view).
TEST(SourceMapTest, OwnedTextsSurviveMoves) {
  SourceMap map;
  // This view is taken before the hundred additions below, so it also covers growth of the store.
  map.sources.push_back(map.own("a path longer than any small-string buffer.js"));
  // Short names matter here: strings of this size usually live inside the string object, so moving
  // an element would invalidate its view even where a long text's heap buffer would survive.
  for (int i = 0; i < 100; ++i) map.names.push_back(map.own("name" + std::to_string(i)));
  SourceMap moved = std::move(map);
  SourceMap assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.sources[0], "a path longer than any small-string buffer.js");
  EXPECT_EQ(assigned.names[0], "name0");
  EXPECT_EQ(assigned.names[99], "name99");
  EXPECT_EQ(assigned.to_json().sources[0], "a path longer than any small-string buffer.js");
}

}  // namespace
}  // namespace nuv::sourcemap
