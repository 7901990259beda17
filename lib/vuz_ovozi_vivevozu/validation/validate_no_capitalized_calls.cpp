/*
 * Reports calls of capitalized functions, both plain globals and properties of an object. One walk
 * over the blocks remembers which loaded values have a capitalized name, keyed by the id of the
 * load's result. A later call or method call looks up its callee's id there, so a load must be
 * walked before the call that uses it.
 */
#include "vuz_ovozi_vivevozu/validation/validate_no_capitalized_calls.h"

#include <string>
#include <string_view>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_ecmascript/case_conversion/case_conversion.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {
namespace {

bool starts_with_ascii_capital(std::string_view name) {
  return !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

struct CapitalProperty {
  std::string_view name;
  OptSpan loc;
};

}  // namespace

std::optional<NuvDiagnostic> validate_no_capitalized_calls(HIRFunction& fn, Environment& env) {
  // The option's names; the registry answers for the globals itself.
  absl::flat_hash_set<std::string> allowed_names;
  // An absent option leaves the set empty, and then only the registry's names are allowed.
  if (env.config.validate_no_capitalized_calls.has_value()) {
    for (const std::string& name : *env.config.validate_no_capitalized_calls) {
      allowed_names.insert(name);
    }
  }
  const auto allowed = [&](std::string_view name) {
    return env.globals.contains(name) || allowed_names.contains(std::string(name));
  };

  absl::flat_hash_map<uint32_t, std::string_view> capital_globals;
  absl::flat_hash_map<uint32_t, CapitalProperty> capital_properties;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instr = fn.instruction(index);
      const uint32_t lvalue = instr.lvalue.identifier.index();
      if (const auto* global = std::get_if<LoadGlobal>(&instr.value)) {
        const std::string_view name = global->binding.name;
        // A name written all in capitals is a constant by convention.
        if (starts_with_ascii_capital(name) && to_uppercase_cow(name).as_str() != name &&
            !allowed(name)) {
          // Foo is kept, since its uppercase form FOO differs. FOO and the one-letter A equal
          // their uppercase form and are skipped.
          capital_globals.insert_or_assign(lvalue, name);
        }
      } else if (const auto* load = std::get_if<PropertyLoad>(&instr.value)) {
        const auto* name = std::get_if<std::string_view>(&load->property);
        // Properties get neither the all-capitals test nor the allowed names, so a method called
        // FOO is reported as well. Computed access is left out.
        if (!load->computed && name != nullptr && starts_with_ascii_capital(*name)) {
          capital_properties.insert_or_assign(lvalue, CapitalProperty{*name, load->property_loc});
        }
      } else if (const auto* call = std::get_if<CallExpression>(&instr.value)) {
        const auto found = capital_globals.find(call->callee.identifier.index());
        if (found != capital_globals.end()) {
          // A diagnostic handed back by record_error ends the pass at once. Otherwise the walk
          // goes on and can report more calls.
          if (auto fatal =
                  record_error(env.errors, err_capitalized_call(found->second, call->callee.loc))) {
            return fatal;
          }
        }
      } else if (const auto* method = std::get_if<MethodCall>(&instr.value)) {
        const auto found = capital_properties.find(method->property.identifier.index());
        if (found != capital_properties.end()) {
          // The property's own location is preferred, and the method's place stands in when the
          // load had none.
          const OptSpan loc =
              found->second.loc.has_value() ? found->second.loc : method->property.loc;
          if (auto fatal =
                  record_error(env.errors, err_capitalized_call(found->second.name, loc))) {
            return fatal;
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
