#include "vuz_ovozi_vivevozu/environment/globals.h"

#include <array>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/environment/table_notation.h"

namespace nuv::vavuv {

const Type* GlobalRegistry::get(std::string_view name) const {
  if (!overlay.empty()) {
    if (auto it = overlay.find(name); it != overlay.end()) return &it->second;
  }
  if (defaults != nullptr) {
    if (auto it = defaults->find(name); it != defaults->end()) return &it->second;
  }
  return nullptr;
}

bool is_hook_name(std::string_view name) {
  if (name.size() < 4 || name.substr(0, 3) != "use") return false;
  const char c = name[3];
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

namespace {

enum class GlobalRow : uint8_t { Aliasing, AliasEffect, Hook, NamespaceFunction, Untyped,
                                 GlobalObject, GlobalCallable, GlobalFunction, GlobalType,
                                 Namespace, Method, Property, End, GlobalScope };

struct Row {
  GlobalRow kind;
  std::array<const char*, 9> text{};
  std::array<int, 3> number{};
};

#define VAVUV_ALIASING(key, receiver, params, returns, temporaries, rest) \
  Row{GlobalRow::Aliasing, {key, receiver, params, returns, temporaries, rest}},
#define VAVUV_ALIAS_EFFECT(kind, reason, value_kind, n0, n1, n2, list) \
  Row{GlobalRow::AliasEffect, {n0, n1, n2, list}, {kind, reason, value_kind}},
#define VAVUV_HOOK(name, result, shape_id, value, rest, reason, hook_kind, aliasing) \
  Row{GlobalRow::Hook,                                                               \
      {name, result, shape_id, value, rest, aliasing},                               \
      {reason, int(HookKind::hook_kind)}},
#define VAVUV_NAMESPACE_FUNCTION(name, shape_id, result, rest, callee, value) \
  Row{GlobalRow::NamespaceFunction, {name, shape_id, result, rest, callee, value}},
#define VAVUV_UNTYPED(name) Row{GlobalRow::Untyped, {name}},
#define VAVUV_GLOBAL_OBJECT(name) Row{GlobalRow::GlobalObject, {name}},
#define VAVUV_GLOBAL_CALLABLE(name, result, params, rest, callee, value, flags, canonical) \
  Row{GlobalRow::GlobalCallable, {name, result, params, rest, callee, value, flags, canonical}},
#define VAVUV_GLOBAL_FUNCTION(name, result, params, rest, callee, value, constructor) \
  Row{GlobalRow::GlobalFunction, {name, result, params, rest, callee, value}, {constructor}},
#define VAVUV_GLOBAL_TYPE(name, type) Row{GlobalRow::GlobalType, {name, type}},
#define VAVUV_NAMESPACE(name) Row{GlobalRow::Namespace, {name}},
#define VAVUV_METHOD(name, result, params, rest, callee, value, flags, canonical, aliasing) \
  Row{GlobalRow::Method, {name, result, params, rest, callee, value, flags, canonical, aliasing}},
#define VAVUV_PROPERTY(name, type) Row{GlobalRow::Property, {name, type}},
#define VAVUV_GLOBAL_END() Row{GlobalRow::End},
#define VAVUV_GLOBAL_SCOPE(name) Row{GlobalRow::GlobalScope, {name}},
constexpr Row kGlobalRows[] = {
#include "vuz_ovozi_vivevozu/environment/default_globals.def"
};
#undef VAVUV_ALIASING
#undef VAVUV_ALIAS_EFFECT
#undef VAVUV_HOOK
#undef VAVUV_NAMESPACE_FUNCTION
#undef VAVUV_UNTYPED
#undef VAVUV_GLOBAL_OBJECT
#undef VAVUV_GLOBAL_CALLABLE
#undef VAVUV_GLOBAL_FUNCTION
#undef VAVUV_GLOBAL_TYPE
#undef VAVUV_NAMESPACE
#undef VAVUV_METHOD
#undef VAVUV_PROPERTY
#undef VAVUV_GLOBAL_END
#undef VAVUV_GLOBAL_SCOPE

std::optional<ShapeId> optional_id(std::string_view id) {
  if (id.empty()) return std::nullopt;
  return id;
}

// What a begun object or callable global is waiting for.
struct Pending {
  GlobalRow kind = GlobalRow::End;
  std::string_view name{};
  FunctionNotation callable{};
  PropertyList properties{};
};

}  // namespace

void build_default_globals(ShapeRegistry& shapes, GlobalMap& globals) {
  AliasingTable aliasing;
  PropertyList namespace_entries;  // the Vavuv namespace's hook entries
  PropertyList typed;              // the typed globals, for the global scopes
  Pending pending;
  auto insert_typed = [&](std::string_view name, Type type) {
    globals.insert_or_assign(name, type);
    typed.emplace_back(name, std::move(type));
  };
  for (const Row& row : kGlobalRows) {
    const auto& t = row.text;
    switch (row.kind) {
      case GlobalRow::Aliasing:
        aliasing.begin(t[0], t[1], t[2], t[3], t[4], t[5]);
        break;
      case GlobalRow::AliasEffect:
        aliasing.add_effect(row.number[0], row.number[1], row.number[2], t[0], t[1], t[2], t[3]);
        break;
      case GlobalRow::Hook: {
        FunctionSignature signature;
        signature.aliasing = aliasing.find(t[5]);
        signature.return_value_kind = parse_mutability(t[3]);
        signature.callee_effect = Effect::Read;
        if (*t[4] != '\0') signature.rest_param = parse_effect(t[4]);
        if (row.number[0] >= 0) signature.return_value_reason = uint8_t(row.number[0]);
        signature.hook_kind = HookKind(row.number[1]);
        const Type type = shapes.add_hook(std::move(signature), parse_type_notation(t[1]),
                                          optional_id(t[2]));
        globals.insert_or_assign(t[0], type);
        namespace_entries.emplace_back(t[0], type);
        break;
      }
      case GlobalRow::NamespaceFunction: {
        FunctionNotation notation{t[2], "", t[3], t[4], t[5], "", "", ""};
        const Type type =
            add_notated_function(shapes, aliasing, notation, optional_id(t[1]), false, {});
        globals.insert_or_assign(t[0], type);
        namespace_entries.emplace_back(t[0], type);
        break;
      }
      case GlobalRow::Untyped:
        globals.insert_or_assign(t[0], Type::poly());
        break;
      case GlobalRow::GlobalObject:
      case GlobalRow::Namespace:
        pending = Pending{row.kind, t[0]};
        if (row.kind == GlobalRow::Namespace) pending.properties = namespace_entries;
        break;
      case GlobalRow::GlobalCallable:
        pending = Pending{row.kind, t[0], FunctionNotation{t[1], t[2], t[3], t[4], t[5], t[6],
                                                           t[7], ""}};
        break;
      case GlobalRow::Method: {
        FunctionNotation notation{t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]};
        pending.properties.emplace_back(
            t[0], add_notated_function(shapes, aliasing, notation, std::nullopt, false, {}));
        break;
      }
      case GlobalRow::Property:
        pending.properties.emplace_back(t[0], parse_type_notation(t[1]));
        break;
      case GlobalRow::End:
        switch (pending.kind) {
          case GlobalRow::GlobalObject:
            insert_typed(pending.name, shapes.add_object(pending.name, pending.properties));
            break;
          case GlobalRow::Namespace:
            insert_typed(pending.name,
                         shapes.add_object(shapes.fresh_shape_id(), pending.properties));
            break;
          case GlobalRow::GlobalCallable:
            insert_typed(pending.name,
                         add_notated_function(shapes, aliasing, pending.callable, pending.name,
                                              false, pending.properties));
            break;
          default:
            internal_error("unbalanced default global table");
        }
        pending = Pending{};
        break;
      case GlobalRow::GlobalFunction: {
        FunctionNotation notation{t[1], t[2], t[3], t[4], t[5], "", "", ""};
        insert_typed(t[0], add_notated_function(shapes, aliasing, notation, std::nullopt,
                                                row.number[0] != 0, {}));
        break;
      }
      case GlobalRow::GlobalType:
        insert_typed(t[0], parse_type_notation(t[1]));
        break;
      case GlobalRow::GlobalScope:
        // Both scopes hold the typed globals of the rows before them.
        globals.insert_or_assign(t[0], shapes.add_object(t[0], typed));
        break;
    }
  }
}

}  // namespace nuv::vavuv
