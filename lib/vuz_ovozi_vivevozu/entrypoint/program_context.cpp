/*
 * Sets up the state shared by the compilation of a program's functions and hands out names that
 * collide with nothing in it. `new_` fills in the plain fields; the two collect functions then put
 * the program's bindings and unresolved globals into `known_names`. Both must run before
 * `register_external_functions` and `reserve_memo_cache_name`, which pick names by testing that
 * set and add each choice to it, so that a later pick can't repeat an earlier one.
 */
#include "vuz_ovozi_vivevozu/entrypoint/program_context.h"

#include <string>

namespace nuv::vavuv {
namespace {

// Needs a capital or a digit right after "use": "useFoo" and "use2" pass, "user" and plain "use"
// do not.
bool is_hook_like(std::string_view name) {
  return name.size() >= 4 && name.substr(0, 3) == "use" &&
         ((name[3] >= 'A' && name[3] <= 'Z') || (name[3] >= '0' && name[3] <= '9'));
}

// `a`, then `b`, then `n` in decimal when given.
std::string join(std::string_view a, std::string_view b, std::optional<uint64_t> n = {}) {
  std::string out;
  // A uint64_t has at most 20 decimal digits, so one allocation is enough.
  out.reserve(a.size() + b.size() + 20);
  out.append(a).append(b);
  if (n) out.append(std::to_string(*n));
  return out;
}

}  // namespace

ProgramContext ProgramContext::new_(Allocator& allocator, std::string_view source_text,
                                    PluginOptions options,
                                    std::vector<SuppressionRange> suppressions,
                                    bool module_opt_out) {
  ProgramContext context;
  context.suppressions = std::move(suppressions);
  // `options.target` is read here because the next line moves from `options`.
  context.runtime_module = std::string(runtime_module_name(options.target));
  context.options = std::move(options);
  context.allocator = &allocator;
  context.source_text = source_text;
  context.module_opt_out = module_opt_out;
  return context;
}

std::string_view ProgramContext::add_known_name(Ident name) {
  // One lookup; the text is copied only for a name not yet known.
  return known_names
      .lazy_emplace(name,
                    [&](const auto& construct) {
                      // The set keeps the arena copy, not the caller's text, which may be a local
                      // string such as the one in add_import_specifier.
                      construct(Ident(allocator->alloc_str(name.as_str()), name.hash()));
                    })
      ->as_str();
}

ImportSpecifierEntry ProgramContext::add_import_specifier(std::string_view module,
                                                          std::string_view imported) {
  auto& names = imports[std::string(module)];
  // A repeated request gets the first entry back, so one import never ends up with two local
  // names.
  if (auto it = names.find(std::string(imported)); it != names.end()) return it->second;
  std::string local(imported);
  // The number is added to `imported`, not to the previous try: with "useFoo" and "useFoo_0" taken
  // the result is "useFoo_1".
  if (is_hook_like(imported)) {
    for (uint64_t n = 0; is_known(local); ++n) {
      local = join(imported, "_", n);
    }
  } else if (is_known(local)) {
    // Leading underscores are stripped first: a taken "__x" is tried as "_x", then "_x2", "_x3".
    std::string_view base = imported;
    while (!base.empty() && base.front() == '_') base.remove_prefix(1);
    local = join("_", base);
    for (uint64_t n = 2; is_known(local); ++n) {
      local = join("_", base, n);
    }
  }
  const std::string_view kept = add_known_name(local);
  const ImportSpecifierEntry entry{Ident(kept), Ident(allocator->alloc_str(imported))};
  names.emplace(std::string(imported), entry);
  return entry;
}

void collect_symbol_names(ProgramContext& context, const semantic::Scoping& scoping) {
  // Room for the unresolved names too, which come next.
  context.known_names.reserve(context.known_names.size() + scoping.symbols_len() +
                              scoping.root_unresolved_references().size());
  for (const Ident name : scoping.symbol_names()) context.add_known_name(name);
}

void collect_unresolved_names(ProgramContext& context, const semantic::Scoping& scoping) {
  for (const auto& [name, references] : scoping.root_unresolved_references()) {
    context.add_known_name(name);
  }
}

void register_external_functions(ProgramContext& context) {
  const EnvironmentConfig& config = context.options.environment;
  // The pair goes first, so in a clash with the single function it gets the plainer name. The
  // views stored here point at arena text and outlive the returned entries.
  if (config.external_function_pair) {
    const auto& [first, second] = *config.external_function_pair;
    context.external_function_pair_name =
        context.add_import_specifier(first.source, first.import_name).local.as_str();
    if (second) {
      context.external_function_pair_second_name =
          context.add_import_specifier(second->source, second->import_name).local.as_str();
    }
  }
  if (config.external_function) {
    const ExternalFunctionConfig& single = *config.external_function;
    context.external_function_name =
        context.add_import_specifier(single.source, single.import_name).local.as_str();
  }
}

void reserve_memo_cache_name(ProgramContext& context) {
  std::string name = "_c";
  for (uint64_t n = 2; context.is_known(name); ++n) name = join("_c", "", n);
  context.memo_cache_name = Ident(context.add_known_name(name));
}

}  // namespace nuv::vavuv
