/*
 * Answers, while classes are being lowered, which binding stands for a private name and by which
 * binding a class is referred to. Records sit in a vector with the innermost class last, and the
 * private name lookups share one backward search, so an inner declaration hides an outer one of
 * the same name. Class references use the class's own name where allowed and otherwise a temp made
 * on first need.
 */
#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

// The pointer leads into `entries_`, so inserting a new name can invalidate it.
PrivateNameEntry* PrivateNames::find(Ident name) {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

void PrivateNames::insert(Ident name, PrivateNameEntry entry) {
  // The size is taken before the append, so it is the new entry's position: with two entries
  // stored, a third name maps to 2. A repeated name keeps its old index and thus its place in
  // declaration order.
  const auto [found, inserted] = index_.try_emplace(name, entries_.size());
  if (inserted) {
    entries_.emplace_back(name, entry);
  } else {
    entries_[found->second].second = entry;
  }
}

BoundIdentifier ClassBindings::class_reference_binding(TraverseCtx& ctx) {
  if (!static_access_via_temp) {
    NUV_CHECK(name.has_value(), kUnreachable);
    // Code in the class may declare the class's name for itself; the class
    // is then reached through the temp.
    if (ctx.scoping.scoping().find_binding(ctx.current_scope_id(), name->name) ==
        name->symbol_id) {
      return *name;
    }
  }
  // Once made, the temp is reused, so all callers get the same binding. An unnamed class gets here
  // only with `static_access_via_temp` set, as the check above requires a name otherwise.
  if (!temp.has_value()) {
    const Ident uid = ctx.generate_uid_name(name.has_value() ? name->name.as_str() : "Class");
    temp = ctx.generate_binding(uid, outer_hoist_scope_id, SymbolFlags::FunctionScopedVariable);
  }
  return *temp;
}

void ClassDetails::redirect_class_name_reference(IdentifierReference& reference,
                                                 TraverseCtx& ctx) {
  if (!bindings.name.has_value() || reference.reference_id.is_none()) return;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  semantic::Reference& record = scoping.get_reference_mut(reference.reference_id);
  // Copied before the record is overwritten, since the old symbol is still needed to drop the
  // reference from its list.
  const SymbolId old_symbol = record.symbol_id;
  if (old_symbol != bindings.name->symbol_id) return;
  const BoundIdentifier target = bindings.class_reference_binding(ctx);
  if (target.symbol_id == old_symbol) return;
  // The node's name, the record's symbol and both symbols' reference lists must change together,
  // or scoping would disagree with the tree.
  reference.name = target.name;
  record.symbol_id = target.symbol_id;
  scoping.delete_resolved_reference(old_symbol, reference.reference_id);
  scoping.add_resolved_reference(target.symbol_id, reference.reference_id);
}

ClassProperties::ClassProperties(bool loose, bool lower_static_blocks_,
                                 bool drop_uninitialized_fields_)
    : assign_public_fields(loose),
      loose_private_fields(loose),
      lower_static_blocks(lower_static_blocks_),
      drop_uninitialized_fields(drop_uninitialized_fields_),
      class_stack_(0) {
  // The placeholder at index 0, which the initial 0 in `class_stack_` points to.
  details_.emplace_back();
}

void ClassProperties::pop_class() {
  class_stack_.pop();
  ClassDetails& details = details_.back();
  // Must come before `pop_back`, which destroys the record that `details` refers to.
  if (details.private_names.has_value()) private_name_count_ -= details.private_names->size();
  details_.pop_back();
}

namespace {

struct Found {
  PrivateNameEntry* entry = nullptr;
  ClassDetails* details = nullptr;
};

}  // namespace

static Found find_private(std::vector<ClassDetails>& details, Ident name) {
  // Tests before decrementing, so the unsigned index never wraps in the body: three records are
  // visited as 2, 1, 0.
  for (size_t i = details.size(); i-- > 0;) {
    ClassDetails& record = details[i];
    if (!record.private_names.has_value()) continue;
    if (PrivateNameEntry* entry = record.private_names->find(name)) return {entry, &record};
  }
  NUV_UNREACHABLE();
}

std::pair<PrivateNameEntry*, ClassDetails*> ClassProperties::find_private_name(Ident name) {
  const Found found = find_private(details_, name);
  return {found.entry, found.details};
}

template <typename R>
static R resolved_base(const Found& found) {
  R out;
  // Points into `details_`, so the result must not be kept across entering or leaving a class.
  out.class_bindings = &found.details->bindings;
  out.is_declaration = found.details->is_declaration;
  out.is_static = found.entry->is_static;
  // Also true for getters and setters; `is_accessor` tells them apart from plain methods.
  out.is_method = found.entry->method_kind.has_value();
  out.is_accessor = found.entry->method_kind.has_value() &&
                    *found.entry->method_kind != MethodDefinitionKind::Method;
  return out;
}

std::optional<ResolvedPrivateName> ClassProperties::lookup_private_name(Ident name) {
  const Found found = find_private(details_, name);
  ResolvedPrivateName out = resolved_base<ResolvedPrivateName>(found);
  // For an entry first recorded as a setter, `binding` is the setter and `second_binding` the
  // getter, so a setter alone gives none. Fields have no kind, fail this comparison and use
  // `binding`.
  if (found.entry->method_kind == MethodDefinitionKind::Set) {
    if (!found.entry->second_binding.has_value()) return std::nullopt;
    out.binding = *found.entry->second_binding;
  } else {
    out.binding = found.entry->binding;
  }
  return out;
}

std::optional<ResolvedPrivateName> ClassProperties::lookup_private_name_for_set(Ident name) {
  const Found found = find_private(details_, name);
  ResolvedPrivateName out = resolved_base<ResolvedPrivateName>(found);
  // The mirror of the read lookup: a getter's setter is in `second_binding`. A plain method takes
  // this path too, and gives none if it has no second binding.
  if (found.entry->method_kind.has_value() &&
      *found.entry->method_kind != MethodDefinitionKind::Set) {
    if (!found.entry->second_binding.has_value()) return std::nullopt;
    out.binding = *found.entry->second_binding;
  } else {
    out.binding = found.entry->binding;
  }
  return out;
}

ResolvedPrivateNamePair ClassProperties::lookup_private_name_get_set(Ident name) {
  const Found found = find_private(details_, name);
  ResolvedPrivateNamePair out = resolved_base<ResolvedPrivateNamePair>(found);
  const PrivateNameEntry& entry = *found.entry;
  // A field is read and written through one binding. For accessors a missing half stays none while
  // the flags and class are still returned, unlike the single lookups, which then return nothing.
  if (!entry.method_kind.has_value()) {
    out.get_binding = entry.binding;
    out.set_binding = entry.binding;
  } else if (*entry.method_kind == MethodDefinitionKind::Set) {
    out.get_binding = entry.second_binding;
    out.set_binding = entry.binding;
  } else {
    out.get_binding = entry.binding;
    out.set_binding = entry.second_binding;
  }
  return out;
}

}  // namespace nuv::transformer
