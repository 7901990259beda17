// Lookups that several validations share: the type of an identifier, the
// hook kind its type names, hook-like names and the span labels point at
// for a nested function.
#pragma once

#include <optional>
#include <string_view>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/environment/object_shape.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

const Type& identifier_type(const Environment& env, IdentifierId id);

// Whether the identifier's type is an object (or function) type whose shape
// id is exactly `shape`.
bool has_object_shape(const Environment& env, IdentifierId id, std::string_view shape);
bool has_function_shape(const Environment& env, IdentifierId id, std::string_view shape);

// The hook kind of the signature of the shape the identifier's function type
// names. A shape id the registry does not hold gives none and sets
// `unknown_shape` when given.
std::optional<HookKind> identifier_hook_kind(const Environment& env, IdentifierId id,
                                             bool* unknown_shape = nullptr);

// "use" followed by an ASCII capital or digit, at least four characters.
bool is_hook_name(std::string_view name);

// The identifier's name when it has one.
std::optional<std::string_view> identifier_name(const Environment& env, IdentifierId id);

// The part of a function that labels point at: from its start through the
// opening brace of its block body, else its name, else a few characters.
OptSpan function_head_loc(const HIRFunction& fn);

// The name of a hook kind in messages; none for a custom hook.
std::optional<std::string_view> hook_kind_message_name(HookKind kind);

}  // namespace nuv::vavuv
