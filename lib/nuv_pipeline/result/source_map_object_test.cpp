#include "nuv_pipeline/result/source_map_object.h"

#include <gtest/gtest.h>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_pipeline/testing/broken_pipeline.h"

namespace nuv::pipeline {
namespace {

using sourcemap::SourceMap;
using sourcemap::SourceMapToken;

TEST(ToSourceMapObject, MinimalMapHasNoOptionalFields) {
  SourceMap map;
  map.sources = {"a.js"};
  const SourceMapObject o = to_source_map_object(std::move(map));
  EXPECT_EQ(o.version, 3);
  EXPECT_EQ(o.sources, std::vector<std::string>{"a.js"});
  EXPECT_TRUE(o.names.empty());
  EXPECT_EQ(o.mappings, "");
  EXPECT_FALSE(o.file.has_value());
  EXPECT_FALSE(o.source_root.has_value());
  EXPECT_FALSE(o.sources_content.has_value());
  EXPECT_FALSE(o.ignore_list.has_value());
}

TEST(ToSourceMapObject, AbsentContentEntriesBecomeEmptyTexts) {
  SourceMap map;
  map.sources = {"a.js", "b.js", "c.js"};
  map.sources_content = {std::nullopt, std::string_view("b"), std::nullopt};
  const SourceMapObject o = to_source_map_object(std::move(map));
  ASSERT_TRUE(o.sources_content.has_value());
  EXPECT_EQ(*o.sources_content, (std::vector<std::string>{"", "b", ""}));
}

TEST(ToSourceMapObject, KeepsFileRootNamesAndAnEmptyIgnoreList) {
  SourceMap map;
  map.file = "out.js";
  map.source_root = "/src/";
  map.names = {"x"};
  map.sources = {"a.js"};
  map.ignore_list = std::vector<uint32_t>{};
  SourceMapToken t;
  t.dst_col = 2;
  t.source_id = 0;
  t.name_id = 0;
  map.tokens = {t};
  const SourceMapObject o = to_source_map_object(std::move(map));
  EXPECT_EQ(o.file, "out.js");
  EXPECT_EQ(o.source_root, "/src/");
  EXPECT_EQ(o.names, std::vector<std::string>{"x"});
  EXPECT_EQ(o.mappings, "EAAAA");
  ASSERT_TRUE(o.ignore_list.has_value());
  EXPECT_TRUE(o.ignore_list->empty());
}

TEST(ToSourceMapObject, TokensOutOfOrderAreAnInternalError) {
  SourceMap map;
  map.sources = {"a.js"};
  SourceMapToken later;
  later.dst_line = 1;
  later.source_id = 0;
  SourceMapToken earlier;
  earlier.source_id = 0;
  map.tokens = {later, earlier};
  try {
    to_source_map_object(std::move(map));
    FAIL() << "no internal error";
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), testing::kBrokenMapError);
  }
}

}  // namespace
}  // namespace nuv::pipeline
