// Import and export declarations, import attributes and dynamic import.
//
// The heads of import declarations are decided by the first two tokens
// (`import type`, `import source`, `import defer` may also name a default
// binding), and a specifier's own `type` by up to three more. Every finished
// top-level declaration is handed to the module record.
#include "nuv_ast/display/display.h"
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// `break` .. `with`: the words that can never name a binding.
constexpr bool is_strict_reserved_word(TokenKind k) { return uint8_t(k) >= 6 && uint8_t(k) <= 38; }

// Tested on the second word of an import head. Such a word cannot be a binding, so the first word
// must itself be the default name: in `import type if`, `type` is the default and the missing
// `from` is reported later.
constexpr bool is_reserved_or_literal_word(TokenKind k) {
  return is_strict_reserved_word(k) || is_literal_keyword(k);
}

// A token that can be a name of an import or export list.
constexpr bool is_module_export_name_start(TokenKind k) {
  // Any keyword kind passes, because names in these lists are not bindings yet: `{ default as a }`
  // is fine. Whether the local side may be reserved is checked after the whole specifier is read.
  return k == TokenKind::Ident || is_keyword_kind(k) || k == TokenKind::Str;
}

constexpr bool at_list_close(TokenKind k) {
  // Besides `}`, the end of input and an undetermined token stop the list loop, so a truncated `{
  // a,` ends there and the closing `expect` deals with the missing brace.
  return k == TokenKind::RCurly || k == TokenKind::Eof || k == TokenKind::Undetermined;
}

// A name that `export { name }` cannot refer to without `from`.
bool is_reserved_export_binding(std::string_view text) {
  // Works from the text, not from a token: whether `from` follows is known only after the whole
  // list is parsed, and by then the tokens are gone.
  const TokenKind k = keyword_kind_from_text(text);
  // The range begins one kind lower than in is_strict_reserved_word, so one more word is refused
  // here. Both tests depend on the numeric order of TokenKind.
  if (uint8_t(k) >= 5 && uint8_t(k) <= 38) return true;
  // Words reserved in strict code, which module code is, and the literals: `export { static }` or
  // `export { null }` can name no binding.
  switch (k) {
    case TokenKind::Implements:
    case TokenKind::Interface:
    case TokenKind::Package:
    case TokenKind::Private:
    case TokenKind::Protected:
    case TokenKind::Public:
    case TokenKind::Static:
    case TokenKind::Yield:
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Null:
      return true;
    default:
      return false;
  }
}

// Gives the name's text whichever of the three forms holds it. A name that is none of them yields
// an empty view, which a caller cannot tell from the string name `""`.
std::string_view module_export_name_value(const ModuleExportName& name) {
  if (const IdentifierName* id = name.as_identifier_name()) return id->name.as_str();
  if (const IdentifierReference* id = name.as_identifier_reference()) return id->name.as_str();
  if (const StringLiteral* string = name.as_string_literal()) return string->value.as_str();
  return {};
}

// The list between `{` and `}` of an import or export declaration: `each`
// reads one entry. Inside, no context bit applies.
template <typename Each>
void parse_module_list(ParserImpl& p, Each&& each) {
  // Kept so that a missing separator can be reported together with the brace that opened the list.
  const Span opening = p.token.span();
  p.expect(TokenKind::LCurly);
  const ParserContext saved = p.ctx;
  p.ctx = ParserContext::None;
  // With `{}` the body does not run at all, and after a trailing comma, as in `{ a, }`, this test
  // sees `}` and ends the loop. A fatal error inside `each` also ends it before another entry is
  // read.
  while (!at_list_close(p.token.kind) && !p.has_fatal()) {
    each();
    if (p.token.kind == TokenKind::Comma) {
      p.bump();
      continue;
    }
    // After `a` in `{ a b }` the token is neither comma nor brace. Leaving the loop here keeps it
    // from reading on without a separator.
    if (p.token.kind != TokenKind::RCurly) {
      p.report_expected_separator_or_closing(TokenKind::RCurly, opening);
      break;
    }
  }
  p.expect(TokenKind::RCurly);
  // The function has no early return, so the caller's context comes back after errors too. A new
  // exit must restore it as well.
  p.ctx = saved;
}

// The string at the current token, consumed; the unexpected-token error and
// an empty literal otherwise.
StringLiteral parse_module_source(ParserImpl& p) {
  StringLiteral source;
  // Nothing is consumed in this case. Callers still build their node around the empty literal and
  // go on, relying on the error just raised.
  if (p.token.kind != TokenKind::Str) {
    p.unexpected_token();
    return source;
  }
  source.span = p.token.span();
  // Value, raw text and surrogate flag all come from the current token, so they must be read
  // before `bump` replaces it.
  source.value = Atom(p.token_text());
  source.raw = Atom(p.lexer.token_source_text(p.token));
  source.lone_surrogates = p.token.lone_surrogates;
  p.bump();
  return source;
}

}  // namespace

// The flag only picks the wording; the place of the error is the keyword's span.
void ParserImpl::report_nested_module_syntax(Span keyword, bool is_import) {
  error_at(DeferredErrorKind::ModuleDeclarationNotTopLevel, keyword,
           is_import ? "import statement" : "export statement");
}

void ParserImpl::check_module_syntax_position(bool nested) {
  // Reads the current token, so this must run while `import` or `export` is still unconsumed.
  // Anything other than `import` counts as an export.
  const bool is_import = token.kind == TokenKind::Import;
  if (is_ts) {
    // TypeScript decides by content whether a file is a module, and stripping
    // may leave it none, so only the position counts here. An export in a
    // namespace body or an ambient declaration belongs to the namespace;
    // below those it would print as module syntax that no engine reads.
    if (nested && !is_import && !has(ctx, ParserContext::Ambient)) {
      report_nested_module_syntax(token.span(), is_import);
    }
    return;
  }
  const std::string_view text = is_import ? "import statement" : "export statement";
  switch (source_type.module_kind) {
    case ModuleKind::Module:
    case ModuleKind::Unambiguous:
      // Module syntax is allowed in these kinds, so only nesting is an error. In the two kinds
      // below, the declaration is an error at top level too.
      if (nested) report_nested_module_syntax(token.span(), is_import);
      break;
    case ModuleKind::Script:
    case ModuleKind::CommonJS:
      error_at(DeferredErrorKind::ModuleSyntaxOutsideModule, token.span(), text);
      break;
  }
}

// Expects `import` to be consumed already, with `start` at that keyword. The result may be an
// import-equals declaration instead, which returns early and is not recorded here. `record` is
// false when an `export` in front will record the result itself.
Statement ParserImpl::parse_import_declaration(uint32_t start, bool record) {
  // Copied because the token moves on as soon as the first word is read, while its kind, span and
  // escape flag are needed for the decisions below.
  const Token t1 = token;
  std::optional<BindingIdentifier> b1;
  if (is_identifier_like_token(t1.kind)) {
    // Read as a binding before its role is known. Later it either becomes the default binding or
    // is dropped as a modifier or phase word.
    b1 = parse_binding_identifier();
    // This comes before any look at modifiers, so in `import type = a.b` the word `type` is the
    // name being declared.
    if (token.kind == TokenKind::Eq && !has_fatal()) {
      return Statement::from_ts_import_equals_declaration(
          parse_import_equals_declaration(start, ImportOrExportKind::Value, *b1));
    }
  }

  // The head: which word is a modifier or phase and which names the default.
  std::optional<BindingIdentifier> default_binding;
  bool from_consumed = false;  // `import type from "m"`: `from` was read as a name
  bool type_only = false;
  OptionalByte<ImportPhase, 2> phase;
  // The token after the first word. If the first token was no identifier, as in `import { a }`,
  // nothing was read and this is still that first token, but then `b1` is empty and no modifier
  // branch applies.
  const TokenKind t2 = token.kind;
  // The first word used as a modifier or phase must be written plainly.
  auto take_modifier = [&] {
    if (t1.escaped) error_at(DeferredErrorKind::EscapedKeyword, t1.span());
  };
  // In JavaScript `type` has no special role and falls to the last branch as an ordinary default
  // name.
  if (b1 && t1.kind == TokenKind::Type && is_ts) {
    if (t2 == TokenKind::Ident) {
      take_modifier();
      default_binding = parse_binding_identifier();
      // `import type A = ...`: the same form as above, now with the type kind.
      if (token.kind == TokenKind::Eq && !has_fatal()) {
        return Statement::from_ts_import_equals_declaration(
            parse_import_equals_declaration(start, ImportOrExportKind::Type, *default_binding));
      }
      type_only = true;
    } else if (is_keyword_kind(t2)) {
      if (is_reserved_or_literal_word(t2)) {
        default_binding = b1;
      } else {
        const BindingIdentifier b2 = parse_binding_identifier();
        // Two words can look alike here. In `import type from "m"` the string follows directly, so
        // `type` is the default and `from` is already used up. In `import type from from "m"`
        // another `from` follows, so the default is named `from` and is type-only.
        if (t2 == TokenKind::From && token.kind == TokenKind::Str) {
          default_binding = b1;
          from_consumed = true;
        } else {
          take_modifier();
          default_binding = b2;
          type_only = true;
        }
      }
    } else if (t2 == TokenKind::LCurly || t2 == TokenKind::Star) {
      take_modifier();
      type_only = true;
    } else {
      // For example `import type, { A } from "m"`: a comma cannot follow a modifier, so `type` is
      // the default name. `import type "m"` also lands here and then fails for want of `from`.
      default_binding = b1;
    }
  } else if (b1 && t1.kind == TokenKind::Source) {
    if (t2 == TokenKind::Ident) {
      take_modifier();
      default_binding = parse_binding_identifier();
      // Checks without consuming; when `from` is there, the shared `expect` further down takes it.
      // A comma after the default is thus reported for this phase: `import source x, { y } from
      // "m"`.
      if (token.kind != TokenKind::From) report_expected_token(TokenKind::From);
      phase = ImportPhase::Source;
    } else if (is_keyword_kind(t2)) {
      if (is_reserved_or_literal_word(t2)) {
        default_binding = b1;
      } else {
        const BindingIdentifier b2 = parse_binding_identifier();
        // Any other usable keyword is simply the binding, as in `import source async from "m"`.
        // Only a second word `from` needs the next token to decide.
        if (t2 != TokenKind::From) {
          take_modifier();
          if (token.kind != TokenKind::From) report_expected_token(TokenKind::From);
          phase = ImportPhase::Source;
          default_binding = b2;
        } else if (token.kind == TokenKind::From) {
          // `import source from from "m"`
          take_modifier();
          phase = ImportPhase::Source;
          default_binding = b2;
        } else {
          // `import source from "m"` imports a default named `source`.
          default_binding = b1;
          from_consumed = true;
        }
      }
    } else if (t2 == TokenKind::LCurly || t2 == TokenKind::Star) {
      take_modifier();
      // The shape is an error, but the phase is still set and the specifiers are parsed below, so
      // the rest of the statement is read normally.
      error_at(DeferredErrorKind::SourcePhaseImportShape, t1.span());
      phase = ImportPhase::Source;
    } else {
      default_binding = b1;
    }
  } else if (b1 && t1.kind == TokenKind::Defer) {
    // A namespace is the one shape accepted with this phase: `import defer * as ns from "m"`. No
    // default is set, so the star is still current when the specifiers are parsed.
    if (t2 == TokenKind::Star) {
      take_modifier();
      phase = ImportPhase::Defer;
    } else if (t2 == TokenKind::LCurly) {
      take_modifier();
      error_at(DeferredErrorKind::NamedImportsInDeferredImport, t1.span());
      phase = ImportPhase::Defer;
    } else if (t2 == TokenKind::Ident || (is_keyword_kind(t2) && !is_reserved_or_literal_word(t2) &&
                                          t2 != TokenKind::From && t2 != TokenKind::As)) {
      take_modifier();
      // `import defer x from "m"` is reported, yet `x` is kept as the default so that parsing can
      // go on past it.
      error_at(DeferredErrorKind::DefaultImportInDeferredImport, t1.span());
      default_binding = parse_binding_identifier();
      phase = ImportPhase::Defer;
    } else {
      // Covers `import defer from "m"`. The word `from` was looked at but not read, so
      // `from_consumed` stays false and the shared `expect` takes it.
      default_binding = b1;
    }
  } else {
    // Possibly empty: `import { a } from "m"`, `import * as n from "m"` and `import "m"` have no
    // first word.
    default_binding = b1;
  }

  ImportDeclaration* node = make<ImportDeclaration>();
  // The specifier list stays unset here, whereas `import {} from "m"` goes through the other
  // branch and gets an empty list, so the two forms remain distinct in the tree.
  if (token.kind == TokenKind::Str && !default_binding) {
    // `import "m"`: no specifier list.
  } else {
    ArenaVec<ImportDeclarationSpecifier> specifiers = new_vec<ImportDeclarationSpecifier>();
    if (default_binding) {
      ImportDefaultSpecifier* specifier = make<ImportDefaultSpecifier>();
      specifier->span = default_binding->span;
      specifier->local = *default_binding;
      specifiers.push(ImportDeclarationSpecifier::from_import_default_specifier(specifier));
    }
    // If `from` was already read as a name, the current token is the source string, and both the
    // specifiers and the `expect` must be skipped.
    if (!from_consumed) {
      if (default_binding) {
        if (token.kind == TokenKind::Comma) {
          bump();
          // After the default and a comma only a named list or a namespace may follow; `import a,
          // b from "m"` stops here with the unexpected-token error.
          if (token.kind == TokenKind::LCurly || token.kind == TokenKind::Star) {
            if (type_only) {
              // `import type A, { B } from "m"` is reported at `A`, and the list is still parsed
              // after that.
              error_at(DeferredErrorKind::TypeOnlyImportDefaultAndNamed, default_binding->span);
            }
            if (token.kind == TokenKind::LCurly) {
              parse_import_specifier_list(specifiers, type_only);
            } else {
              specifiers.push(ImportDeclarationSpecifier::from_import_namespace_specifier(
                  parse_import_namespace_specifier()));
            }
          } else {
            unexpected_token();
          }
        }
      } else if (token.kind == TokenKind::LCurly) {
        // Without a default, the list or namespace stands directly after the head. If neither is
        // there, no specifier is added and the `expect` below meets whatever token came instead.
        parse_import_specifier_list(specifiers, type_only);
      } else if (token.kind == TokenKind::Star) {
        specifiers.push(ImportDeclarationSpecifier::from_import_namespace_specifier(
            parse_import_namespace_specifier()));
      }
      // `import type "m"` is no side-effect import: a type-only import needs
      // bindings, and a default named `type` needs its `from`.
      expect(TokenKind::From);
    }
    node->specifiers = specifiers;
  }
  node->source = parse_module_source(*this);
  node->phase = phase;
  node->with_clause = parse_with_clause();
  node->import_kind = type_only ? ImportOrExportKind::Type : ImportOrExportKind::Value;
  consume_semicolon();
  node->span = span_from(start);
  // Comes last because the record reads the finished node, with its specifiers, source, phase and
  // import kind filled in.
  if (record) module_record_builder.record_import_declaration(*node);
  return Statement::from_import_declaration(node);
}

ImportNamespaceSpecifier* ParserImpl::parse_import_namespace_specifier() {
  const uint32_t start = token.start;
  // The caller has already seen the `*`. The name after `as` must be a binding, unlike in `export
  // * as`, where a string or any keyword will do.
  advance(TokenKind::Star);
  expect(TokenKind::As);
  ImportNamespaceSpecifier* specifier = make<ImportNamespaceSpecifier>();
  specifier->local = parse_binding_identifier();
  specifier->span = span_from(start);
  return specifier;
}

ModuleExportName ParserImpl::parse_module_export_name() {
  if (token.kind == TokenKind::Str) {
    if (token.lone_surrogates) {
      // A string used as an export name must be well-formed Unicode. The error is fatal and the
      // string is left unconsumed; the dummy name only gives the caller something to return.
      fatal_at(DeferredErrorKind::ExportNameLoneSurrogate, token.span());
      return ModuleExportName::from_identifier_name(dummy<IdentifierName>(allocator));
    }
    // The token is known to be a string, so the error path of parse_module_source cannot be taken
    // here.
    return ModuleExportName::from_string_literal(parse_module_source(*this));
  }
  return ModuleExportName::from_identifier_name(parse_identifier_name());
}

// Shared by both lists. `first` is the imported name of an import but the local name of an export;
// `second` is set only by `as`. `local_kind` ends as the token kind of the last name read, which
// for an import is the local one.
ParserImpl::ModuleSpecifier ParserImpl::parse_import_or_export_specifier(bool is_export,
                                                                         bool statement_is_type) {
  const Token first = token;
  ModuleSpecifier result;
  result.first = parse_module_export_name();
  result.local_kind = first.kind;
  // After `as`: the second name.
  auto rename = [&] {
    advance(TokenKind::As);
    // Saved before the name is parsed, since that call moves the token on.
    result.local_kind = token.kind;
    result.second = parse_module_export_name();
  };
  if (is_ts && first.kind == TokenKind::Type) {
    // `type` may be the specifier's modifier or a name; what follows tells.
    if (token.kind == TokenKind::As) {
      // The current `as` may be a name or the rename keyword. A comma or brace after it leaves
      // nothing to rename to, so in `{ type as }` it is the name.
      const TokenKind after = peek_token().kind;
      if (after == TokenKind::Comma || after == TokenKind::RCurly) {
        // `type as`: the name `as`, type-only.
        result.is_type = true;
        result.local_kind = token.kind;
        // Replaces `type`, which was provisionally stored as the first name and turns out to be
        // the modifier.
        result.first = parse_module_export_name();
      } else if (after == TokenKind::As) {
        // `type as as` needs a second token of lookahead: a list separator there means `as` is the
        // new name, anything else means the second `as` is the rename keyword.
        const TokenKind second = peek_second_token().kind;
        if (second == TokenKind::Comma || second == TokenKind::RCurly) {
          // `type as as`: `type` under the name `as`.
          rename();
        } else {
          // `type as as X`: `as` under the name X, type-only.
          result.is_type = true;
          // This reads the first `as` as a name, and `rename` then consumes the second. For `{
          // type as as X }` the result is first `as`, second `X`.
          result.first = parse_module_export_name();
          rename();
        }
      } else {
        // `type as X`: `type` under the name X.
        rename();
      }
    } else if (is_module_export_name_start(token.kind)) {
      // `type X` or `type X as Y`, type-only.
      result.is_type = true;
      result.local_kind = token.kind;
      result.first = parse_module_export_name();
      if (token.kind == TokenKind::As) rename();
    }
    // `{ type }` and `{ type as X }` arrive with `is_type` false, so an escaped `type` that is
    // merely a name is not reported.
    if (result.is_type && first.escaped) {
      error_at(DeferredErrorKind::EscapedKeyword, first.span());
    }
  } else if (token.kind == TokenKind::As) {
    rename();
  }
  result.span = span_from(first.start);

  if (result.is_type && statement_is_type) {
    // `import type { type A } from "m"` says it twice. The span starts at the inner `type`.
    error_at(is_export ? DeferredErrorKind::TypeModifierOnTypeExport
                       : DeferredErrorKind::TypeModifierOnTypeImport,
             result.span);
  }
  if (!is_export) {
    // For an import the last name is the one bound here, so `{ if as x }` checks `x` and passes,
    // while `{ if }` checks `if` and fails. Exports skip this: whether their local name must be a
    // binding depends on a later `from`.
    const ModuleExportName& local = result.second.is_some() ? result.second : result.first;
    if (local.as_string_literal()) {
      // A string cannot name a binding, so `{ "a-b" }` needs a rename such as `{ "a-b" as c }`.
      error_at(DeferredErrorKind::IdentifierExpected, local.span());
    } else if ((uint8_t(result.local_kind) >= 5 && uint8_t(result.local_kind) <= 38) ||
               result.local_kind == TokenKind::Yield || is_literal_keyword(result.local_kind)) {
      error_at(DeferredErrorKind::ReservedWordAsIdentifier, local.span(),
               module_export_name_value(local));
    }
  }
  return result;
}

void ParserImpl::parse_import_specifier_list(ArenaVec<ImportDeclarationSpecifier>& specifiers,
                                             bool statement_is_type) {
  parse_module_list(*this, [&] {
    const ModuleSpecifier parsed =
        parse_import_or_export_specifier(/*is_export=*/false, statement_is_type);
    const ModuleExportName& local = parsed.second.is_some() ? parsed.second : parsed.first;
    ImportSpecifier* specifier = make<ImportSpecifier>();
    specifier->span = parsed.span;
    // In `{ a as b }` the imported name is `a` and the local one `b`. Without `as`, both come from
    // the same name and share its span.
    specifier->imported = parsed.first;
    specifier->local.span = local.span();
    // Built from the text even when the local name was reported as a string or reserved word, so
    // each entry still gives one specifier.
    specifier->local.name = make_ident(module_export_name_value(local));
    specifier->import_kind = parsed.is_type ? ImportOrExportKind::Type : ImportOrExportKind::Value;
    specifiers.push(ImportDeclarationSpecifier::from_import_specifier(specifier));
  });
}

ArenaVec<ExportSpecifier> ParserImpl::parse_export_specifier_list(bool statement_is_type) {
  ArenaVec<ExportSpecifier> specifiers = new_vec<ExportSpecifier>();
  parse_module_list(*this, [&] {
    const ModuleSpecifier parsed =
        parse_import_or_export_specifier(/*is_export=*/true, statement_is_type);
    ExportSpecifier specifier;
    specifier.span = parsed.span;
    // Still a plain identifier name at this point. parse_export_list_or_all turns it into a
    // reference once it knows that no `from` follows.
    specifier.local = parsed.first;
    // `{ a }` exports `a` under its own name; `{ a as b }` has local `a` and exported `b`.
    specifier.exported = parsed.second.is_some() ? parsed.second : parsed.first;
    specifier.export_kind = parsed.is_type ? ImportOrExportKind::Type : ImportOrExportKind::Value;
    specifiers.push(specifier);
  });
  return specifiers;
}

// Returns null when no clause follows, leaving the token untouched. Callers run it between the
// source and the semicolon.
WithClause* ParserImpl::parse_with_clause() {
  WithClauseKeyword keyword;
  if (token.kind == TokenKind::With) {
    keyword = WithClauseKeyword::With;
  } else if (token.kind == TokenKind::Assert && !token.is_on_new_line) {
    // `assert` is an ordinary name and may begin the next statement, so it opens a clause only on
    // the same line. `with` is reserved and may stand on a new line.
    keyword = WithClauseKeyword::Assert;
  } else {
    return nullptr;
  }
  const uint32_t start = token.start;
  bump();
  WithClause* clause = make<WithClause>();
  clause->keyword = keyword;
  clause->with_entries = new_vec<ImportAttribute>();
  parse_module_list(*this, [&] { clause->with_entries.push(parse_import_attribute()); });
  clause->span = span_from(start);

  // A key given twice: identifier keys by name, string keys by value.
  FastHashMap<std::string_view, Span> keys;
  for (const ImportAttribute& attribute : clause->with_entries) {
    std::string_view text;
    if (const IdentifierName* name = attribute.key.as_identifier_name()) {
      text = name->name.as_str();
    } else if (const StringLiteral* string = attribute.key.as_string_literal()) {
      text = string->value.as_str();
    } else {
      continue;
    }
    const Span span = attribute.key.span();
    // Both key forms share one map, so `{ type: "json", "type": "json" }` is a repeat.
    // `try_emplace` keeps the first span, and a third occurrence is therefore also reported
    // against the first.
    const auto [it, inserted] = keys.try_emplace(text, span);
    if (!inserted) {
      push_error(DeferredParseError::with_texts(DeferredErrorKind::Redeclaration, it->second, text)
                     .and_span2(span));
    }
  }
  return clause;
}

// Consumes `type` when it is a modifier. On false the token has not moved, and the caller reads
// `type` as an ordinary first token.
bool ParserImpl::eat_export_type_keyword() {
  if (!is_ts || token.kind != TokenKind::Type) return false;
  const TokenKind next = peek_token().kind;
  // The middle test is a range over TokenKind, so moving a kind into or out of Get..Override
  // changes which words make `type` a modifier.
  bool modifier =
      next == TokenKind::Ident || next == TokenKind::Async ||
      (uint8_t(next) >= uint8_t(TokenKind::Get) && uint8_t(next) <= uint8_t(TokenKind::Override)) ||
      next == TokenKind::LCurly || next == TokenKind::Star;
  // `export type from from "m"`? Only a second `from` makes the first a name.
  if (next == TokenKind::From) modifier = peek_second_token().kind == TokenKind::From;
  if (!modifier) return false;
  advance(TokenKind::Type);
  return true;
}

// Exports nest through function and namespace bodies, so the dispatcher and
// the paths that recurse keep small frames: each form is parsed in a
// function of its own.
Statement ParserImpl::parse_export_declaration(uint32_t start, ArenaVec<Decorator> decorators,
                                               bool nested) {
  // Must precede the `advance`, because the check looks at the `export` token itself.
  check_module_syntax_position(nested);
  advance(TokenKind::Export);
  // In an undecided file the first `export` makes the rest module code.
  if (source_type.is_unambiguous() && has(ctx, ParserContext::TopLevel)) {
    // Not undone on return, so the await context holds for the statements that follow.
    // parse_exported_declaration saves the context after this point and so puts it back with the
    // bit still set.
    ctx |= ParserContext::Await;
  }
  switch (token.kind) {
    case TokenKind::As:
      // The second word is needed because `as` alone settles nothing; otherwise the token goes on
      // to the declaration path.
      if (is_ts && peek_token().kind == TokenKind::Namespace) return parse_ts_export_form(start);
      break;
    case TokenKind::Eq:
      if (is_ts) return parse_ts_export_form(start);
      break;
    case TokenKind::Default:
      return parse_export_default_declaration(start, decorators);
    case TokenKind::Import:
      return parse_export_import(start);
    case TokenKind::Export:
      // `export export const a = 1` is reported, the second word is dropped, and the rest is
      // parsed as a single export.
      report_repeated_export();
      advance(TokenKind::Export);
      break;
    case TokenKind::At:
      return parse_export_decorated_class(start, decorators);
    case TokenKind::LCurly:
    case TokenKind::Star:
      return parse_export_list_or_all(start);
    case TokenKind::Type:
      if (is_ts) {
        const TokenKind next = peek_token().kind;
        // `export type { A }` and `export type * from "m"` are lists, while `export type A = B`
        // declares an alias and leaves the switch for the declaration path.
        if (next == TokenKind::LCurly || next == TokenKind::Star) {
          return parse_export_list_or_all(start);
        }
      }
      break;
    default:
      break;
  }
  return parse_exported_declaration(start, decorators);
}

void ParserImpl::report_repeated_export() {
  // Uses the current token's position, so it has to be called before the repeated `export` is
  // consumed.
  push_error(DeferredParseError::with_modifier(DeferredErrorKind::ModifierAlreadySeen, token.start,
                                               uint8_t(ModifierKind::Export), token.span()));
}

Statement ParserImpl::parse_ts_export_form(uint32_t start) {
  // The module record describes the file's own exports; the same form inside a namespace body is
  // parsed but leaves the record alone.
  const bool top_level = has(ctx, ParserContext::TopLevel);
  if (token.kind == TokenKind::As) {
    // `export as namespace N`
    advance(TokenKind::As);
    advance(TokenKind::Namespace);
    TSNamespaceExportDeclaration* node = make<TSNamespaceExportDeclaration>();
    node->id = parse_identifier_name();
    consume_semicolon();
    node->span = span_from(start);
    // Only the presence of module syntax is noted; no export entry is recorded for this form or
    // for `export =` below.
    if (top_level) module_record_builder.set_has_module_syntax();
    return Statement::from_ts_namespace_export_declaration(node);
  }
  // `export = expression`
  bump();
  TSExportAssignment* node = make<TSExportAssignment>();
  node->expression = parse_assignment_expression();
  consume_semicolon();
  node->span = span_from(start);
  if (top_level) module_record_builder.set_has_module_syntax();
  return Statement::from_ts_export_assignment(node);
}

Statement ParserImpl::parse_export_import(uint32_t start) {
  const uint32_t import_start = token.start;
  advance(TokenKind::Import);
  // Not recorded as an import: what gets past the check below is wrapped in an export node and
  // recorded as that.
  const Statement imported = parse_import_declaration(import_start, /*record=*/false);
  if (!imported.is_declaration()) {
    // A statement that is not a declaration, such as `export import { a } from "m"`, is refused.
    // An empty one gets no further error here.
    if (imported.is_some()) fatal_at(DeferredErrorKind::UnexpectedExport, imported.span());
    return dummy_statement();
  }
  ExportNamedDeclaration* node = make<ExportNamedDeclaration>();
  node->declaration = imported.to_declaration();
  node->span = span_from(start);
  if (has(ctx, ParserContext::TopLevel)) module_record_builder.record_export_declaration(*node);
  return Statement::from_export_named_declaration(node);
}

ArenaVec<Decorator> ParserImpl::parse_decorators_after_export(ArenaVec<Decorator> before) {
  ArenaVec<Decorator> after = parse_decorators();
  if (before.empty()) return after;
  // `@a export @b class C {}` reports `@b` and returns only `@a`. With nothing before `export`,
  // the later list is returned without an error.
  for (const Decorator& decorator : after) {
    error_at(DeferredErrorKind::DecoratorsBeforeAndAfterExport, decorator.span);
  }
  return before;
}

void ParserImpl::report_decorators_not_valid(const ArenaVec<Decorator>& decorators) {
  // Can be called unconditionally, since an empty list reports nothing.
  for (const Decorator& decorator : decorators) {
    error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
  }
}

Statement ParserImpl::parse_export_decorated_class(uint32_t start, ArenaVec<Decorator> decorators) {
  // The list found before `export` takes precedence, and the current token must be the `@` that
  // follows the keyword.
  decorators = parse_decorators_after_export(decorators);
  const Modifiers modifiers =
      parse_modifiers(/*allow_const=*/false, /*static_block_position=*/false);
  // Decorators only lead into a class (`abstract` is one of the modifiers).
  if (token.kind != TokenKind::Class) {
    unexpected_token();
    return dummy_statement();
  }
  ExportNamedDeclaration* node = make<ExportNamedDeclaration>();
  node->declaration = Declaration::from_class_declaration(
      parse_class(start, ClassType::ClassDeclaration, modifiers, decorators));
  node->span = span_from(start);
  if (has(ctx, ParserContext::TopLevel)) module_record_builder.record_export_declaration(*node);
  return Statement::from_export_named_declaration(node);
}

Statement ParserImpl::parse_export_list_or_all(uint32_t start) {
  const bool top_level = has(ctx, ParserContext::TopLevel);
  // Eating `type` first leaves `{` or `*` as the current token in both the plain and the type-only
  // form.
  const bool type_only = eat_export_type_keyword();
  const ImportOrExportKind export_kind =
      type_only ? ImportOrExportKind::Type : ImportOrExportKind::Value;

  if (token.kind == TokenKind::Star) {
    ExportAllDeclaration* node = make<ExportAllDeclaration>();
    node->export_kind = export_kind;
    advance(TokenKind::Star);
    if (token.kind == TokenKind::As) {
      advance(TokenKind::As);
      // May be a string, as in `export * as "a-b" from "m"`. Without `as` the field stays unset,
      // which is what sets a plain `export *` apart.
      node->exported = parse_module_export_name();
    }
    expect(TokenKind::From);
    node->source = parse_module_source(*this);
    node->with_clause = parse_with_clause();
    consume_semicolon();
    node->span = span_from(start);
    if (top_level) module_record_builder.record_export_all(*node);
    return Statement::from_export_all_declaration(node);
  }

  ArenaVec<ExportSpecifier> specifiers = parse_export_specifier_list(type_only);
  // What follows the list decides its meaning. With `from`, the names belong to another module and
  // reserved words are fine: `export { default } from "m"`. Without it, the checks below refuse
  // `default`.
  if (token.kind == TokenKind::From) {
    advance(TokenKind::From);
    ExportFromDeclaration* node = make<ExportFromDeclaration>();
    node->specifiers = specifiers;
    node->export_kind = export_kind;
    node->source = parse_module_source(*this);
    node->with_clause = parse_with_clause();
    consume_semicolon();
    node->span = span_from(start);
    if (top_level) module_record_builder.record_export_from(*node);
    return Statement::from_export_from_declaration(node);
  }
  // A local list: every name must refer to a binding of this module.
  for (ExportSpecifier& specifier : specifiers) {
    DeferredErrorKind kind = DeferredErrorKind::None;
    if (specifier.local.as_string_literal()) {
      kind = DeferredErrorKind::StringExportWithoutFrom;
    } else if (const IdentifierName* name = specifier.local.as_identifier_name();
               name && is_reserved_export_binding(name->name.as_str())) {
      kind = DeferredErrorKind::ReservedExportWithoutFrom;
    }
    if (kind != DeferredErrorKind::None) {
      // Both texts are copied into the allocator because the error is kept beyond this loop and
      // must not lean on the temporary display text.
      const std::string_view local = allocator.alloc_str(display_text(specifier.local));
      const std::string_view exported = allocator.alloc_str(display_text(specifier.exported));
      push_error(DeferredParseError::with_texts(kind, specifier.local.span(), local, exported));
    }
    // Done after the checks, which look for an identifier name, and also for names just reported.
    // String names stay strings.
    if (const IdentifierName* name = specifier.local.as_identifier_name()) {
      IdentifierReference reference;
      reference.span = name->span;
      reference.name = name->name;
      specifier.local = ModuleExportName::from_identifier_reference(reference);
    }
  }
  consume_semicolon();
  ExportSpecifiersDeclaration* node = make<ExportSpecifiersDeclaration>();
  node->specifiers = specifiers;
  node->export_kind = export_kind;
  node->span = span_from(start);
  // Recorded after the loop, so the record sees references as the local names.
  if (top_level) module_record_builder.record_export_specifiers(*node);
  return Statement::from_export_specifiers_declaration(node);
}

Statement ParserImpl::parse_exported_declaration(uint32_t start, ArenaVec<Decorator> decorators) {
  // The declaration starts at its own first token, while the export node starts at `export`; the
  // two spans differ.
  const uint32_t declaration_start = token.start;
  // A no-side-effects comment may stand after `export` as well as before it.
  const CommentRange no_side_effects = lexer.trivia().no_side_effects_range();
  const ParserContext saved = ctx;
  Modifiers modifiers;
  if (is_ts) {
    modifiers = parse_declaration_modifiers();
    // `export declare const a: number;` makes just this declaration ambient. The saved context is
    // put back right after it, before the top-level test below.
    if (modifiers.contains(ModifierKind::Declare)) ctx |= ParserContext::Ambient;
  }
  const Declaration declaration = parse_declaration(declaration_start, modifiers, decorators);
  ctx = saved;
  ExportNamedDeclaration* node = make<ExportNamedDeclaration>();
  node->declaration = declaration;
  node->span = span_from(start);
  if (has(ctx, ParserContext::TopLevel)) module_record_builder.record_export_declaration(*node);
  const Statement result = Statement::from_export_named_declaration(node);
  if (!no_side_effects.is_empty()) mark_no_side_effects_declaration(result, no_side_effects);
  return result;
}

Statement ParserImpl::parse_export_default_declaration(uint32_t start,
                                                       ArenaVec<Decorator> decorators) {
  // Saved before the keyword is consumed, for the module record at the end.
  const Span default_keyword = token.span();
  advance(TokenKind::Default);
  const CommentRange no_side_effects = lexer.trivia().no_side_effects_range();
  if (token.kind == TokenKind::At) decorators = parse_decorators_after_export(decorators);

  ExportDefaultDeclarationKind declaration;
  // Held apart from `declaration` until the end, so that both function forms share the code that
  // sets `pure` and wraps the node.
  Function* function = nullptr;
  const uint32_t declaration_start = token.start;
  const TokenKind kind = token.kind;
  // `interface` and `abstract` are TypeScript only: in JavaScript they are
  // names, as they are at the start of a statement.
  if ((kind == TokenKind::Async ||
       (is_ts && (kind == TokenKind::Abstract || kind == TokenKind::Interface))) &&
      !peek_token().is_on_new_line) {
    // A line break after the word makes it a plain name: `export default async` with `function f()
    // {}` on the next line exports the expression `async`.
    const TokenKind next = peek_token().kind;
    if (kind == TokenKind::Interface) {
      advance(TokenKind::Interface);
      report_decorators_not_valid(decorators);
      declaration = ExportDefaultDeclarationKind::from_ts_interface_declaration(
          parse_export_default_interface(declaration_start));
    } else if (kind == TokenKind::Abstract && next == TokenKind::Class) {
      // `abstract` is left in place, as parse_export_default_class consumes it and notes its
      // position.
      declaration = ExportDefaultDeclarationKind::from_class_declaration(
          parse_export_default_class(declaration_start, decorators));
    } else if (kind == TokenKind::Async && next == TokenKind::Function) {
      advance(TokenKind::Async);
      report_decorators_not_valid(decorators);
      expect(TokenKind::Function);
      function = parse_export_default_function(declaration_start, /*is_async=*/true);
    }
  }
  // None of the forms above matched and the token is still the first word, so `export default
  // async x => x` is parsed as an expression from `async` on.
  if (declaration.is_none() && !function) {
    if (token.kind == TokenKind::Class) {
      declaration = ExportDefaultDeclarationKind::from_class_declaration(
          parse_export_default_class(declaration_start, decorators));
    } else {
      report_decorators_not_valid(decorators);
      if (token.kind == TokenKind::Function) {
        advance(TokenKind::Function);
        function = parse_export_default_function(declaration_start, /*is_async=*/false);
      } else {
        declaration = ExportDefaultDeclarationKind::from_expression(parse_assignment_expression());
        // Only the expression form ends with a semicolon; function, class and interface
        // declarations need none.
        consume_semicolon();
      }
    }
  }
  if (function) {
    if (!no_side_effects.is_empty()) {
      function->pure = true;
      // The comment is claimed along with setting the flag, so it is accounted for by this
      // function. For a class or an expression the range is not claimed here.
      lexer.trivia().claim_no_side_effects_comments(no_side_effects.first, no_side_effects.end);
    }
    declaration = ExportDefaultDeclarationKind::from_function_declaration(function);
  }

  ExportDefaultDeclaration* node = make<ExportDefaultDeclaration>();
  node->declaration = declaration;
  node->span = span_from(start);
  if (has(ctx, ParserContext::TopLevel)) {
    module_record_builder.record_export_default(*node, default_keyword);
  }
  return Statement::from_export_default_declaration(node);
}

// Called with `function` consumed. `start` may lie earlier, at `async`.
Function* ParserImpl::parse_export_default_function(uint32_t start, bool is_async) {
  bool is_generator = false;
  std::optional<uint32_t> star;
  if (token.kind == TokenKind::Star) {
    // The star's offset is kept as well as the flag, because parse_function takes both.
    star = token.start;
    is_generator = true;
    bump();
  }
  // The name may be missing, as in `export default function () {}`, and the empty result is passed
  // on as it is.
  const std::optional<BindingIdentifier> id =
      parse_function_name(FunctionContext::DeclarationForm, is_async, is_generator);
  return parse_function(start, id, is_async, is_generator, star, FunctionContext::DeclarationForm,
                        FormalParameterKind::FormalParameter, Modifiers());
}

Class* ParserImpl::parse_export_default_class(uint32_t start, ArenaVec<Decorator> decorators) {
  Modifiers modifiers;
  if (token.kind == TokenKind::Abstract) {
    // The modifier's position comes from the current token, so it is added before `abstract` is
    // consumed.
    modifiers.add(ModifierKind::Abstract, token.start);
    advance(TokenKind::Abstract);
  }
  return parse_class(start, ClassType::ClassDeclaration, modifiers, decorators);
}

TSInterfaceDeclaration* ParserImpl::parse_export_default_interface(uint32_t start) {
  // The caller has consumed `interface`, but `start` still points at it, so the span includes the
  // keyword.
  return parse_interface_declaration(start, Modifiers());
}

// Expects `(` as the current token, with `start` at the beginning of the expression. The phase is
// decided by the caller and only stored.
Expression ParserImpl::parse_import_expression(uint32_t start, OptionalByte<ImportPhase, 2> phase) {
  expect(TokenKind::LParen);
  if (token.kind == TokenKind::RParen) {
    // The `)` is consumed first so that the reported span covers the whole of `import()`.
    bump();
    fatal_at(DeferredErrorKind::ImportRequiresSpecifier, span_from(start));
    return dummy_expression();
  }
  const ParserContext saved = ctx;
  // Inside the parentheses `in` is an operator again, even if the call stands in a `for` head
  // where it is not. Each return below must restore the saved context.
  ctx = (ctx | ParserContext::In) & ~ParserContext::DecoratorContext;
  ImportExpression* node = make<ImportExpression>();
  node->phase = phase;
  if (token.kind == TokenKind::Dot3) {
    fatal_at(DeferredErrorKind::DynamicImportSpread, token.span());
    ctx = saved;
    return dummy_expression();
  }
  node->source = parse_assignment_expression();
  if (token.kind == TokenKind::Comma) {
    bump();
    if (token.kind == TokenKind::Dot3) {
      fatal_at(DeferredErrorKind::DynamicImportSpread, token.span());
      ctx = saved;
      return dummy_expression();
    }
    // `import(a,)` has just a trailing comma, so the options stay unset.
    if (token.kind != TokenKind::RParen) {
      node->options = parse_assignment_expression();
      // Takes the trailing comma of `import(a, b,)`. A third argument, as in `import(a, b, c)`, is
      // then caught by the test below.
      eat(TokenKind::Comma);
    }
  }
  if (token.kind != TokenKind::RParen) {
    fatal_at(DeferredErrorKind::DynamicImportArguments, span_from(start));
    ctx = saved;
    return dummy_expression();
  }
  bump();
  ctx = saved;
  node->span = span_from(start);
  // Recorded at any depth, unlike the declarations, since a dynamic import may stand wherever an
  // expression can. The failed forms return earlier and leave no entry.
  module_record_builder.record_dynamic_import(node->span, node->source.span());
  return Expression::from_import_expression(node);
}

}  // namespace nuv::parser
