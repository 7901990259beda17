#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_ranges.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kNodeForEveryInput =
    "Expected a node to exist for all parameters and context variables";

enum class NodeKind : uint8_t { Object, Phi, Function };
enum class MutationKind : uint8_t { None = 0, Conditional = 1, Definite = 2 };
enum class EdgeKind : uint8_t { Capture, Alias, PossibleAlias };
enum class Direction : uint8_t { Backwards, Forwards };

struct Edge {
  uint64_t index = 0;
  IdentifierId target{};
  EdgeKind kind = EdgeKind::Alias;
};

// A value that entered a node, with the first event index it did.
struct Source {
  IdentifierId key{};
  uint64_t value = 0;
};

// The end of a chain of entries in the scratch's logs.
constexpr uint32_t kChainEnd = UINT32_MAX;

// An edge or a source in the run's log, chained to the next entry of the
// same node's list.
struct ChainedEdge {
  Edge edge{};
  uint32_t next = kChainEnd;
};
struct ChainedSource {
  Source source{};
  uint32_t next = kChainEnd;
};

// The end of a chain of log entries, and its length: valid only while the
// chain has a first entry, which is kept apart, with what the walks read.
struct ChainTail {
  uint32_t tail = kChainEnd;
  uint32_t length = 0;
};

// A node of the graph, laid out for the walks: what they read and write of
// a node they take, and all a fresh node sets, sits in its first cache line.
struct alignas(64) Node {
  NodeKind kind = NodeKind::Object;
  bool assigns_current = false;
  // One of the inputs whose flows the simulated mutations look for.
  bool input = false;
  // The strongest local and transitive mutation that reached it; None
  // where none did.
  std::array<MutationKind, 2> mark{};
  // Per source list: whether its entries are also in the scratch's set of
  // entered sources (only long lists are; short ones are searched).
  std::array<bool, 4> hashed{};
  uint32_t entries = 0;  // in all its lists: the room a walk needs to take it
  // The first entry of each list in the scratch's logs (so that a node
  // owns no storage): edges, in append order, not sorted by index; then
  // sources whose value entered this node, each with the first index, in
  // the order they first did, by list: created from, captures, aliases,
  // possible aliases.
  uint32_t edge_head = kChainEnd;
  std::array<uint32_t, 4> source_head{kChainEnd, kChainEnd, kChainEnd, kChainEnd};
  FunctionId function{};
  uint32_t instance = 0;  // tells the node's source entries from a replaced one's
  uint64_t last_mutated = 0;
  // Read only where a fresh node has set what says they are valid, so it
  // leaves them as found: where each mark was made (where the mark is
  // there), and the end of each list (where it has a first entry).
  alignas(64) std::array<OptSpan, 2> mark_loc;
  std::array<ChainTail, 4> source_tail;
  ChainTail edge_tail;

  // Field by field: assigning a fresh node would build it aside and copy it.
  void reset(NodeKind new_kind, FunctionId new_function, uint32_t new_instance) {
    kind = new_kind;
    assigns_current = false;
    input = false;
    mark = {};
    hashed = {};
    entries = 0;
    edge_head = kChainEnd;
    source_head.fill(kChainEnd);
    function = new_function;
    instance = new_instance;
    last_mutated = 0;
  }
};

// `Node::reset` names every field before `mark_loc`: one added there must
// be reset too; one added after must be valid only where one before says.
static_assert(sizeof(Node) == 128);
static_assert(offsetof(Node, mark_loc) == 64);

struct PendingPhiOperand {
  Place from;
  Place into;
  uint64_t index;
};

struct PendingMutation {
  Place place;
  uint64_t index;
  InstructionId id;
  bool transitive;
  MutationKind kind;
  bool assigns_current;
};

struct PendingRender {
  Place place;
  uint64_t index;
};

// What the second pass over the instructions reads of an effect that gives
// a place an effect, noted by the first in the same order, so that each
// effect record is read once. Each instruction with effects ends its notes
// with `End`.
enum class NoteKind : uint8_t { End, Freeze, Store, ConditionallyMutate, Flow, Apply };
struct EffectNote {
  IdentifierId place{};  // the value, or where a flow comes from
  IdentifierId into{};   // a flow's target, whose range tells capture from read
  NoteKind kind = NoteKind::End;
};

// One 64-bit word, written and read whole: the walk most often takes the
// item it pushed last, and a load of one that was stored field by field
// cannot be forwarded from those stores and stalls.
// Bits: the identifier's raw id in 0-31, transitive at 32, the direction at
// 40, the kind from 48.
struct WalkItem {
  uint64_t bits;

  static WalkItem make(IdentifierId identifier, bool transitive, Direction direction,
                       MutationKind kind) {
    return {uint64_t(identifier.raw()) | uint64_t(transitive) << 32 |
            uint64_t(direction) << 40 | uint64_t(kind) << 48};
  }
  IdentifierId identifier() const { return IdentifierId::from_raw(uint32_t(bits)); }
  bool transitive() const { return (bits >> 32 & 1) != 0; }
  Direction direction() const { return Direction(uint8_t(bits >> 40)); }
  MutationKind kind() const { return MutationKind(uint8_t(bits >> 48)); }
};

InstructionId next_id(InstructionId id) { return InstructionId::from_usize(id.index() + 1); }

// What one thread keeps between runs of the pass: dense tables by
// identifier told apart by stamps, the graph's nodes with their lists, and
// the walk stacks. Nothing in it outlives a run's meaning: every stamp of an
// earlier run is smaller than the current one.
struct RangesScratch {
  // The graph's node of each identifier: valid where the stamp is the run's.
  // Stamp and slot side by side, so a lookup touches one line; and beside
  // them what the walks mark, so that a walk taking an identifier reads
  // one entry.
  // `seen` is the current walk's epoch shifted past the kind the identifier
  // was reached with: entries of earlier walks are smaller than any of the
  // current one, so "seen with a kind at least this strong" is one compare.
  struct NodeEntry {
    uint32_t stamp = 0;
    uint32_t slot = 0;
    uint32_t seen = 0;
  };
  std::vector<NodeEntry> nodes;
  uint32_t run = 0;
  uint32_t instances = 0;
  // Moved when it grows: a node's address is held only while no node is
  // taken (lookups, links and walks never make one).
  std::vector<Node> pool;
  uint32_t pool_used = 0;
  // Nodes of ids past the identifier table (which no well-formed function
  // has): id -> pool position, so that no table grows to such an id.
  FastHashMap<uint32_t, uint32_t> far_nodes;
  // (node instance, source) pairs already entered, one set per list kind.
  FastHashSet<uint64_t> entered[4];
  // The entries of every node's lists, emptied when a run begins.
  std::vector<ChainedEdge> edge_log;
  std::vector<ChainedSource> source_log;
  // Tells the walks' marks in `nodes` apart.
  uint32_t epoch = 0;
  std::vector<WalkItem> walk;
  std::vector<IdentifierId> render_walk;
  // The effect each place of one instruction takes: by identifier, valid
  // where the stamp is the instruction's.
  struct EffectEntry {
    uint32_t stamp = 0;
    Effect value = Effect::Unknown;
  };
  std::vector<EffectEntry> effects;
  uint32_t effect_epoch = 0;
  FastHashMap<uint32_t, Effect> far_effects;  // ids past the table, this instruction
  size_t identifiers = 0;                      // the table's size for this run
  // The run's own lists, emptied when it begins.
  struct Lists {
    std::vector<AliasingEffect> collected;
    std::vector<PendingMutation> mutations;
    std::vector<PendingRender> renders;
    // Phi operands from blocks not yet visited, chained per source block
    // (by block id index less the function's lowest) in the order met.
    std::vector<PendingPhiOperand> pending_phis;
    std::vector<uint32_t> pending_next;
    std::vector<uint32_t> pending_head;
    std::vector<uint32_t> pending_tail;
    std::vector<uint8_t> visited;  // by block id index less the lowest
    std::vector<AliasingEffect> input_effects;
    std::vector<Place> tracked;
    std::vector<AliasingEffect> flows;
    // Written from the front by each run, which reads only what it wrote:
    // kept at its size, so that a note costs no check of its room.
    std::vector<EffectNote> notes;
  } lists;
  bool busy = false;

  void begin(size_t count) {
    if (++run == 0) {  // wrapped: start the stamps afresh
      std::fill(nodes.begin(), nodes.end(), NodeEntry{});
      run = 1;
    }
    instances = 0;
    pool_used = 0;
    far_nodes.clear();
    identifiers = count;
    for (FastHashSet<uint64_t>& set : entered) set.clear();
    edge_log.clear();
    source_log.clear();
    lists.collected.clear();
    lists.mutations.clear();
    lists.renders.clear();
    lists.pending_phis.clear();
    lists.pending_next.clear();
    lists.pending_head.clear();
    lists.pending_tail.clear();
    lists.visited.clear();
    lists.input_effects.clear();
    lists.tracked.clear();
    lists.flows.clear();
    if (nodes.size() < count) nodes.resize(count);
    if (effects.size() < count) effects.resize(count);
  }
  // The current walk's entry for `kind`.
  uint32_t seen_key(MutationKind kind) const { return (epoch << kKindBits) | uint32_t(kind); }
  void next_epoch() {
    if (++epoch == kEpochs) {
      for (NodeEntry& entry : nodes) entry.seen = 0;
      epoch = 1;
    }
  }
  static constexpr unsigned kKindBits = 2;
  static constexpr uint32_t kEpochs = uint32_t(1) << (32 - kKindBits);
  uint32_t next_effect_epoch() {
    if (++effect_epoch == 0) {
      std::fill(effects.begin(), effects.end(), EffectEntry{});
      effect_epoch = 1;
    }
    far_effects.clear();
    return effect_epoch;
  }
  // The hash map of ids past the table stays out of line, so that the
  // common lookups inline where they are made.
  void set_effect(IdentifierId place, Effect value) {
    const size_t slot = place.index();
    if (slot >= identifiers) [[unlikely]] return set_far_effect(slot, value);
    effects[slot] = EffectEntry{effect_epoch, value};
  }
  std::optional<Effect> effect_of(IdentifierId place) const {
    const size_t slot = place.index();
    if (slot >= identifiers) [[unlikely]] return far_effect_of(slot);
    const EffectEntry& entry = effects[slot];
    if (entry.stamp != effect_epoch) return std::nullopt;
    return entry.value;
  }
  [[gnu::noinline]] void set_far_effect(size_t slot, Effect value) {
    far_effects.insert_or_assign(uint32_t(slot), value);
  }
  [[gnu::noinline]] std::optional<Effect> far_effect_of(size_t slot) const {
    auto it = far_effects.find(uint32_t(slot));
    if (it == far_effects.end()) return std::nullopt;
    return it->second;
  }
};

// The thread's scratch, or a fresh one should a run ever begin inside
// another on the same thread.
class ScratchLease {
 public:
  ScratchLease() {
    RangesScratch& shared = *per_thread<RangesScratch, RangesScratch>();
    if (shared.busy) {
      own_ = std::make_unique<RangesScratch>();
      scratch_ = own_.get();
    } else {
      scratch_ = &shared;
    }
    scratch_->busy = true;
  }
  ~ScratchLease() { scratch_->busy = false; }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  RangesScratch& operator*() const { return *scratch_; }

 private:
  std::unique_ptr<RangesScratch> own_;
  RangesScratch* scratch_ = nullptr;
};

enum SourceList : uint8_t { kCreatedFrom = 0, kCaptures = 1, kAliases = 2, kPossibleAliases = 3 };

class AliasGraph {
 public:
  AliasGraph(Environment& env, RangesScratch& scratch)
      : env_(env), s_(scratch), count_(env.tables.identifiers.size()) {
    s_.begin(count_);
  }

  // Replaces any node the identifier had.
  void create(IdentifierId id, NodeKind kind, FunctionId function = {}) {
    const size_t slot = id.index();
    uint32_t at;
    if (slot >= count_) {
      auto [it, fresh] = s_.far_nodes.try_emplace(uint32_t(slot), s_.pool_used);
      if (fresh) take_node();
      at = it->second;
    } else {
      RangesScratch::NodeEntry& entry = s_.nodes[slot];
      if (entry.stamp != s_.run) {
        entry.stamp = s_.run;
        entry.slot = take_node();
      }
      at = entry.slot;
    }
    s_.pool[at].reset(kind, function, ++s_.instances);
  }
  bool has(IdentifierId id) const { return find(id) != nullptr; }
  Node* find(IdentifierId id) const {
    const size_t slot = id.index();
    if (slot >= count_) [[unlikely]] return find_far(slot);
    const RangesScratch::NodeEntry& entry = s_.nodes[slot];
    if (entry.stamp != s_.run) return nullptr;
    return &s_.pool[entry.slot];
  }

  void link(uint64_t index, IdentifierId from, IdentifierId into, EdgeKind kind) {
    Node* source = find(from);
    Node* target = find(into);
    if (source == nullptr || target == nullptr) return;
    add_edge(*source, Edge{index, into, kind});
    add_source(*target,
               kind == EdgeKind::Capture ? kCaptures
               : kind == EdgeKind::Alias ? kAliases
                                         : kPossibleAliases,
               from, index);
  }

  void create_derived(uint64_t index, IdentifierId from, IdentifierId into) {
    create(into, NodeKind::Object);
    if (Node* source = find(from)) add_edge(*source, Edge{index, into, EdgeKind::Alias});
    add_source(*find(into), kCreatedFrom, from, index);
  }

  void mutate(uint64_t index, IdentifierId start, InstructionId end, bool transitive,
              MutationKind kind, OptSpan loc, bool assigns_current, bool report_errors) {
    walk<false>(index, start, end, transitive, kind, loc, assigns_current, report_errors);
  }
  // A simulated conditional, transitive mutation that only marks what it
  // reaches with `last_mutated`: it widens no range, reports nothing and
  // leaves the marks alone (nothing reads them once these run).
  // With `inputs_left`, the count of marked inputs not yet reached, the
  // walk stops once it reaches the last of them: only they are read.
  void reach(uint64_t index, IdentifierId start, uint32_t* inputs_left = nullptr) {
    walk<true>(index, start, InstructionId{}, true, MutationKind::Conditional, std::nullopt, false,
               false, inputs_left);
  }
  // Marks the node of an input; true when it was not marked before.
  bool mark_input(IdentifierId id) {
    Node* node = find(id);
    if (node == nullptr || node->input) return false;
    node->input = true;
    return true;
  }
  // The most items one walk can take: it goes through each node at most
  // once (no node is past the identifier table) and pushes at most the
  // entries of its lists. None when some node is past the table.
  std::optional<uint64_t> walk_bound() const {
    if (!s_.far_nodes.empty()) return std::nullopt;
    return 1 + uint64_t(s_.edge_log.size()) + uint64_t(s_.source_log.size());
  }

  // The items the walks have taken so far: every walk may go over the whole
  // graph, so their sum is what bounds the run.
  uint64_t steps() const { return steps_; }

 private:
  template <bool kOnlyReach>
  void walk(uint64_t index, IdentifierId start, InstructionId end, bool transitive,
            MutationKind kind, OptSpan loc, bool assigns_current, bool report_errors,
            uint32_t* inputs_left = nullptr) {
    s_.next_epoch();
    // Kept in locals: the walk writes bytes of nodes, which the compiler
    // must otherwise assume change the tables' own fields.
    const uint32_t base = s_.seen_key(MutationKind::None);
    RangesScratch::NodeEntry* const slots = s_.nodes.data();
    Node* const pool = s_.pool.data();
    const uint32_t run = s_.run;
    const size_t count = count_;
    // The table holds `count` identifiers while the walk runs (it makes
    // none); an id past them takes the checked lookup.
    [[maybe_unused]] Identifier* const identifier_table = env_.tables.identifiers.data();
    const ChainedEdge* const edges = s_.edge_log.data();  // nothing is logged while walking
    const ChainedSource* const sources = s_.source_log.data();
    std::vector<WalkItem>& storage = s_.walk;
    if (storage.empty()) storage.resize(kFirstRoom);
    WalkItem* stack = storage.data();
    size_t room = storage.size();
    size_t top = 0;
    uint64_t steps = 0;
    stack[top++] = WalkItem::make(start, transitive, Direction::Backwards, kind);
    // An item the walk would skip when taken (its identifier already seen
    // with a kind at least as strong; seen kinds only grow) is not pushed:
    // it is written past the top either way and kept only when it counts,
    // so what the lists hold costs no branch. There is room for every entry
    // of the node being taken.
    auto push = [&](IdentifierId id, bool item_transitive, Direction direction,
                    MutationKind item_kind, bool keep) {
      const size_t at = id.index();
      stack[top] = WalkItem::make(id, item_transitive, direction, item_kind);
      const bool fresh = at >= count || slots[at].seen < (base | uint32_t(item_kind));
      top += size_t(keep & fresh);
    };
    while (top > 0) {
      const WalkItem taken = stack[--top];
      const struct {
        IdentifierId identifier;
        bool transitive;
        Direction direction;
        MutationKind kind;
      } item{taken.identifier(), taken.transitive(), taken.direction(), taken.kind()};
      ++steps;
      const size_t slot = item.identifier.index();
      Node* node;
      if (slot < count) [[likely]] {
        // Keyed by identifier alone, whatever the transitivity.
        const uint32_t key = base | uint32_t(item.kind);
        RangesScratch::NodeEntry& entry = slots[slot];
        if (entry.seen >= key) continue;
        entry.seen = key;
        if (entry.stamp != run) continue;
        node = &pool[entry.slot];
      } else {
        node = find_far(slot);
        if (node == nullptr) continue;
      }
      if constexpr (kOnlyReach) {
        // Every earlier walk had a smaller index: a node below it is
        // reached for the first time.
        if (inputs_left != nullptr && node->input && node->last_mutated < index) {
          node->last_mutated = index;
          if (--*inputs_left == 0) break;
        }
        node->last_mutated = std::max(node->last_mutated, index);
      } else {
        // `last_mutated` is read only against the simulated mutations,
        // whose indices are larger than every real one's: a real one need
        // not record it.
        if (!node->assigns_current) node->assigns_current = assigns_current;
        InstructionId& range_end =
            (slot < count ? identifier_table[slot] : env_.tables.identifiers[item.identifier])
                .mutable_range.end;
        range_end = std::max(range_end, end);
        if (node->kind == NodeKind::Function && node->mark[0] == MutationKind::None &&
            node->mark[1] == MutationKind::None && report_errors) {
          record_closure_errors(*node);
        }
        MutationKind& mark = node->mark[item.transitive];
        if (mark < item.kind) {  // an item's kind is never None
          mark = item.kind;
          node->mark_loc[item.transitive] = loc;
        }
      }

      // Most nodes are leaves: none of their lists need a look.
      const size_t entries = node->entries;
      if (entries == 0) continue;
      if (room - top < entries) [[unlikely]] {
        storage.resize(std::max(2 * room, top + entries));
        stack = storage.data();
        room = storage.size();
      }
      for (uint32_t at = node->edge_head; at != kChainEnd; at = edges[at].next) {
        const Edge& edge = edges[at].edge;
        if (edge.index >= index) break;
        push(edge.target, item.transitive, Direction::Forwards,
             edge.kind == EdgeKind::PossibleAlias ? MutationKind::Conditional : item.kind, true);
      }
      auto each_source = [&](SourceList list, bool item_transitive, MutationKind item_kind) {
        for (uint32_t at = node->source_head[list]; at != kChainEnd; at = sources[at].next) {
          const Source& entry = sources[at].source;
          push(entry.key, item_transitive, Direction::Backwards, item_kind, entry.value < index);
        }
      };
      each_source(kCreatedFrom, true, item.kind);
      // Reaching a phi through one operand does not spread to the others.
      if (!(item.direction == Direction::Forwards && node->kind == NodeKind::Phi)) {
        each_source(kAliases, item.transitive, item.kind);
        each_source(kPossibleAliases, item.transitive, MutationKind::Conditional);
      }
      if (item.transitive) each_source(kCaptures, true, item.kind);
    }
    steps_ += steps;
  }
  static constexpr size_t kFirstRoom = 64;

 public:
  // Reports the errors of closures that reach a render unmutated.
  void render(uint64_t index, IdentifierId start) {
    s_.next_epoch();
    const uint32_t key = s_.seen_key(MutationKind::None);
    std::vector<IdentifierId>& stack = s_.render_walk;
    stack.clear();
    stack.push_back(start);
    while (!stack.empty()) {
      const IdentifierId id = stack.back();
      stack.pop_back();
      ++steps_;
      const size_t slot = id.index();
      if (slot < count_) {
        if (s_.nodes[slot].seen >= key) continue;
        s_.nodes[slot].seen = key;
      }
      Node* node = find(id);
      if (node == nullptr || node->mark[0] != MutationKind::None ||
          node->mark[1] != MutationKind::None) {
        continue;
      }
      if (node->kind == NodeKind::Function) record_closure_errors(*node);
      for (const SourceList list : {kCreatedFrom, kAliases, kCaptures}) {
        for (uint32_t at = node->source_head[list]; at != kChainEnd;
             at = s_.source_log[at].next) {
          const Source& entry = s_.source_log[at].source;
          if (entry.value < index) stack.push_back(entry.key);
        }
      }
    }
  }

 private:
  [[gnu::noinline]] Node* find_far(size_t slot) const {
    auto it = s_.far_nodes.find(uint32_t(slot));
    return it == s_.far_nodes.end() ? nullptr : &s_.pool[it->second];
  }

  uint32_t take_node() {
    if (s_.pool_used == s_.pool.size()) s_.pool.emplace_back();
    return s_.pool_used++;
  }

  // Appends to one of the node's chains in `log`.
  template <typename Entry, typename Value>
  static void append(std::vector<Entry>& log, Node& node, uint32_t& head, ChainTail& chain,
                     Value value) {
    const uint32_t at = uint32_t(log.size());
    log.push_back(Entry{value, kChainEnd});
    if (head == kChainEnd) {
      head = at;
      chain.length = 1;
    } else {
      log[chain.tail].next = at;
      ++chain.length;
    }
    chain.tail = at;
    ++node.entries;
  }
  void add_edge(Node& node, Edge edge) {
    append(s_.edge_log, node, node.edge_head, node.edge_tail, edge);
  }

  // Enters `source` into one of the node's lists unless it is there. A
  // short list is searched; a long one moves its entries into the set.
  void add_source(Node& node, SourceList list, IdentifierId source, uint64_t index) {
    uint32_t& head = node.source_head[list];
    ChainTail& into = node.source_tail[list];
    std::vector<ChainedSource>& log = s_.source_log;
    auto key = [&](IdentifierId id) { return (uint64_t(node.instance) << 32) | id.index(); };
    if (!node.hashed[list]) {
      if (head == kChainEnd || into.length < kSearchedSources) {
        for (uint32_t at = head; at != kChainEnd; at = log[at].next) {
          if (log[at].source.key == source) return;
        }
        append(log, node, head, into, Source{source, index});
        return;
      }
      for (uint32_t at = head; at != kChainEnd; at = log[at].next) {
        s_.entered[list].insert(key(log[at].source.key));
      }
      node.hashed[list] = true;
    }
    if (!s_.entered[list].insert(key(source)).second) return;
    append(log, node, head, into, Source{source, index});
  }
  static constexpr size_t kSearchedSources = 16;

  void record_closure_errors(const Node& node) {
    const HIRFunction& closure = env_.tables.functions[node.function];
    if (!closure.aliasing_effects) return;
    for (const AliasingEffect& effect : *closure.aliasing_effects) {
      if (effect.kind == AliasingEffectKind::MutateFrozenError ||
          effect.kind == AliasingEffectKind::MutateGlobalError ||
          effect.kind == AliasingEffectKind::Impure) {
        env_.errors.list.push_back(env_.interned_errors[effect.error.index].clone());
      }
    }
  }

  Environment& env_;
  RangesScratch& s_;
  size_t count_;  // identifiers when the run began
  uint64_t steps_ = 0;
};

// Each mutation walks what its value reaches, so a chain of values each
// mutated where the next is made costs the square of its length. The walks
// of a run may take this many items, and this many more per event of the
// function; past that the function is not compiled, which keeps the pass
// linear in the function's size.
constexpr uint64_t kBaseWalkSteps = uint64_t(1) << 20;
constexpr uint64_t kWalkStepsPerEvent = 64;

const Place& param_place(const Param& param) {
  if (const Place* p = std::get_if<Place>(&param)) return *p;
  return std::get<SpreadPattern>(param).place;
}
Place& param_place(Param& param) {
  if (Place* p = std::get_if<Place>(&param)) return *p;
  return std::get<SpreadPattern>(param).place;
}

AliasingEffect single(AliasingEffectKind kind, Place value) {
  AliasingEffect effect;
  effect.kind = kind;
  effect.value = value;
  return effect;
}

AliasingEffect flow(AliasingEffectKind kind, Place from, Place into) {
  AliasingEffect effect;
  effect.kind = kind;
  effect.from = from;
  effect.into = into;
  return effect;
}

}  // namespace

std::variant<AliasingEffects, NuvDiagnostic> infer_mutation_aliasing_ranges(
    HIRFunction& fn, Environment& env, bool is_function_expression) {
  auto& identifiers = env.tables.identifiers;
  auto range_of = [&](const Place& place) -> MutableRange& {
    return identifiers[place.identifier].mutable_range;
  };
  ScratchLease lease;
  RangesScratch& scratch = *lease;
  AliasGraph graph(env, scratch);
  uint64_t event = 0;
  auto take = [&] { return event++; };

  if (fn.self_binding) graph.create(fn.self_binding->identifier, NodeKind::Object);
  for (const Param& param : fn.params) {
    graph.create(param_place(param).identifier, NodeKind::Object);
  }
  for (const Place& place : fn.context) graph.create(place.identifier, NodeKind::Object);
  graph.create(fn.returns.identifier, NodeKind::Object);

  // Error and render effects, in order met.
  std::vector<AliasingEffect>& collected = scratch.lists.collected;
  std::vector<PendingMutation>& mutations = scratch.lists.mutations;
  std::vector<PendingRender>& renders = scratch.lists.renders;
  std::vector<EffectNote>& notes = scratch.lists.notes;
  size_t noted = 0;  // the run's notes, from the front of `notes`
  // Block ids count through the whole compilation: the tables by block
  // span only this function's range. A block id outside it is no block of
  // the function, so it is never visited and its operands never join.
  size_t lowest = SIZE_MAX, highest = 0;
  for (const auto& entry : fn.body.blocks) {
    lowest = std::min(lowest, size_t(entry.key.index()));
    highest = std::max(highest, size_t(entry.key.index()));
  }
  const size_t block_span = lowest == SIZE_MAX ? 0 : highest - lowest + 1;
  auto block_slot = [&](BlockId block) {
    const size_t k = block.index();
    return k >= lowest && k - lowest < block_span ? k - lowest : SIZE_MAX;
  };
  constexpr uint32_t kNoPending = UINT32_MAX;
  std::vector<PendingPhiOperand>& pending_phis = scratch.lists.pending_phis;
  std::vector<uint32_t>& pending_next = scratch.lists.pending_next;
  std::vector<uint32_t>& pending_head = scratch.lists.pending_head;
  std::vector<uint32_t>& pending_tail = scratch.lists.pending_tail;
  std::vector<uint8_t>& visited = scratch.lists.visited;
  visited.assign(block_span, 0);
  pending_head.assign(block_span, kNoPending);
  pending_tail.assign(block_span, kNoPending);
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const Phi& phi : block.phis) {
      graph.create(phi.place.identifier, NodeKind::Phi);
      for (const auto& operand : phi.operands) {
        const uint64_t index = take();
        const size_t from_slot = block_slot(operand.key);
        if (from_slot == SIZE_MAX) continue;
        if (visited[from_slot] != 0) {
          graph.link(index, operand.value.identifier, phi.place.identifier, EdgeKind::Alias);
        } else {
          const uint32_t at = uint32_t(pending_phis.size());
          pending_phis.push_back({operand.value, phi.place, index});
          pending_next.push_back(kNoPending);
          if (pending_tail[from_slot] == kNoPending) {
            pending_head[from_slot] = at;
          } else {
            pending_next[pending_tail[from_slot]] = at;
          }
          pending_tail[from_slot] = at;
        }
      }
    }
    const size_t own_slot = block_slot(block.id);
    if (own_slot != SIZE_MAX) visited[own_slot] = 1;
    for (InstructionIndex at : block.instructions) {
      const Instruction& instruction = fn.instruction(at);
      if (!instruction.effects) continue;
      // Room for a note per effect and the end.
      const size_t room = noted + instruction.effects->len() + 1;
      if (notes.size() < room) notes.resize(std::max(room, 2 * notes.size()));
      EffectNote* const note_at = notes.data();
      for (const AliasingEffect& effect : *instruction.effects) {
        auto pend = [&](bool transitive, MutationKind kind, bool assigns_current) {
          mutations.push_back(
              {effect.value, take(), instruction.id, transitive, kind, assigns_current});
        };
        const IdentifierId from = effect.from.identifier, into = effect.into.identifier;
        // Each field is stored into the note itself: a note built whole on
        // the stack first was read back with one wide load over its narrow
        // stores, which cannot forward and stalls.
        auto note = [&](IdentifierId place, IdentifierId target, NoteKind kind) {
          EffectNote& out = note_at[noted++];
          out.place = place;
          out.into = target;
          out.kind = kind;
        };
        auto note_value = [&](NoteKind kind) { note(effect.value.identifier, {}, kind); };
        auto note_flow = [&] { note(from, into, NoteKind::Flow); };
        switch (effect.kind) {
          case AliasingEffectKind::Mutate:
            pend(false, MutationKind::Definite, effect.assigns_current);
            note_value(NoteKind::Store);
            break;
          case AliasingEffectKind::MutateIfMutable:
            pend(false, MutationKind::Conditional, false);
            note_value(NoteKind::ConditionallyMutate);
            break;
          case AliasingEffectKind::MutateDeep:
            pend(true, MutationKind::Definite, false);
            note_value(NoteKind::ConditionallyMutate);
            break;
          case AliasingEffectKind::MutateDeepIfMutable:
            pend(true, MutationKind::Conditional, false);
            note_value(NoteKind::ConditionallyMutate);
            break;
          case AliasingEffectKind::Capture:
            graph.link(take(), from, into, EdgeKind::Capture);
            note_flow();
            break;
          case AliasingEffectKind::Alias:
            graph.link(take(), from, into, EdgeKind::Alias);
            note_flow();
            break;
          case AliasingEffectKind::PossibleAlias:
            graph.link(take(), from, into, EdgeKind::PossibleAlias);
            note_flow();
            break;
          case AliasingEffectKind::Assign:
            if (!graph.has(into)) graph.create(into, NodeKind::Object);
            graph.link(take(), from, into, EdgeKind::Alias);
            note_flow();
            break;
          case AliasingEffectKind::Create:
            graph.create(into, NodeKind::Object);
            break;
          case AliasingEffectKind::CreateDerived:
            graph.create_derived(take(), from, into);
            note_flow();
            break;
          case AliasingEffectKind::CreateClosure:
            graph.create(into, NodeKind::Function, effect.lowered_func);
            break;
          case AliasingEffectKind::MutateFrozenError:
          case AliasingEffectKind::MutateGlobalError:
          case AliasingEffectKind::Impure:
            if (!is_function_expression) {
              env.errors.list.push_back(env.interned_errors[effect.error.index].clone());
            }
            collected.push_back(effect);
            break;
          case AliasingEffectKind::Render:
            renders.push_back({effect.value, take()});
            collected.push_back(effect);
            break;
          case AliasingEffectKind::Freeze:
            note_value(NoteKind::Freeze);
            break;
          case AliasingEffectKind::Apply:
            note_value(NoteKind::Apply);
            break;
          case AliasingEffectKind::CaptureFrozen:
            break;
        }
      }
      note_at[noted++] = {};
    }
    // Back-edge operands join behind the edges the block itself made.
    if (own_slot != SIZE_MAX) {
      for (uint32_t at = std::exchange(pending_head[own_slot], kNoPending); at != kNoPending;
           at = pending_next[at]) {
        const PendingPhiOperand& p = pending_phis[at];
        graph.link(p.index, p.from.identifier, p.into.identifier, EdgeKind::Alias);
      }
      pending_tail[own_slot] = kNoPending;
    }
    const AliasingEffects* terminal_effects = nullptr;
    if (const auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) {
      graph.link(take(), r->value.identifier, fn.returns.identifier, EdgeKind::Alias);
      terminal_effects = &r->effects;
    } else if (const auto* m = std::get_if<MaybeThrowTerminal>(&block.terminal.data)) {
      terminal_effects = &m->effects;
    }
    if (terminal_effects != nullptr && *terminal_effects) {
      for (const AliasingEffect& effect : **terminal_effects) {
        if (effect.kind != AliasingEffectKind::Alias) continue;
        graph.link(take(), effect.from.identifier, effect.into.identifier, EdgeKind::Alias);
      }
    }
  }

  const uint64_t step_budget = kBaseWalkSteps + kWalkStepsPerEvent * event;
  auto over_budget = [&] { return graph.steps() > step_budget; };
  for (const PendingMutation& m : mutations) {
    graph.mutate(m.index, m.place.identifier, next_id(m.id), m.transitive, m.kind, m.place.loc,
                 m.assigns_current, !is_function_expression);
    if (over_budget()) return todo_chain_too_long_to_analyse(fn.loc);
  }
  if (!is_function_expression) {
    for (const PendingRender& r : renders) {
      graph.render(r.index, r.place.identifier);
      if (over_budget()) return todo_chain_too_long_to_analyse(fn.loc);
    }
  }

  // The outside view made at the end is read only by the function that
  // holds this one: for the compiled function itself it is not made, unless
  // its walks might go past the bound, whose Todo is then the outcome.
  const std::optional<uint64_t> bound = graph.walk_bound();
  const size_t tracked_count = fn.params.len() + fn.context.len() + 1;
  const bool walks_fit = bound && graph.steps() + uint64_t(tracked_count) * *bound <= step_budget;
  const bool summarise = is_function_expression || !walks_fit;

  // Outside mutations of the inputs, located at the mutation that marked them.
  std::vector<AliasingEffect>& input_effects = scratch.lists.input_effects;
  auto outside_mutations = [&](const Place& place) {
    const Node* node = graph.find(place.identifier);
    if (node == nullptr) return;
    if (const MutationKind local = node->mark[0]; local != MutationKind::None) {
      Place located = place;
      located.loc = node->mark_loc[0];
      const bool conditional = local == MutationKind::Conditional;
      AliasingEffect effect = single(
          conditional ? AliasingEffectKind::MutateIfMutable : AliasingEffectKind::Mutate, located);
      if (!conditional) effect.assigns_current = node->assigns_current;
      input_effects.push_back(effect);
    }
    if (const MutationKind deep = node->mark[1]; deep != MutationKind::None) {
      Place located = place;
      located.loc = node->mark_loc[1];
      input_effects.push_back(single(deep == MutationKind::Conditional
                                         ? AliasingEffectKind::MutateDeepIfMutable
                                         : AliasingEffectKind::MutateDeep,
                                     located));
    }
  };
  if (summarise) {
    for (const Place& place : fn.context) outside_mutations(place);
    for (const Param& param : fn.params) outside_mutations(param_place(param));
  }

  // Mutated inputs are captured by the function.
  auto mark_captured = [&](Place& place) {
    const Node* node = graph.find(place.identifier);
    if (node != nullptr &&
        (node->mark[0] != MutationKind::None || node->mark[1] != MutationKind::None)) {
      place.effect = Effect::Capture;
    }
  };
  for (Param& param : fn.params) mark_captured(param_place(param));
  for (Place& place : fn.context) mark_captured(place);

  // The effect of every place, and range starts left unset.
  size_t next_note = 0;
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    const size_t first = block.instructions.is_empty()
                             ? block.terminal.id.index()
                             : fn.instruction(block.instructions[0]).id.index();
    for (Phi& phi : block.phis) {
      MutableRange& range = range_of(phi.place);
      const bool mutated_after = range.end.index() > first;
      phi.place.effect = Effect::Store;
      for (Place& operand : phi.operands.values_mut()) {
        operand.effect = mutated_after ? Effect::Capture : Effect::Read;
      }
      if (mutated_after && range.start.index() == 0) {
        range.start = InstructionId::from_usize(first > 0 ? first - 1 : 0);
      }
    }
    for (InstructionIndex at : block.instructions) {
      Instruction& instruction = fn.instruction(at);
      const InstructionId id = instruction.id;
      std::optional<FunctionId> nested;
      if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        nested = f->lowered_func;
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        nested = m->lowered_func;
      }
      auto each_lvalue = [&](auto&& f) {
        f(instruction.lvalue);
        map_instruction_value_lvalues(instruction.value, f);
      };
      each_lvalue([&](Place& place) {
        MutableRange& range = range_of(place);
        if (range.start.index() == 0) range.start = id;
        if (range.end.index() == 0) range.end = next_id(id);
        place.effect = Effect::ConditionallyMutate;
      });
      // Operands are read unless an effect says otherwise: with effects, the
      // one walk over them below sets both.
      auto read_operands = [&] {
        map_instruction_value_operands(instruction.value, env.tables.functions,
                                       [](Place& place) { place.effect = Effect::Read; });
      };
      if (!instruction.effects) {
        if (!nested) read_operands();
        continue;
      }
      // The effect each place of this instruction takes; a later effect on
      // the same place replaces an earlier one.
      scratch.next_effect_epoch();
      // Many instructions (a literal, a global's load) have effects that
      // give no place an effect: then every place keeps what the walk
      // above or the default gives it, and the table need not be read.
      bool any_set = false;
      auto set_effect = [&](IdentifierId place, Effect value) {
        any_set = true;
        scratch.set_effect(place, value);
      };
      // The first pass noted this instruction's effects in the order this
      // one meets it, ending them with `End`.
      for (; next_note < noted; ++next_note) {
        const EffectNote& note = notes[next_note];
        if (note.kind == NoteKind::End) break;
        switch (note.kind) {
          case NoteKind::Freeze:
            set_effect(note.place, Effect::Freeze);
            break;
          case NoteKind::Store:
            set_effect(note.place, Effect::Store);
            break;
          case NoteKind::ConditionallyMutate:
            set_effect(note.place, Effect::ConditionallyMutate);
            break;
          case NoteKind::Flow: {
            const bool later = identifiers[note.into].mutable_range.end.index() > id.index();
            set_effect(note.place, later ? Effect::Capture : Effect::Read);
            set_effect(note.into, Effect::Store);
            break;
          }
          case NoteKind::Apply:
            if (!nested) read_operands();
            return invariant_apply_effects_left();
          case NoteKind::End:
            break;
        }
      }
      ++next_note;  // past the `End`
      auto effect_of = [&](const Place& place) {
        return any_set ? scratch.effect_of(place.identifier) : std::nullopt;
      };
      if (any_set) {
        each_lvalue([&](Place& place) {
          if (auto e = effect_of(place)) place.effect = *e;
        });
      }
      auto fix_start = [&](const Place& place) {
        MutableRange& range = range_of(place);
        if (range.end.index() > id.index() && range.start.index() == 0) range.start = id;
      };
      if (nested) {
        for (Place& place : env.tables.functions[*nested].context) {
          fix_start(place);
          place.effect = effect_of(place).value_or(Effect::Read);
        }
      } else {
        map_instruction_value_operands(instruction.value, env.tables.functions, [&](Place& place) {
          fix_start(place);
          const std::optional<Effect> e = effect_of(place);
          place.effect = e ? *e : Effect::Read;
        });
      }
      if (auto* store = std::get_if<StoreContext>(&instruction.value)) {
        MutableRange& range = range_of(store->value);
        if (range.end.index() <= id.index()) range.end = next_id(id);
      }
    }
    if (auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) {
      r->value.effect = is_function_expression ? Effect::Read : Effect::Freeze;
    } else {
      map_terminal_operands(block.terminal, [](Place& place) { place.effect = Effect::Read; });
    }
  }

  if (!summarise) return AliasingEffects{};

  // The outside view of the data flow between the inputs and the result.
  AliasingEffect created;
  created.kind = AliasingEffectKind::Create;
  created.into = fn.returns;
  created.reason = FreezeReason::NonMutableReturn;
  const Type& returned = env.tables.types[identifiers[fn.returns.identifier].type];
  if (returned.form == TypeForm::Primitive) {
    created.value_kind = MutabilityKind::Primitive;
  } else if (returned.form == TypeForm::Object && returned.shape_id &&
             *returned.shape_id == "BuiltInJsx") {
    created.value_kind = MutabilityKind::Frozen;
  } else {
    created.value_kind = MutabilityKind::Mutable;
  }
  std::vector<Place>& tracked = scratch.lists.tracked;
  for (const Param& param : fn.params) tracked.push_back(param_place(param));
  for (const Place& place : fn.context) tracked.push_back(place);
  tracked.push_back(fn.returns);
  std::vector<AliasingEffect>& flows = scratch.lists.flows;
  // Only the inputs' marks are read below, so a walk may stop once it has
  // reached every input. That takes fewer steps, which changes no outcome
  // when even full walks cannot go past the bound.
  uint32_t inputs = 0;
  const bool stop_early = walks_fit;
  if (stop_early) {
    for (const Place& place : tracked) {
      if (place.identifier != fn.returns.identifier && graph.mark_input(place.identifier)) {
        ++inputs;
      }
    }
  }
  for (const Place& into : tracked) {
    // A simulated mutation: it widens no range and reports nothing.
    const uint64_t index = event;
    uint32_t inputs_left = inputs;
    if (!stop_early) {
      graph.reach(index, into.identifier);
    } else if (inputs_left > 0) {
      graph.reach(index, into.identifier, &inputs_left);
    }
    if (over_budget()) return todo_chain_too_long_to_analyse(fn.loc);
    for (const Place& from : tracked) {
      if (from.identifier == into.identifier || from.identifier == fn.returns.identifier) continue;
      const Node* node = graph.find(from.identifier);
      NUV_CHECK(node != nullptr, kNodeForEveryInput);
      if (node->last_mutated != index) continue;
      flows.push_back(flow(into.identifier == fn.returns.identifier ? AliasingEffectKind::Alias
                                                                    : AliasingEffectKind::Capture,
                           from, into));
    }
    ++event;
  }

  // Sized once: growing would copy the records made so far.
  auto result = ArenaVec<AliasingEffect>::with_capacity_in(
      collected.size() + input_effects.size() + 1 + flows.size(), *env.arena);
  result.extend(collected);
  result.extend(input_effects);
  result.push(created);
  result.extend(flows);
  return AliasingEffects{result};
}

}  // namespace nuv::vavuv
