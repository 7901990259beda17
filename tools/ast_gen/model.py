"""The vocabulary of the syntax-tree schema and the facts derived from it.

schema.py describes every node, enum and plain enumeration with the helpers
below; the emitters in gen.py (and the later ones for deep copy, equality and
the walks) read the resulting `Schema` and never the other way round.
"""

from dataclasses import dataclass, field as dc_field

CPP_KEYWORDS = frozenset("""
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char
    char8_t char16_t char32_t class compl concept const consteval constexpr
    constinit const_cast continue co_await co_return co_yield decltype default
    delete do double dynamic_cast else enum explicit export extern false float
    for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert
    static_cast struct switch template this thread_local throw true try typedef
    typeid typename union unsigned using virtual void volatile wchar_t while xor
    xor_eq
""".split())

NONE_TAG = 255


def cpp_name(name):
    """A schema name as a C++ identifier: keywords get a trailing underscore."""
    return name + "_" if name in CPP_KEYWORDS else name


def snake(name):
    """`TSAsExpression` -> `ts_as_expression`, `RegExpLiteral` -> `regexp_literal`."""
    for word, joined in (("JSDoc", "Jsdoc"), ("RegExp", "Regexp"), ("BigInt", "Bigint")):
        name = name.replace(word, joined)
    out = []
    for i, ch in enumerate(name):
        if ch.isupper() and i > 0:
            prev = name[i - 1]
            nxt = name[i + 1] if i + 1 < len(name) else ""
            if prev.islower() or prev.isdigit() or (prev.isupper() and nxt.islower()):
                out.append("_")
        out.append(ch.lower())
    return "".join(out)


# ---------------------------------------------------------------------------
# Field types


@dataclass(frozen=True)
class Ty:
    """The kind of a field and what it refers to.

    kind is one of
      scalars      ident atom opt_atom bool f64 span u8 u32
      byte enums   plain opt_plain flags     (ref: the enumeration)
      values       value                     (ref: a C++ type copied as is)
      children     box opt_box enum opt_enum inline opt_inline
      lists        vec opt_vec               (elem: inline, enum or opt_enum)
      foreign      opt_extern_box            (ref: a C++ type of another subsystem,
                                              registered with Schema.foreign_type)
    """

    kind: str
    ref: str | None = None
    elem: "Ty | None" = None
    # False when structural equality skips the field (besides spans and ids,
    # which it always skips).
    eq: bool = True


IDENT = Ty("ident")
ATOM = Ty("atom")
OPT_ATOM = Ty("opt_atom")
BOOL = Ty("bool")
F64 = Ty("f64")
SPAN = Ty("span")
U8 = Ty("u8")
U32 = Ty("u32")


def plain(name):
    return Ty("plain", name)


def opt_plain(name):
    return Ty("opt_plain", name)


def flags(name):
    return Ty("flags", name)


def value(cpp_type):
    return Ty("value", cpp_type)


def box(name):
    return Ty("box", name)


def opt_box(name):
    return Ty("opt_box", name)


def enum(name):
    return Ty("enum", name)


def opt_enum(name):
    return Ty("opt_enum", name)


def inline(name):
    return Ty("inline", name)


def opt_inline(name):
    return Ty("opt_inline", name)


def _elem(x):
    # A bare name is resolved later: an enum becomes an enum element, a node
    # or record an inline element.
    return x if isinstance(x, Ty) else Ty("elem", x)


def vec(x):
    return Ty("vec", elem=_elem(x))


def opt_vec(x):
    return Ty("opt_vec", elem=_elem(x))


def opt_extern_box(cpp_type):
    return Ty("opt_extern_box", cpp_type)


def no_eq(ty):
    """The same field type, skipped by structural equality."""
    return Ty(ty.kind, ty.ref, ty.elem, eq=False)


# ---------------------------------------------------------------------------
# Definitions


@dataclass
class Field:
    name: str
    ty: Ty
    doc: str = ""

    @property
    def cpp(self):
        return cpp_name(self.name)


CELL_TYPES = {"scope_id": "ScopeId", "symbol_id": "SymbolId", "reference_id": "ReferenceId"}


@dataclass
class Node:
    """A node (begins with `span` and `node_id`) or, with is_node False, a
    plain record held inline in its parent."""

    name: str
    fields: list
    cell: str | None = None
    doc: str = ""
    is_node: bool = True
    kind: int | None = None  # the AstKind code; records have none

    def field(self, name):
        for f in self.fields:
            if f.name == name:
                return f
        raise KeyError(f"{self.name} has no field {name}")


@dataclass
class Variant:
    tag: int
    name: str
    node: str
    kind_text: str | None = None


@dataclass
class Enum:
    name: str
    own: list
    inherits: list = dc_field(default_factory=list)
    inline: bool = False
    doc: str = ""
    # Filled by Schema.resolve.
    variants: list = dc_field(default_factory=list)
    ancestors: list = dc_field(default_factory=list)


@dataclass
class PlainEnum:
    name: str
    values: list  # (value, enumerator, text or None)
    none: int | None = None
    doc: str = ""

    @property
    def has_texts(self):
        return all(text is not None for _, _, text in self.values)


@dataclass
class Flags:
    name: str
    bits: list  # (letter, bit)
    doc: str = ""


@dataclass
class Renumbering:
    """`narrow`'s variants are all variants of `wide` under other tags,
    matched by node type; converting renumbers them."""

    narrow: str
    wide: str
    # (narrow tag, wide tag), filled by Schema.resolve.
    pairs: list = dc_field(default_factory=list)


@dataclass
class Foreign:
    """A type of another subsystem that nodes hold behind a pointer. Its header
    declares `T* <namespace>::clone_in_with_mask(const T&, uint32_t mask,
    Allocator&)`, the copy the tree's deep copy calls for it; structural
    equality never looks into it (its fields must be no_eq)."""

    name: str
    header: str
    doc: str = ""

    @property
    def namespace(self):
        return self.name.rpartition("::")[0]


@dataclass
class Param:
    field: str
    how: str = "field"  # field | span | text (a text made an Ident) | single (a one-element list)
    name: str | None = None  # the parameter's name when it is not the field's


@dataclass
class Builder:
    name: str
    node: str
    params: list
    doc: str = ""


# ---------------------------------------------------------------------------
# The schema with its derived facts


class Schema:
    def __init__(self):
        self.nodes = {}
        self.enums = {}
        self.plain_enums = {}
        self.flags = {}
        self.renumberings = []
        self.builders = []
        self.precedence_levels = []
        self.expected_dummies = {}
        self.foreign = {}

    # -- building -----------------------------------------------------------

    def node(self, name, fields, cell=None, doc="", kind=None):
        assert kind is not None, f"{name}: a node needs its AstKind code"
        self._add_node(Node(name, [self._field(f) for f in fields], cell, doc, True, kind))

    def record(self, name, fields, doc=""):
        self._add_node(Node(name, [self._field(f) for f in fields], None, doc, False))

    def enum(self, name, own, inherits=(), inline=False, doc=""):
        assert name not in self.enums, name
        variants = [Variant(*v) for v in own]
        self.enums[name] = Enum(name, variants, list(inherits), inline, doc)

    def plain_enum(self, name, values, none=None, doc=""):
        assert name not in self.plain_enums, name
        self.plain_enums[name] = PlainEnum(name, values, none, doc)

    def precedence(self, levels):
        """Binding levels, loosest first: (Level, {operator enum or "nodes": [names]})."""
        assert not self.precedence_levels, "one precedence table"
        self.precedence_levels = list(levels)

    def flag_set(self, name, bits, doc=""):
        self.flags[name] = Flags(name, bits, doc)

    def foreign_type(self, name, header, doc=""):
        assert name not in self.foreign, name
        self.foreign[name] = Foreign(name, header, doc)

    def renumbering(self, narrow, wide):
        self.renumberings.append(Renumbering(narrow, wide))

    def builder(self, name, node, params, doc=""):
        ps = []
        for p in params:
            if p == "span":
                ps.append(Param("span", "span"))
            elif isinstance(p, tuple):
                ps.append(Param(p[1], p[0], p[2] if len(p) > 2 else None))
            else:
                ps.append(Param(p))
        self.builders.append(Builder(name, node, ps, doc))

    def expect_dummy(self, **expected):
        self.expected_dummies.update(expected)

    @staticmethod
    def _field(f):
        name, ty, *doc = f
        return Field(name, ty, doc[0] if doc else "")

    def _add_node(self, node):
        assert node.name not in self.nodes, node.name
        if node.cell:
            assert node.cell in CELL_TYPES, node.cell
        self.nodes[node.name] = node

    # -- resolving ----------------------------------------------------------

    def resolve(self):
        """Resolves references and checks the schema; call once after building."""
        for node in self.nodes.values():
            names = set()
            for f in node.fields:
                assert f.name not in names, f"{node.name}.{f.name} twice"
                assert f.name not in ("span", "node_id") or not node.is_node, f"{node.name}.{f.name}"
                names.add(f.name)
                f.ty = self._resolve_ty(f.ty, f"{node.name}.{f.name}")
        self._resolve_enums()
        for r in self.renumberings:
            self._resolve_renumbering(r)
        self.record_order = self._record_order()
        self.dummy_variants = self._choose_dummies()
        for enum_name, variant in self.expected_dummies.items():
            got = self.dummy_variants[enum_name].name
            assert got == variant, f"placeholder of {enum_name}: rule gives {got}, expected {variant}"
        for b in self.builders:
            node = self.nodes[b.node]
            for p in b.params:
                if p.how != "span":
                    node.field(p.field)
        return self

    def _resolve_ty(self, ty, where):
        k = ty.kind
        if k in ("vec", "opt_vec"):
            e = ty.elem
            if e.kind == "elem":
                if e.ref in self.enums:
                    e = Ty("enum", e.ref)
                elif e.ref in self.nodes:
                    e = Ty("inline", e.ref)
                else:
                    raise AssertionError(f"{where}: unknown element type {e.ref}")
            assert e.kind in ("enum", "opt_enum", "inline"), where
            self._check_ref(e, where)
            return Ty(k, elem=e, eq=ty.eq)
        self._check_ref(ty, where)
        return ty

    def _check_ref(self, ty, where):
        k = ty.kind
        if k in ("enum", "opt_enum"):
            assert ty.ref in self.enums, f"{where}: {ty.ref} is no enum"
        elif k in ("inline", "opt_inline"):
            assert ty.ref in self.nodes, f"{where}: {ty.ref} is no node"
        elif k in ("box", "opt_box"):
            assert ty.ref in self.nodes or ty.ref in self.enums, f"{where}: {ty.ref}"
            if ty.ref in self.enums:
                assert not self.enums[ty.ref].inline, where
        elif k in ("plain", "opt_plain"):
            assert ty.ref in self.plain_enums, f"{where}: {ty.ref} is no plain enum"
            if k == "opt_plain":
                assert self.plain_enums[ty.ref].none is not None, f"{where}: no none value"
        elif k == "flags":
            assert ty.ref in self.flags, where
        elif k == "opt_extern_box":
            assert ty.ref in self.foreign, f"{where}: {ty.ref} is no registered foreign type"
            assert not ty.eq, f"{where}: equality never looks into a foreign type"

    def _resolve_enums(self):
        done = {}

        def resolve(name, stack=()):
            if name in done:
                return done[name]
            assert name not in stack, f"inheritance cycle at {name}"
            e = self.enums[name]
            by_tag = {}
            ancestors = []
            for parent in e.inherits:
                pv, pa = resolve(parent, stack + (name,))
                for v in pv:
                    assert v.tag not in by_tag or by_tag[v.tag].node == v.node, f"{name} tag {v.tag}"
                    by_tag[v.tag] = v
                for a in [parent] + pa:
                    if a not in ancestors:
                        ancestors.append(a)
            for v in e.own:
                assert v.node in self.nodes and self.nodes[v.node].is_node, f"{name}.{v.name}"
                assert 0 <= v.tag < NONE_TAG and v.tag not in by_tag, f"{name} tag {v.tag}"
                by_tag[v.tag] = v
            e.variants = [by_tag[t] for t in sorted(by_tag)]
            e.ancestors = ancestors
            names = [v.name for v in e.variants]
            assert len(names) == len(set(names)), f"{name}: variant names repeat"
            done[name] = (e.variants, ancestors)
            return done[name]

        for name in self.enums:
            resolve(name)
        for e in self.enums.values():
            # An inline enum holds its node by value, so it cannot share a
            # layout with a pointer enum.
            assert not (e.inline and e.inherits), f"{e.name}: inline enums inherit nothing"
            for a in e.ancestors:
                assert not self.enums[a].inline, f"{e.name} inherits an inline enum"

    def _resolve_renumbering(self, r):
        narrow, wide = self.enums[r.narrow], self.enums[r.wide]
        by_node = {}
        for v in wide.variants:
            assert v.node not in by_node, f"{wide.name}: {v.node} twice; renumbering is ambiguous"
            by_node[v.node] = v.tag
        for v in narrow.variants:
            assert v.node in by_node, f"{narrow.name}.{v.name} has no {wide.name} variant"
            r.pairs.append((v.tag, by_node[v.node]))

    # -- queries ------------------------------------------------------------

    def tag_set(self, enum_name):
        return [v.tag for v in self.enums[enum_name].variants]

    def field_deps(self, ty):
        """Records a field holds by value and that must be complete before it."""
        k = ty.kind
        if k in ("inline", "opt_inline"):
            return [ty.ref]
        if k in ("enum", "opt_enum") and self.enums[ty.ref].inline:
            return [v.node for v in self.enums[ty.ref].variants]
        if k in ("vec", "opt_vec"):
            return self.field_deps(ty.elem)
        return []

    def _record_order(self):
        """Nodes and records, and the inline enums, each after what it holds
        by value; otherwise in schema order."""
        items = list(self.nodes) + [e.name for e in self.enums.values() if e.inline]
        deps = {}
        for n in self.nodes.values():
            d = []
            for f in n.fields:
                for ref in self.field_deps(f.ty):
                    d.append(ref)
                k = f.ty.kind
                if k in ("enum", "opt_enum") and self.enums[f.ty.ref].inline:
                    d.append(f.ty.ref)
                if k in ("vec", "opt_vec") and f.ty.elem.kind != "inline" and \
                        self.enums[f.ty.elem.ref].inline:
                    d.append(f.ty.elem.ref)
            deps[n.name] = d
        for e in self.enums.values():
            if e.inline:
                deps[e.name] = [v.node for v in e.variants]
        order, state = [], {}

        def visit(x):
            if state.get(x) == 2:
                return
            assert state.get(x) != 1, f"{x} holds itself by value"
            state[x] = 1
            for d in deps[x]:
                visit(d)
            state[x] = 2
            order.append(x)

        for x in items:
            visit(x)
        return order

    # -- placeholders -------------------------------------------------------

    def field_bytes(self, ty):
        """Bytes of field data, for choosing the cheapest placeholder variant."""
        k = ty.kind
        fixed = {"ident": 16, "atom": 16, "opt_atom": 24, "bool": 1, "f64": 8, "span": 8,
                 "u8": 1, "u32": 4, "plain": 1, "opt_plain": 1, "flags": 1, "value": 8,
                 "box": 8, "opt_box": 8, "opt_extern_box": 8, "vec": 24, "opt_vec": 32}
        if k in fixed:
            return fixed[k]
        if k in ("enum", "opt_enum"):
            e = self.enums[ty.ref]
            if e.inline:
                return 8 + max(self.record_bytes(v.node) for v in e.variants)
            return 16
        if k == "inline":
            return self.record_bytes(ty.ref)
        if k == "opt_inline":
            return self.record_bytes(ty.ref) + 8
        raise AssertionError(k)

    def record_bytes(self, name):
        n = self.nodes[name]
        head = (12 if n.is_node else 0) + (4 if n.cell else 0)
        return head + self.data_bytes(name)

    def data_bytes(self, name):
        return sum(self.field_bytes(f.ty) for f in self.nodes[name].fields)

    def _choose_dummies(self):
        """The placeholder variant of every enum: fewest arena boxes in the
        whole placeholder, then fewest bytes of field data in the variant's
        node, then the lowest tag."""
        inf = float("inf")
        boxes = {n: inf for n in self.nodes}
        enum_boxes = {e: inf for e in self.enums}

        def field_boxes(ty):
            k = ty.kind
            if k == "box":
                return 1 + (enum_boxes[ty.ref] if ty.ref in self.enums else boxes[ty.ref])
            if k == "enum":
                return enum_boxes[ty.ref]
            if k == "inline":
                return boxes[ty.ref]
            return 0

        def enum_cost(e):
            per = 0 if e.inline else 1
            return min(((per + boxes[v.node], self.data_bytes(v.node), v.tag), v)
                       for v in e.variants)

        changed = True
        while changed:
            changed = False
            for n in self.nodes.values():
                b = sum(field_boxes(f.ty) for f in n.fields)
                if b < boxes[n.name]:
                    boxes[n.name], changed = b, True
            for e in self.enums.values():
                cost, _ = enum_cost(e)
                if cost[0] < enum_boxes[e.name]:
                    enum_boxes[e.name], changed = cost[0], True
        result = {}
        for e in self.enums.values():
            cost, v = enum_cost(e)
            assert cost[0] != inf, f"{e.name} has no finite placeholder"
            result[e.name] = v
        for n in self.nodes.values():
            assert boxes[n.name] != inf, f"{n.name} has no finite placeholder"
        return result
