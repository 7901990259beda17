// The parser entry: the steps around the grammar, from the length guard to
// the order in which the error lists become diagnostics.
#include <algorithm>
#include <utility>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/error_handler/diagnostics.h"
#include "nuv_parser/lexer/trivia_builder.h"
#include "nuv_parser/parser/parser.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// What the lexer reads in place of a source that is too long.
constexpr std::string_view kStandInText("\0", 1);

ParserContext start_context(SourceType source_type, const ParseOptions& options) {
  ParserContext context = ParserContext::In;
  if (source_type.is_typescript_definition()) context |= ParserContext::Ambient;
  if (source_type.is_module()) context |= ParserContext::Await;
  if (options.allow_return_outside_function || source_type.is_commonjs()) {
    context |= ParserContext::Return;
  }
  if (source_type.is_commonjs()) context |= ParserContext::NewTargetAllowed;
  return context;
}

// Drops records [start, end) of `list` and returns the ones after them.
DeferredErrorList cut_records(DeferredErrorList& list, uint32_t start, uint32_t end) {
  DeferredErrorList later;
  start = std::min<uint32_t>(start, uint32_t(list.size()));
  end = std::clamp<uint32_t>(end, start, uint32_t(list.size()));
  later.reserve(list.size() - end);
  for (size_t i = end; i < list.size(); ++i) later.push_back(std::move(list[i]));
  list.erase(list.begin() + start, list.end());
  return later;
}

void append_records(DeferredErrorList& list, DeferredErrorList later) {
  for (DeferredParseError& error : later) list.push_back(std::move(error));
}

// Drops the records that lie in [start, end) of the source.
void drop_records_within(DeferredErrorList& list, uint32_t start, uint32_t end) {
  std::erase_if(list, [&](const DeferredParseError& error) {
    return error.span().start >= start && error.span().start < end;
  });
}

}  // namespace

ParserImpl::ParserImpl(Allocator& allocator_, std::string_view source_, SourceType source_type_,
                       ParseOptions options_)
    : allocator(allocator_),
      lexer(allocator_, source_, source_type_),
      source(source_),
      source_type(source_type_),
      options(options_),
      is_ts(source_type_.is_typescript()),
      ctx(start_context(source_type_, options_)),
      module_record_builder(allocator_, source_type_) {}

ParserReturn ParserImpl::parse(std::string_view program_text, bool source_too_long) {
  ParserReturn result;
  Program* program = alloc(dummy<Program>(allocator));
  result.program = program;
  program->source_type = source_type;
  program->source_text = program_text;

  if (const std::optional<Span> hashbang = lexer.read_hashbang()) {
    Hashbang node;
    node.span = *hashbang;
    node.value = source.substr(2, hashbang->end - 2);
    program->hashbang = node;
  }
  token = lexer.read_token();

  ctx |= ParserContext::TopLevel;
  StatementList list = parse_statement_list_with_directives(/*namespace_body=*/false);
  program->span = Span(0, uint32_t(program_text.size()));
  program->directives = list.directives;
  program->body = list.statements;

  // An unambiguous source that turned out to be a module: the statements
  // that read `await` as an identifier are parsed again as module code. Each
  // second parse replaces only the records its first parse made; the later
  // statements' records stay. Done last to first, so that the record ranges
  // of the earlier statements still hold.
  if (fatal.is_empty() && source_type.is_unambiguous() &&
      module_record_builder.has_module_syntax() && !reparse_checkpoints.empty()) {
    module_record_builder.set_replaying(true);
    for (auto it = reparse_checkpoints.rbegin(); it != reparse_checkpoints.rend(); ++it) {
      DeferredErrorList* lists[4] = {&lexer.errors(), &lexer.module_only_errors(), &errors,
                                     &script_only_errors};
      DeferredErrorList later[4];
      for (int i = 0; i < 4; ++i) {
        later[i] = cut_records(*lists[i], it->records_start[i], it->records_end[i]);
      }
      LexerCheckpoint at = std::move(it->lexer);
      at.error_count = uint32_t(lexer.errors().size());
      at.module_only_count = uint32_t(lexer.module_only_errors().size());
      lexer.rewind(at);
      token = it->token;
      prev_token_end = it->prev_token_end;
      const ParserContext saved = ctx;
      ctx |= ParserContext::Await;
      const Statement statement = parse_statement(StatementContext::TopLevelStatementList);
      ctx = saved;
      const uint32_t index = it->statement_index;
      if (fatal.is_empty() && index < program->body.len()) {
        // As module code a statement may run on over what followed it
        // (`await`, a line break, then its operand): the statements it now
        // covers go, and so do their records, which its second parse made
        // again: the grammar's of the covered statements, and the lexer's
        // up to the token read after the statement.
        const uint32_t old_end = program->body[index].span().end;
        const uint32_t new_end = statement.span().end;
        program->body[index] = statement;
        if (new_end > old_end) {
          while (index + 1 < program->body.len() &&
                 program->body[index + 1].span().start < new_end) {
            program->body.remove(index + 1);
          }
          const uint32_t lexed_end = std::max(new_end, token.end);
          drop_records_within(later[0], 0, lexed_end);
          drop_records_within(later[1], 0, lexed_end);
          drop_records_within(later[2], old_end, new_end);
          drop_records_within(later[3], old_end, new_end);
        }
      }
      for (int i = 0; i < 4; ++i) append_records(*lists[i], std::move(later[i]));
      if (!fatal.is_empty()) break;
    }
    module_record_builder.set_replaying(false);
    reparse_checkpoints.clear();
    reparse_checkpoints.shrink_to_fit();
  }

  if (!fatal.is_empty()) {
    FatalErrorSlot slot = std::move(fatal);
    fatal = FatalErrorSlot();
    if (errors.size() > slot.errors_len)
      errors.erase(errors.begin() + slot.errors_len, errors.end());
    // A record taken from the lexer's list always stands; a generic one
    // raised at the end of the input yields to the lexer's errors.
    if (slot.from_lexer || !slot.at_eof || lexer.errors().empty()) {
      errors.push_back(std::move(slot.error));
    }
    program->span = Span();
    program->hashbang.reset();
    program->directives.clear();
    program->body.clear();
    result.panicked = true;
  }

  // Shorthand properties with an initializer that never became patterns,
  // in source order. After a fatal error they are left-overs of the parse
  // that stopped, not errors of the source.
  if (!result.panicked && !cover_initialized_names.empty()) {
    std::vector<Span> spans;
    spans.reserve(cover_initialized_names.size());
    for (const auto& [start, name] : cover_initialized_names) spans.push_back(name.span);
    std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.start < b.start; });
    for (Span span : spans) {
      errors.push_back(DeferredParseError::at(DeferredErrorKind::CoverInitializedName, span));
    }
  }

  if (source_too_long) {
    lexer.errors().clear();
    errors.clear();
    script_only_errors.clear();
    lexer.module_only_errors().clear();
    errors.push_back(DeferredParseError::at(DeferredErrorKind::SourceTooLong, Span()));
    result.panicked = true;
  }

  program->comments = lexer.trivia().take_comments();

  bool flow = false;
  if (!lexer.errors().empty() || !errors.empty()) {
    if (source_type.is_javascript() && !program->comments.empty()) {
      const Span first = program->comments[0].span;
      flow = contains_flow_pragma(program_text.substr(first.start, first.size()));
      if (flow) {
        errors.clear();
        result.errors.push_back(deferred_error_to_diagnostic(
            DeferredParseError::at(DeferredErrorKind::FlowNotSupported, first)));
        result.is_flow_language = true;
      }
    }
  }

  ModuleRecordBuilder::Finished module = module_record_builder.finish();
  result.module_record = std::move(module.record);
  if (!flow) {
    result.errors.reserve(lexer.errors().size() + errors.size() + module.diagnostics.size());
    extend_diagnostics_from_errors(lexer.errors(), result.errors);
    extend_diagnostics_from_errors(errors, result.errors);
    for (NuvDiagnostic& diagnostic : module.diagnostics) {
      result.errors.push_back(std::move(diagnostic));
    }
  }

  if (source_type.is_unambiguous()) {
    if (result.module_record.has_module_syntax) {
      extend_diagnostics_from_errors(lexer.module_only_errors(), result.errors);
      program->source_type.module_kind = ModuleKind::Module;
    } else {
      extend_diagnostics_from_errors(script_only_errors, result.errors);
      program->source_type.module_kind = ModuleKind::Script;
    }
  }

  result.irregular_whitespaces = lexer.trivia().take_irregular_whitespaces();
  return result;
}

ParserReturn parse_source(Allocator& allocator, std::string_view source, SourceType source_type,
                          ParseOptions options) {
  const bool too_long = source.size() >= kMaxSourceLength;
  ParserImpl parser(allocator, too_long ? kStandInText : source, source_type, options);
  return parser.parse(source, too_long);
}

}  // namespace nuv::parser
