// The options every stage runs with in `run_transform`, derived from the
// call's settings. The benchmark, the fuzz targets and the conformance runner
// take theirs from here too, so what they measure and test is what the
// module runs.
#pragma once

#include <cstddef>
#include <string_view>

#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::pipeline {

// Regular-expression patterns are not checked while parsing, parentheses stay
// in the tree and every name gets its hash.
parser::ParseOptions parse_options();

// Table sizes that fit most programs of `source_length` bytes: a node per 4
// bytes (only the node tables reserve by it; the benchmark corpus has a node
// per 7 bytes at the median and per 3.6 in its densest twentieth), a scope
// per 128, a symbol per 80 and a reference per 32 (the corpus is denser than
// these three in three files of four). Denser programs grow their tables as
// they go.
semantic::Stats expected_semantic_stats(size_t source_length);

// The analysis with its early-error checks, for a program of `source_length`
// bytes; full node tables only when `node_tables` (the Vavuv compiler will
// walk them). The tables are reserved from `expected_semantic_stats`, which
// spares the builder its counting walk over the tree.
semantic::SemanticBuilder semantic_builder(bool node_tables, size_t source_length);

// The transformer's options for a call with the JSX settings `jsx`: every
// other value is fixed, so TypeScript is stripped and no lowering of newer
// syntax, decorator transform or plugin runs.
transformer::TransformerOptions transformer_options(transformer::TransformerJsxOptions jsx);

// The syntax of the output, from the program's source type as the
// transformer left it (JavaScript once TypeScript is stripped).
codegen::OutputDialect output_dialect(SourceType source_type);

// The printer's options for `file_name`: every comment kept, tab indentation,
// double quotes, the dialect for `source_type`, and a source map naming
// `file_name` when `sourcemap`.
codegen::CodegenOptions codegen_options(std::string_view file_name, SourceType source_type,
                                        bool sourcemap);

}  // namespace nuv::pipeline
