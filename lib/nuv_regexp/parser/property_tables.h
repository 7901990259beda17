// The four fixed name sets of property escapes. Only names are checked; which
// characters a property covers is never looked up.
#pragma once

#include <span>
#include <string_view>

namespace nuv::regexp {

struct PropertyValueTables {
  std::span<const std::string_view> general_category_values;  // 80
  std::span<const std::string_view> script_values;            // 346
  std::span<const std::string_view> binary_properties;        // 98
  std::span<const std::string_view> properties_of_strings;    // 7

  static const PropertyValueTables& get();
  static bool is_general_category_value(std::string_view name);
  static bool is_script_value(std::string_view name);
  static bool is_binary_property(std::string_view name);
  static bool is_property_of_strings(std::string_view name);
};

// True when `name` is General_Category, gc, Script, sc, Script_Extensions or
// scx and `value` is in that name's set.
bool is_valid_unicode_property_value(std::string_view name, std::string_view value);

}  // namespace nuv::regexp
