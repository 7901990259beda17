/*
 * Checks the compilation context by building small environments with `Environment::new_` and
 * reading their tables, registries and counters directly. Most tests make their own environment,
 * usually without an arena, so ids start at 0 and nothing carries over. The identifier tests build
 * the same records along the inline and the growing path and compare them field by field. The
 * later tests look at what environments share, the process-wide defaults, and at what stays
 * private to each, the overlays. Overflow is checked by setting a counter close to its last id and
 * capturing the text of the internal error.
 */
#include "vuz_ovozi_vivevozu/environment/environment.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/environment/defaults.h"

namespace nuv::vavuv {
namespace {

TEST(EnvironmentTest, NewStartsEmptyWithConfigCopies) {
  EnvironmentConfig config;
  config.validate_no_set_state_in_render = false;
  config.validate_no_freezing_known_mutable_functions = true;  // accepted, read by nothing
  Environment env = Environment::new_(nullptr, std::move(config));
  EXPECT_EQ(env.tables.identifiers.size(), 0u);
  EXPECT_EQ(env.tables.types.size(), 0u);
  EXPECT_TRUE(env.errors.list.empty());
  EXPECT_TRUE(env.shapes.overlay.empty());
  EXPECT_TRUE(env.globals.overlay.empty());
  // Unset, not merely empty: `unique_identifier_name` takes the names of the identifier table as
  // used when there is no set yet.
  EXPECT_FALSE(env.used_names.has_value());
  EXPECT_FALSE(env.skip);
  EXPECT_EQ(env.fn_type, FunctionKind::Other);
  EXPECT_EQ(env.output_mode, OutputMode::Client);
  // The environment holds its own copy of this flag beside `config`, so the value set above must
  // reach that copy too; its default is true.
  EXPECT_FALSE(env.validate_no_set_state_in_render);
  EXPECT_TRUE(env.enable_preserve_existing_memoization_guarantees);
  EXPECT_TRUE(env.config.validate_no_freezing_known_mutable_functions);
  // The overlay was just seen to be empty, so this lookup and the next are answered by the shared
  // defaults beneath it.
  EXPECT_TRUE(env.globals.contains("useState"));
  EXPECT_NE(env.shapes.get("BuiltInArray"), nullptr);
}

TEST(EnvironmentTest, ConfigDefaults) {
  const EnvironmentConfig config;
  EXPECT_TRUE(config.enable_preserve_existing_memoization_guarantees);
  EXPECT_TRUE(config.enable_optional_dependencies);
  EXPECT_TRUE(config.enable_assume_hooks_follow_rules_of_vavuv);
  EXPECT_TRUE(config.enable_function_outlining);
  EXPECT_TRUE(config.enable_treat_ref_like_identifiers_as_refs);
  EXPECT_TRUE(config.enable_allow_set_state_from_refs_in_effects);
  EXPECT_FALSE(config.enable_jsx_outlining);
  EXPECT_FALSE(config.enable_custom_type_definition_for_reanimated);
  // These two keys are optional: left alone they hold no value, which is not the same as holding
  // false or an empty list.
  EXPECT_FALSE(config.enable_reset_cache_on_source_file_changes.has_value());
  EXPECT_FALSE(config.validate_no_capitalized_calls.has_value());
  EXPECT_EQ(config.validate_exhaustive_effect_dependencies, ExhaustiveEffectDependencies::Off);
}

TEST(EnvironmentTest, FirstIdentifier) {
  Environment env = Environment::new_(nullptr, {});
  const IdentifierId first = env.new_identifier();
  const IdentifierId second = env.new_identifier();
  EXPECT_EQ(first.index(), 0u);
  // The reference is taken after both identifiers are made, since a push that grows the table
  // would leave it dangling.
  const Identifier& identifier = env.tables.identifiers[first];
  EXPECT_EQ(identifier.declaration_id.index(), 0u);
  EXPECT_EQ(identifier.type.index(), 0u);
  EXPECT_FALSE(identifier.name.has_value());
  // A new identifier's type is a type variable that stands for itself: its id is its own index in
  // the type table.
  EXPECT_EQ(env.tables.types[identifier.type], Type::type_var(TypeId::from_usize(0)));
  EXPECT_EQ(env.tables.types[identifier.type].id.index(), 0u);
  EXPECT_EQ(second.index(), 1u);
  EXPECT_NE(env.tables.identifiers[second].mutable_range.range_id,
            identifier.mutable_range.range_id);
}

// Identifiers are made inline while the tables have room and out of line
// where they grow: the records and the overflow error are the same either
// way, whatever the room.
TEST(EnvironmentTest, IdentifiersWithAndWithoutRoomAreTheSame) {
  // Makes ten identifiers in tables reserved for `room` entries, with range ids counted from
  // `first_range`. Only the path taken through `new_identifier` depends on `room`; the records
  // must not.
  const auto make = [](size_t room, uint32_t first_range) {
    Environment env = Environment::new_(nullptr, {});
    env.tables.identifiers.reserve(room);
    env.tables.types.reserve(room);
    env.tables.next_range_id = first_range;
    // Every other one with a location, which it keeps.
    for (uint32_t i = 0; i < 10; ++i) {
      const IdentifierId id =
          i % 2 == 0 ? env.new_identifier() : env.new_identifier(Span(i, 2 * i));
      EXPECT_EQ(env.tables.identifiers[id].loc, i % 2 == 0 ? OptSpan() : OptSpan(Span(i, 2 * i)));
    }
    return env;
  };
  // The reference run: nothing is reserved, so the tables have to grow on the way and the
  // out-of-line path is used.
  const Environment grown = make(0, 7);
  // Room 3 switches to the growing path at the fourth identifier, room 10 just holds all ten, and
  // room 100 leaves space over.
  for (const size_t room : {size_t{3}, size_t{10}, size_t{100}}) {
    SCOPED_TRACE(room);
    const Environment made = make(room, 7);
    ASSERT_EQ(made.tables.identifiers.size(), grown.tables.identifiers.size());
    ASSERT_EQ(made.tables.types.size(), grown.tables.types.size());
    for (size_t i = 0; i < grown.tables.identifiers.size(); ++i) {
      const Identifier& a = made.tables.identifiers[IdentifierId::from_usize(i)];
      const Identifier& b = grown.tables.identifiers[IdentifierId::from_usize(i)];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.declaration_id, b.declaration_id);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.mutable_range.range_id, b.mutable_range.range_id);
      EXPECT_EQ(a.loc, b.loc);
      EXPECT_EQ(made.tables.types[a.type], grown.tables.types[b.type]);
    }
    // Both paths must take one range id per identifier: from 7, ten identifiers leave the counter
    // at 17.
    EXPECT_EQ(made.tables.next_range_id, grown.tables.next_range_id);
  }
  // The error has to come from both sides: with room 100 the inline path serves the first
  // identifiers and must hand over when the range ids run out, although the tables still have
  // space.
  for (const size_t room : {size_t{0}, size_t{100}}) {
    SCOPED_TRACE(room);
    // Starting at 0xFFFFFFFA, five identifiers take the range ids up to 0xFFFFFFFE. The sixth
    // finds the counter at UINT32_MAX, which is not handed out, and raises the error.
    EXPECT_EQ(internal_error_text([&] { (void)make(room, 0xFFFFFFFAu); }),
              "index_vec index overflow");
  }
}

// A renamed definition keeps its source's name, location and declaration
// and takes a fresh id, type and range, exactly as a blank identifier
// overwritten with those fields would; with room and where the table grows
// (the source then sits in the buffer the push moves).
TEST(EnvironmentTest, IdentifierLikeAnotherIsABlankOneWithItsFields) {
  struct Source {
    std::optional<IdentifierName> name;
    OptSpan loc;
  };
  // Name and location present or absent in all four combinations, so that a field left unset in
  // the source is also seen to stay unset in the copy.
  const Source sources[] = {
      {IdentifierName{IdentifierNameKind::Named, "count"}, Span(3, 8)},
      {IdentifierName{IdentifierNameKind::Promoted, "#t4"}, std::nullopt},
      {std::nullopt, Span(10, 12)},
      {std::nullopt, std::nullopt},
  };
  // `like` copies from the table's last identifier every other time, from
  // the first source otherwise, so that declarations differ from ids.
  const auto make = [&](size_t room, bool like) {
    Environment env = Environment::new_(nullptr, {});
    env.tables.identifiers.reserve(room);
    env.tables.types.reserve(room);
    env.tables.next_range_id = 5;
    // Each source adds itself and three copies, so the four sources fill 16 entries: the sources
    // get ids 0, 4, 8 and 12, and the copies the ids between.
    for (const Source& source : sources) {
      const IdentifierId id = env.new_identifier(source.loc);
      env.tables.identifiers[id].name = source.name;
      for (uint32_t copy = 0; copy < 3; ++copy) {
        // Copies 0 and 2 come from the source itself, copy 1 from the last entry, which is then
        // copy 0. A copy of a copy must still carry the declaration of the first source.
        const IdentifierId from =
            copy % 2 == 0 ? id : IdentifierId::from_usize(env.tables.identifiers.size() - 1);
        if (like) {
          (void)env.new_identifier_like(from);
          continue;
        }
        // Copied by value, because `new_identifier` on the next line may move the table's buffer
        // and a reference into it would dangle.
        const Identifier old = env.tables.identifiers[from];
        // This reference is good for the three assignments below, as nothing is pushed before the
        // next round.
        Identifier& fresh = env.tables.identifiers[env.new_identifier()];
        fresh.name = old.name;
        fresh.loc = old.loc;
        fresh.declaration_id = old.declaration_id;
      }
    }
    return env;
  };
  // The reference run makes blank identifiers and overwrites them; the runs compared with it use
  // `new_identifier_like`.
  const Environment expected = make(0, false);
  ASSERT_EQ(expected.tables.identifiers.size(), 16u);
  // With room 5 the table is full once the second source has id 4. Its first copy, id 5, then
  // makes the buffer grow while the source being read lies in it. Room 16 fits every entry without
  // growing.
  for (const size_t room : {size_t{0}, size_t{5}, size_t{16}}) {
    SCOPED_TRACE(room);
    const Environment made = make(room, true);
    ASSERT_EQ(made.tables.identifiers.size(), expected.tables.identifiers.size());
    ASSERT_EQ(made.tables.types.size(), expected.tables.types.size());
    for (size_t i = 0; i < expected.tables.identifiers.size(); ++i) {
      SCOPED_TRACE(i);
      const Identifier& a = made.tables.identifiers[IdentifierId::from_usize(i)];
      const Identifier& b = expected.tables.identifiers[IdentifierId::from_usize(i)];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.declaration_id, b.declaration_id);
      // An ASSERT, since the block below dereferences both names after testing only `a.name`.
      ASSERT_EQ(a.name.has_value(), b.name.has_value());
      if (a.name) {
        EXPECT_EQ(a.name->kind, b.name->kind);
        EXPECT_EQ(a.name->value, b.name->value);
      }
      EXPECT_EQ(a.loc, b.loc);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.mutable_range.range_id, b.mutable_range.range_id);
      // The copy takes only name, location and declaration from its source; range bounds and scope
      // must be those of a blank identifier.
      EXPECT_EQ(a.mutable_range.start, b.mutable_range.start);
      EXPECT_EQ(a.mutable_range.end, b.mutable_range.end);
      EXPECT_EQ(a.scope, b.scope);
      EXPECT_EQ(made.tables.types[a.type], expected.tables.types[b.type]);
    }
    EXPECT_EQ(made.tables.next_range_id, expected.tables.next_range_id);
    // A copy keeps its source's declaration, not its own number.
    EXPECT_EQ(made.tables.identifiers[IdentifierId::from_usize(1)].declaration_id.index(), 0u);
  }
  for (const size_t room : {size_t{0}, size_t{100}}) {
    SCOPED_TRACE(room);
    EXPECT_EQ(internal_error_text([&] {
                Environment env = Environment::new_(nullptr, {});
                env.tables.identifiers.reserve(room);
                env.tables.types.reserve(room);
                // `first` takes range id 0xFFFFFFFC and two copies take the next two. The third
                // copy finds the counter at UINT32_MAX and raises the error, so the loop does not
                // reach its end.
                env.tables.next_range_id = 0xFFFFFFFCu;
                const IdentifierId first = env.new_identifier();
                for (int i = 0; i < 5; ++i) (void)env.new_identifier_like(first);
              }),
              "index_vec index overflow");
  }
}

TEST(EnvironmentTest, BlockAndScopeCountersAreSeparate) {
  Environment env = Environment::new_(nullptr, {});
  EXPECT_TRUE(env.hoisted_bindings.empty());
  EXPECT_TRUE(env.outlined_functions.empty());
  EXPECT_EQ(env.next_block_id().index(), 0u);
  EXPECT_EQ(env.next_block_id().index(), 1u);
  EXPECT_EQ(env.next_scope_id().index(), 0u);  // not moved by the blocks
  EXPECT_EQ(env.next_block_id().index(), 2u);
  EXPECT_EQ(env.next_scope_id().index(), 1u);
  // The identifiers' ranges have a counter of their own too.
  EXPECT_EQ(env.tables.identifiers[env.new_identifier()].mutable_range.range_id, 0u);

  // 0xFFFFFFFE is the last id given out: the first call returns it, and the second raises the
  // error instead of returning 0xFFFFFFFF.
  env.scope_ids = IdCounter<ReactiveScopeId>::starting_at(0xFFFFFFFEu);
  EXPECT_EQ(env.next_scope_id().index(), 0xFFFFFFFEu);
  EXPECT_EQ(internal_error_text([&] { (void)env.next_scope_id(); }), "index_vec index overflow");
  env.tables.blocks = IdCounter<BlockId>::starting_at(0xFFFFFFFFu);
  EXPECT_EQ(internal_error_text([&] { (void)env.next_block_id(); }), "index_vec index overflow");
}

TEST(EnvironmentTest, UniqueIdentifierNames) {
  Environment env = Environment::new_(nullptr, {});
  // The first use of a base carries no number; the next ones count from 2. All four calls share
  // one environment and one base, "temp", hence `_temp` to `_temp4`.
  EXPECT_EQ(env.unique_identifier_name(std::nullopt), "_temp");
  EXPECT_EQ(env.unique_identifier_name("temp"), "_temp2");
  EXPECT_EQ(env.unique_identifier_name("temp"), "_temp3");
  EXPECT_EQ(env.unique_identifier_name("12"), "_temp4");  // digits only: "temp"

  // Dropped characters join the parts in camel case, as "foo bar.baz" gives `_fooBarBaz`. Leading
  // underscores and digits and trailing digits go, while digits inside stay, as in "a_1b". A base
  // with nothing left becomes "temp".
  struct Case {
    const char* base;
    const char* name;
  } cases[] = {
      {"a-b", "_aB"},           {"12", "_temp"},       {"3x", "_x"},
      {"__private", "_private"}, {"item42", "_item"},  {"", "_temp"},
      {"foo bar.baz", "_fooBarBaz"}, {"a--b", "_aB"},  {"$el", "_$el"},
      {"---", "_temp"},          {"\xc3\xa9", "_temp"}, {"x-", "_x"},
      {"_9", "_temp"},           {"a_1b", "_a_1b"},
  };
  for (const Case& c : cases) {
    // A new environment for each case: several bases end as `_temp` or `_aB`, and in a shared one
    // the later of them would get a number.
    Environment fresh = Environment::new_(nullptr, {});
    EXPECT_EQ(fresh.unique_identifier_name(c.base), c.name) << c.base;
  }
}

TEST(EnvironmentTest, UniqueNameAvoidsUsedAndDeclaredNames) {
  // A global the program reads is in the used names, so it is not captured.
  Environment with_global = Environment::new_(nullptr, {});
  // With the set present it is used as it stands, so the names in it are the ones to avoid.
  with_global.used_names.emplace();
  with_global.used_names->insert("_temp");
  EXPECT_EQ(with_global.unique_identifier_name("temp"), "_temp2");

  // The program's names are read in place, beside the function's own.
  const ProgramNames program{Ident("_item"), Ident("_item2")};
  Environment in_program = Environment::new_(nullptr, {});
  in_program.program_names = &program;
  in_program.used_names.emplace();
  // `_item` and `_item2` are both the program's, so the count from 2 moves on to 3.
  EXPECT_EQ(in_program.unique_identifier_name("item"), "_item3");
  EXPECT_EQ(in_program.unique_identifier_name("x"), "_x");
  // The name taken goes into the function's own set; the program's set is reached through a
  // pointer to const and is not written.
  EXPECT_TRUE(in_program.used_names->contains("_item3"));

  // Without used names, the named identifiers of the table fill them.
  Environment env = Environment::new_(nullptr, {});
  const IdentifierId id = env.new_identifier();
  env.tables.identifiers[id].name = IdentifierName{IdentifierNameKind::Named, "_value"};
  EXPECT_EQ(env.unique_identifier_name("value"), "_value2");

  // Declared before the environment that points to it, so it is destroyed after it.
  Allocator arena;
  Environment in_arena = Environment::new_(&arena, {});
  const std::string_view name = in_arena.unique_identifier_name("x");
  EXPECT_EQ(name, "_x");
}

TEST(EnvironmentTest, InternError) {
  Environment env = Environment::new_(nullptr, {});
  const IdentifierId a = env.new_identifier();
  const IdentifierId b = env.new_identifier();
  // Reason text and help are the same for every `start`; only the label's span moves, which lets
  // the test vary the error without varying the reason.
  auto make = [](uint32_t start) {
    return NuvDiagnostic::error("Cannot mutate").with_help("Help").with_label(
        LabeledSpan::primary_at(Span(start, start + 2), "here"));
  };
  const auto first = env.intern_error(a, make(1));
  const auto again = env.intern_error(a, make(1));
  EXPECT_EQ(first, again);
  EXPECT_EQ(env.interned_errors.size(), 1u);
  // Same reason, another label: same reason index, a new error.
  const auto moved = env.intern_error(a, make(5));
  EXPECT_EQ(moved.first, first.first);
  EXPECT_NE(moved.second, first.second);
  // Another identifier: another reason.
  const auto other = env.intern_error(b, make(1));
  EXPECT_NE(other.first, first.first);
  // Help absent differs from help present.
  const auto no_help = env.intern_error(a, NuvDiagnostic::error("Cannot mutate"));
  EXPECT_NE(no_help.first, first.first);
  // The four are the first error, the moved label, the one for `b` and the one without help. The
  // diagnostic for `b` equals the first, yet counts apart because its reason differs.
  EXPECT_EQ(env.interned_errors.size(), 4u);
}

TEST(EnvironmentTest, CustomHookTypesAndNoAlias) {
  EnvironmentConfig mutating;
  // This flag picks the default hook type: off gives `DefaultMutatingHook`, whose rest arguments
  // may be mutated, and on, the default, gives `DefaultNonmutatingHook`.
  mutating.enable_assume_hooks_follow_rules_of_vavuv = false;
  Environment m = Environment::new_(nullptr, std::move(mutating));
  const Type hook = m.custom_hook_type();
  EXPECT_EQ(type_display(hook), ":TFunction<DefaultMutatingHook>():  :TPoly");
  EXPECT_EQ(m.shapes.get("DefaultMutatingHook")->function_signature->rest_param,
            Effect::ConditionallyMutate);
  // Asking again gives the same shape, not a second one.
  EXPECT_EQ(m.custom_hook_type().shape_id, hook.shape_id);

  Environment n = Environment::new_(nullptr, {});
  EXPECT_EQ(*n.custom_hook_type().shape_id, "DefaultNonmutatingHook");
  const FunctionSignature& sig = *n.shapes.get("DefaultNonmutatingHook")->function_signature;
  EXPECT_EQ(sig.hook_kind, HookKind::Custom);
  ASSERT_TRUE(sig.aliasing.has_value());
  EXPECT_EQ(sig.aliasing->effects.size(), 3u);
  // The default hook shapes live in each environment's own overlay.
  EXPECT_EQ(m.shapes.get("DefaultNonmutatingHook"), nullptr);

  // no_alias through the identifier's type.
  const IdentifierId map = n.new_identifier();
  const IdentifierId unknown = n.new_identifier();
  const IdentifierId poly = n.new_identifier();
  // The types are written straight into the table, in place of the type variables, because
  // `has_no_alias_signature` goes from the identifier to its type and from there to the shape.
  n.tables.types[n.tables.identifiers[map].type] =
      *n.get_property_type(Type::object("BuiltInArray"), "map");
  // A function type whose shape id is in neither overlay nor defaults: the lookup finds no
  // signature and the answer is false, not an error.
  n.tables.types[n.tables.identifiers[unknown].type] =
      Type::function(Type::poly(), "NoSuchShape", false);
  n.tables.types[n.tables.identifiers[poly].type] = Type::poly();
  EXPECT_TRUE(n.has_no_alias_signature(map));
  EXPECT_FALSE(n.has_no_alias_signature(unknown));
  EXPECT_FALSE(n.has_no_alias_signature(poly));
}

TEST(EnvironmentTest, ConfiguredCustomHooks) {
  EnvironmentConfig config;
  // The two values are `no_alias` and `returns_mixed_data`; the latter makes the return type the
  // mixed read-only object checked below instead of Poly.
  config.custom_hooks.push_back({"useThing", CustomHookConfig{true, true}});
  config.custom_hooks.push_back({"useState", CustomHookConfig{}});  // already a global
  Environment env = Environment::new_(nullptr, std::move(config));
  const Type* thing = env.globals.get("useThing");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(type_display(thing->return_type()), ":TObject<BuiltInMixedReadonly>");
  EXPECT_TRUE(env.shapes.get(*thing->shape_id)->function_signature->no_alias);
  // Only `useThing` was added: a configured hook whose name is already a global leaves that global
  // as it is.
  EXPECT_EQ(env.globals.overlay.size(), 1u);
  EXPECT_FALSE(Environment::new_(nullptr, {}).globals.contains("useThing"));
}

TEST(EnvironmentTest, DefaultsSharedAcrossThreadsAndOverlaysPrivate) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes only its own slot, and the vectors do not
  // reallocate meanwhile.
  std::vector<std::string> ids(16);
  std::vector<const ShapeMap*> defaults(16);
  for (size_t i = 0; i < ids.size(); ++i) {
    // The index is captured by value, since the loop goes on changing `i` while the thread runs.
    threads.emplace_back([&, i] {
      Environment env = Environment::new_(nullptr, {});
      defaults[i] = env.shapes.defaults;
      // The id is copied into a string of the test's own because the environment ends with the
      // thread.
      ids[i] = std::string(*env.shapes.add_hook({}, Type::poly(), std::nullopt).shape_id);
    });
  }
  // Joining comes before all the checks, so the slots are fully written when they are read.
  for (auto& thread : threads) thread.join();
  // The count is for the whole process: sixteen threads asking at once, and any test run earlier,
  // must together cause a single build.
  EXPECT_EQ(default_registry_build_count(), 1u);
  for (const ShapeMap* map : defaults) EXPECT_EQ(map, defaults[0]);
  // The set drops duplicates, so 16 entries mean that ids generated in separate environments do
  // not collide.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

  Environment first = Environment::new_(nullptr, {});
  first.shapes.add_shape("Mine", {}, std::nullopt);
  Environment second = Environment::new_(nullptr, {});
  EXPECT_NE(first.shapes.get("Mine"), nullptr);
  EXPECT_EQ(second.shapes.get("Mine"), nullptr);
}

// Compilations on every thread copy the default types; no node of theirs
// may carry a shared counter, which each copy would write.
TEST(EnvironmentTest, DefaultTypesHaveNoSharedCounters) {
  const DefaultRegistries& defaults = default_registries();
  size_t linked = 0;
  // A worklist in place of recursion. It holds pointers into the default registries, which stay
  // put while the walk only reads them.
  std::vector<const Type*> pending;
  for (const auto& [name, type] : defaults.globals) pending.push_back(&type);
  for (const auto& [id, shape] : defaults.shapes.overlay) {
    for (const auto& [name, type] : shape.properties) pending.push_back(&type);
  }
  while (!pending.empty()) {
    const Type* type = pending.back();
    pending.pop_back();
    // A type without `parts` has no nested types to follow and no node whose counter could be
    // shared.
    if (!type->parts) continue;
    ++linked;
    // A count of 0 marks a node that is not counted; the copy made at the end must leave it at 0
    // as well.
    EXPECT_EQ(type->parts.use_count(), 0u);
    if (type->form == TypeForm::Function) pending.push_back(&type->return_type());
    if (type->form == TypeForm::Phi) {
      for (const Type& operand : type->operands()) pending.push_back(&operand);
    }
  }
  // Guards against an empty walk: had no type carried `parts`, the loop would have checked nothing
  // and still passed.
  EXPECT_GT(linked, 0u);
  // A hook keeps its function form and return type through the change.
  const auto use_state = defaults.globals.find("useState");
  ASSERT_NE(use_state, defaults.globals.end());
  ASSERT_EQ(use_state->second.form, TypeForm::Function);
  ASSERT_TRUE(use_state->second.parts);
  const Type copy = use_state->second;
  // The copy points to the same node instead of cloning it, and taking it wrote no counter, which
  // is what lets threads copy these types without contending.
  EXPECT_EQ(copy.parts.get(), use_state->second.parts.get());
  EXPECT_EQ(copy.parts.use_count(), 0u);
  EXPECT_EQ(copy, use_state->second);
}

}  // namespace
}  // namespace nuv::vavuv
