"""The one description of every syntax-tree node of nuv_ast.

Everything the C++ side knows about the shape of a node comes from here: the
records, their fields in declared order (the order in which children are
visited, copied and compared), the polymorphic enums with their tags, and the
one-byte enumerations. gen.py turns it into lib/nuv_ast/generated/.

Form:
  S.node(Name, [(field, type, doc?), ...], cell=None, doc=, kind=N)
      A node: it begins with `span` and `node_id` (not listed). `cell` names
      the one extra id cell it carries: scope_id, symbol_id or reference_id.
      `kind` is its `AstKind` code, fixed once (readers compare codes by
      number): never renumber one, and give a new node an unused code.
  S.record(Name, [...])
      A plain record held inline by its parent, without span or node id.
  S.enum(Name, [(tag, Variant, NodeType, kind_text?), ...], inherits=[...],
         inline=False)
      A polymorphic child: a one-byte tag and a pointer to the variant's node
      (inline=True keeps the node inside the value). `inherits` lists enums
      whose variants this one contains under the same tags.
  S.plain_enum(Name, [(value, Enumerator, text or None), ...], none=N)
      A one-byte enumeration; `none` is the byte an optional field of this
      type stores for "absent".
  S.foreign_type(CppType, header)
      A type of another subsystem held behind an `opt_extern_box`; its
      header declares the copy the deep copy calls for it.
  S.renumbering(Narrow, Wide)
      Every variant of Narrow is a variant of Wide under another tag (matched
      by node type); the generated conversions renumber them.
  S.precedence([(Level, {OperatorEnum: [Enumerator, ...], "nodes": [Node]}), ...])
      The binding levels, loosest first, and what binds at each.
  S.builder(name, Node, params)
      An `AstBuilder` constructor: params are field names, "span", or
      ("text", field) for a name given as text, ("single", field) for a list
      given as its one element (("single", field, param_name)). Fields not
      listed keep their defaults; lists among them are empty and bound to the
      arena.

Field types (model.py): IDENT, ATOM, OPT_ATOM, BOOL, F64, SPAN, U8, U32,
plain(E), opt_plain(E), flags(F), value(CppType), box(T), opt_box(T),
enum(E), opt_enum(E) (tag 255 = none), inline(T), opt_inline(T), vec(X),
opt_vec(X) (X a node, record, enum or opt_enum(E)), opt_extern_box(CppType).
no_eq(type) marks a field that structural equality skips; spans and id cells
are always skipped.
"""

from ast_gen.model import (ATOM, BOOL, F64, IDENT, OPT_ATOM, SPAN, U8, U32, Schema, box, enum,
                           flags, inline, no_eq, opt_box, opt_enum, opt_extern_box, opt_inline,
                           opt_plain, opt_vec, plain, value, vec)

S = Schema()

# ---------------------------------------------------------------------------
# One-byte enumerations

S.plain_enum("NumberBase", [(0, "Float", None), (1, "Decimal", None), (2, "Binary", None),
                            (3, "Octal", None), (4, "Hex", None)])
S.plain_enum("BigintBase", [(0, "Decimal", None), (1, "Binary", None), (2, "Octal", None),
                            (3, "Hex", None)])
S.plain_enum("PropertyKind", [(0, "Init", None), (1, "Get", None), (2, "Set", None)],
             doc="How an object-literal property was written.")
S.plain_enum("UnaryOperator", [
    (0, "UnaryPlus", "+"), (1, "UnaryNegation", "-"), (2, "LogicalNot", "!"),
    (3, "BitwiseNot", "~"), (4, "Typeof", "typeof"), (5, "Void", "void"),
    (6, "Delete", "delete"),
])
S.plain_enum("UpdateOperator", [(0, "Increment", "++"), (1, "Decrement", "--")])
S.plain_enum("LogicalOperator", [(0, "Or", "||"), (1, "And", "&&"), (2, "Coalesce", "??")])
S.plain_enum("BinaryOperator", [
    (0, "Equality", "=="), (1, "Inequality", "!="), (2, "StrictEquality", "==="),
    (3, "StrictInequality", "!=="), (4, "LessThan", "<"), (5, "LessEqual", "<="),
    (6, "GreaterThan", ">"), (7, "GreaterEqual", ">="), (8, "Addition", "+"),
    (9, "Subtraction", "-"), (10, "Multiplication", "*"), (11, "Division", "/"),
    (12, "Remainder", "%"), (13, "Exponentiation", "**"), (14, "ShiftLeft", "<<"),
    (15, "ShiftRight", ">>"), (16, "ShiftRightUnsigned", ">>>"), (17, "BitwiseOr", "|"),
    (18, "BitwiseXor", "^"), (19, "BitwiseAnd", "&"), (20, "In", "in"),
    (21, "Instanceof", "instanceof"),
])
# Binding levels, loosest first, with the operators (and the operator-like
# nodes) that bind at each. The parser's operator climbing and the printer's
# parentheses both read them (tools/ast_gen/precedence_gen.py).
S.precedence([
    ("Lowest", {}),
    ("Comma", {}),
    ("Spread", {}),
    ("Yield", {}),
    ("Assignment", {}),
    ("Conditional", {}),
    ("Coalesce", {"LogicalOperator": ["Coalesce"]}),
    ("LogicalOr", {"LogicalOperator": ["Or"]}),
    ("LogicalAnd", {"LogicalOperator": ["And"]}),
    ("BitwiseOr", {"BinaryOperator": ["BitwiseOr"]}),
    ("BitwiseXor", {"BinaryOperator": ["BitwiseXor"]}),
    ("BitwiseAnd", {"BinaryOperator": ["BitwiseAnd"]}),
    ("Equality", {"BinaryOperator": ["Equality", "Inequality", "StrictEquality",
                                     "StrictInequality"]}),
    ("Relational", {"BinaryOperator": ["LessThan", "LessEqual", "GreaterThan", "GreaterEqual",
                                       "In", "Instanceof"],
                    "nodes": ["TSAsExpression", "TSSatisfiesExpression"]}),
    ("Shift", {"BinaryOperator": ["ShiftLeft", "ShiftRight", "ShiftRightUnsigned"]}),
    ("Additive", {"BinaryOperator": ["Addition", "Subtraction"]}),
    ("Multiplicative", {"BinaryOperator": ["Multiplication", "Division", "Remainder"]}),
    ("Exponentiation", {"BinaryOperator": ["Exponentiation"]}),
    ("Prefix", {}),
    ("Postfix", {}),
    ("New", {}),
    ("Call", {}),
    ("Member", {}),
])
S.plain_enum("AssignmentOperator", [
    (0, "Assign", "="), (1, "Addition", "+="), (2, "Subtraction", "-="),
    (3, "Multiplication", "*="), (4, "Division", "/="), (5, "Remainder", "%="),
    (6, "Exponentiation", "**="), (7, "ShiftLeft", "<<="), (8, "ShiftRight", ">>="),
    (9, "ShiftRightUnsigned", ">>>="), (10, "BitwiseOr", "|="), (11, "BitwiseXor", "^="),
    (12, "BitwiseAnd", "&="), (13, "LogicalOr", "||="), (14, "LogicalAnd", "&&="),
    (15, "LogicalNullish", "??="),
])
S.plain_enum("ImportPhase", [(0, "Source", "source"), (1, "Defer", "defer")], none=2,
             doc="The phase of `import source` / `import defer`.")
S.plain_enum("FunctionType", [
    (0, "FunctionDeclaration", None), (1, "FunctionExpression", None),
    (2, "TSDeclareFunction", None), (3, "TSEmptyBodyFunctionExpression", None),
], doc="Types 2 and 3 are functions without a body.")
S.plain_enum("FormalParameterKind", [
    (0, "FormalParameter", None), (1, "UniqueFormalParameters", None),
    (2, "ArrowFormalParameters", None), (3, "Signature", None),
], doc="The grammar that produced a parameter list: functions, methods and accessors, arrows, "
       "TypeScript signatures.")
S.plain_enum("TSAccessibility", [(0, "Private", "private"), (1, "Protected", "protected"),
                                 (2, "Public", "public")], none=255)
S.plain_enum("ClassType", [(0, "ClassDeclaration", None), (1, "ClassExpression", None)])
S.plain_enum("MethodDefinitionType", [(0, "MethodDefinition", None),
                                      (1, "TSAbstractMethodDefinition", None)])
S.plain_enum("MethodDefinitionKind", [(0, "Constructor", None), (1, "Method", None),
                                      (2, "Get", None), (3, "Set", None)])
S.plain_enum("PropertyDefinitionType", [(0, "PropertyDefinition", None),
                                        (1, "TSAbstractPropertyDefinition", None)])
S.plain_enum("AccessorPropertyType", [(0, "AccessorProperty", None),
                                      (1, "TSAbstractAccessorProperty", None)])
S.plain_enum("VariableDeclarationKind", [
    (0, "Var", "var"), (1, "Let", "let"), (2, "Const", "const"), (3, "Using", "using"),
    (4, "AwaitUsing", "await using"),
])
S.plain_enum("ImportOrExportKind", [(0, "Value", None), (1, "Type", None)],
             doc="Type for `import type` / `export type` and per-specifier `type`.")
S.plain_enum("WithClauseKeyword", [(0, "With", "with"), (1, "Assert", "assert")])
S.plain_enum("TSTypeOperatorOperator", [(0, "Keyof", "keyof"), (1, "Unique", "unique"),
                                        (2, "Readonly", "readonly")])
S.plain_enum("TSMappedTypeModifierOperator", [(0, "True", None), (1, "Plus", None),
                                              (2, "Minus", None)], none=255,
             doc="A mapped-type modifier: bare, with `+`, with `-`.")
S.plain_enum("TSMethodSignatureKind", [(0, "Method", None), (1, "Get", None), (2, "Set", None)])
S.plain_enum("TSModuleDeclarationKind", [(0, "Module", None), (1, "Namespace", None)],
             doc="The keyword that introduced a namespace declaration.")
S.plain_enum("CommentKind", [
    (0, "Line", None), (1, "SingleLineBlock", None), (2, "MultiLineBlock", None),
    (3, "HtmlClose", None), (4, "HtmlOpen", None),
], doc="`//`, a block comment without and with a line break, `-->` and `<!--` (scripts only).")
S.plain_enum("CommentPosition", [(0, "Leading", None), (1, "Trailing", None)])
S.plain_enum("CommentAnnotation", [
    (0, "None", None), (1, "Legal", None), (2, "Jsdoc", None), (3, "JsdocLegal", None),
    (4, "PureAttached", None), (5, "Pure", None), (6, "NoSideEffectsAttached", None),
    (7, "NoSideEffects", None), (8, "Webpack", None), (9, "Vite", None),
    (10, "CoverageIgnore", None), (11, "Turbopack", None), (12, "CoverageIgnoreFile", None),
    (13, "Key", None),
], doc="What a comment announces; 4 and 6 are 5 and 7 once the grammar attached them.")

S.flag_set("RegExpFlags", [("g", 0x01), ("i", 0x02), ("m", 0x04), ("s", 0x08), ("u", 0x10),
                           ("y", 0x20), ("d", 0x40), ("v", 0x80)],
           doc="The flags of a regular-expression literal, one bit each.")

S.foreign_type("regexp::Pattern", "nuv_ast/ast/regexp_services.h",
               doc="The parsed pattern of a regular-expression literal.")

# ---------------------------------------------------------------------------
# Program, comments, directives

S.node("Program", [
    ("source_type", value("SourceType"), "what the file was parsed as"),
    ("source_text", ATOM, "the full source"),
    ("comments", vec("Comment"), "every comment, sorted by start"),
    ("hashbang", opt_inline("Hashbang")),
    ("directives", vec("Directive"), "the directive prologue"),
    ("body", vec("Statement")),
], cell="scope_id", doc="The root.", kind=0)
S.record("Comment", [
    ("span", SPAN, "the whole comment with its delimiters"),
    ("attached_to", U32, "start of the following token (leading) or end of the previous one "
                         "(trailing)"),
    ("kind", plain("CommentKind")),
    ("position", plain("CommentPosition"), "Trailing until attached"),
    ("newlines", U8, "bit 0: a line break precedes the comment; bit 1: one follows it"),
    ("annotation", plain("CommentAnnotation")),
], doc="One comment of the source; the lexer fills it, the printer and the transforms read it.")
S.node("Hashbang", [("value", ATOM, "the first line after `#!`, without the line break")], kind=40)
S.node("Directive", [
    ("expression", inline("StringLiteral"), "the string literal with its decoded value"),
    ("directive", ATOM, "the raw text between the quotes; \"use strict\" tests compare this"),
], kind=39)

# ---------------------------------------------------------------------------
# Identifiers

S.node("IdentifierReference", [("name", IDENT)], cell="reference_id",
       doc="A name that reads or writes a binding.", kind=2)
S.node("BindingIdentifier", [("name", IDENT)], cell="symbol_id", doc="A name that declares.",
       kind=3)
S.node("IdentifierName", [("name", IDENT)], doc="A property-style name that binds nothing.", kind=1)
S.node("PrivateIdentifier", [("name", IDENT, "without the `#`")], kind=80)
S.node("LabelIdentifier", [("name", IDENT)], doc="A statement label; matched by name, no cell.",
       kind=4)

# ---------------------------------------------------------------------------
# Literals

S.node("BooleanLiteral", [("value", BOOL)], kind=97)
S.node("NullLiteral", [], kind=98)
S.node("NumericLiteral", [
    ("value", F64),
    ("raw", no_eq(OPT_ATOM), "the source text; absent for built nodes"),
    ("base", no_eq(plain("NumberBase"))),
], kind=99)
S.node("BigIntLiteral", [
    ("value", ATOM, "decimal digits, separators removed"),
    ("raw", no_eq(OPT_ATOM), "the source text with the trailing `n`"),
    ("base", no_eq(plain("BigintBase"))),
], kind=101)
S.node("StringLiteral", [
    ("value", ATOM, "the decoded string"),
    ("raw", no_eq(OPT_ATOM), "the source text with quotes; absent for built nodes"),
    ("lone_surrogates", BOOL, "`value` encodes lone surrogates"),
], kind=100)
S.node("RegExpLiteral", [
    ("regex", inline("RegExp")),
    ("raw", no_eq(OPT_ATOM), "the source text `/.../flags`"),
], kind=102)
S.record("RegExp", [
    ("pattern", inline("RegExpPattern")),
    ("flags", flags("RegExpFlags")),
])
S.record("RegExpPattern", [
    ("text", ATOM, "the source between the slashes"),
    ("pattern", no_eq(opt_extern_box("regexp::Pattern")),
     "the parsed pattern; absent until somebody parses it"),
])
S.node("TemplateLiteral", [
    ("quasis", vec("TemplateElement"), "one more than expressions when parsed"),
    ("expressions", vec("Expression")),
], kind=10)
S.node("TemplateElement", [
    ("raw", ATOM, "the source text between the delimiters"),
    ("cooked", OPT_ATOM, "the decoded text; absent after an invalid escape (tagged only)"),
    ("tail", BOOL, "the last quasi"),
    ("lone_surrogates", BOOL, "`cooked` encodes lone surrogates"),
], kind=12)

# ---------------------------------------------------------------------------
# Expressions

S.node("ArrayExpression", [("elements", vec("ArrayExpressionElement"))], kind=6)
S.node("ObjectExpression", [("properties", vec("ObjectPropertyKind"))], kind=8)
S.node("ObjectProperty", [
    ("kind", plain("PropertyKind")),
    ("key", enum("PropertyKey")),
    ("value", enum("Expression"), "a FunctionExpression for methods and accessors"),
    ("method", BOOL, "written `name() {}`"),
    ("shorthand", BOOL, "written as the bare name"),
    ("computed", BOOL, "key in brackets"),
], kind=9)
S.node("SpreadElement", [("argument", enum("Expression"))], kind=20)
S.node("Elision", [], doc="A hole in an array literal.", kind=7)
S.node("AssignmentExpression", [
    ("operator", plain("AssignmentOperator")),
    ("left", enum("AssignmentTarget")),
    ("right", enum("Expression")),
], kind=27)
S.node("AwaitExpression", [("argument", enum("Expression"))], kind=36)
S.node("BinaryExpression", [
    ("left", enum("Expression")),
    ("operator", plain("BinaryOperator")),
    ("right", enum("Expression")),
], kind=23)
S.node("LogicalExpression", [
    ("left", enum("Expression")),
    ("operator", plain("LogicalOperator")),
    ("right", enum("Expression")),
], kind=25)
S.node("PrivateInExpression", [
    ("left", inline("PrivateIdentifier")),
    ("right", enum("Expression")),
], doc="`#field in object`.", kind=24)
S.node("UnaryExpression", [
    ("operator", plain("UnaryOperator")),
    ("argument", enum("Expression")),
], kind=22)
S.node("UpdateExpression", [
    ("operator", plain("UpdateOperator")),
    ("prefix", BOOL, "`++x` rather than `x++`"),
    ("argument", enum("SimpleAssignmentTarget")),
], kind=21)
S.node("ConditionalExpression", [
    ("test", enum("Expression")),
    ("consequent", enum("Expression")),
    ("alternate", enum("Expression")),
], kind=26)
S.node("SequenceExpression", [("expressions", vec("Expression"), "two or more when parsed")],
       kind=34)
S.node("ParenthesizedExpression", [("expression", enum("Expression"))],
       doc="Kept only when the parser preserves parentheses.", kind=38)
S.node("YieldExpression", [
    ("delegate", BOOL, "`yield*`"),
    ("argument", opt_enum("Expression")),
], kind=75)
S.node("CallExpression", [
    ("callee", enum("Expression")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
    ("arguments", vec("Argument")),
    ("optional", BOOL, "written `?.(`"),
    ("pure", BOOL, "preceded by a pure annotation comment"),
], kind=16)
S.node("NewExpression", [
    ("callee", enum("Expression")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
    ("arguments", vec("Argument")),
    ("pure", BOOL, "preceded by a pure annotation comment"),
], kind=17)
S.node("ChainExpression", [("expression", enum("ChainElement"), "the outermost link")],
       doc="The outermost node of a chain that contains at least one `?.`.", kind=37)
S.node("TaggedTemplateExpression", [
    ("tag", enum("Expression")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
    ("quasi", inline("TemplateLiteral")),
], kind=11)
S.node("ImportExpression", [
    ("source", enum("Expression")),
    ("options", opt_enum("Expression"), "the second argument"),
    ("phase", opt_plain("ImportPhase")),
], doc="`import(...)`, `import.source(...)`, `import.defer(...)`.", kind=83)
S.node("Super", [], kind=35)
S.node("ThisExpression", [], kind=5)
S.node("ImportMeta", [], doc="`import.meta`.", kind=18)
S.node("NewTarget", [], doc="`new.target`.", kind=19)
S.node("V8IntrinsicExpression", [
    ("name", inline("IdentifierName"), "the name after `%`"),
    ("arguments", vec("Argument")),
], doc="`%Name(args)`.", kind=96)
S.node("ComputedMemberExpression", [
    ("object", enum("Expression")),
    ("expression", enum("Expression"), "inside the brackets"),
    ("optional", BOOL, "this access is written `?.`"),
], kind=13)
S.node("StaticMemberExpression", [
    ("object", enum("Expression")),
    ("property", inline("IdentifierName")),
    ("optional", BOOL, "this access is written `?.`"),
], kind=14)
S.node("PrivateFieldExpression", [
    ("object", enum("Expression")),
    ("field", inline("PrivateIdentifier")),
    ("optional", BOOL, "this access is written `?.`"),
], kind=15)

# ---------------------------------------------------------------------------
# Functions

S.node("Function", [
    ("type", plain("FunctionType")),
    ("id", opt_inline("BindingIdentifier")),
    ("generator", BOOL),
    ("async", BOOL),
    ("declare", BOOL),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("this_param", opt_box("TSThisParameter")),
    ("params", box("FormalParameters")),
    ("return_type", opt_box("TSTypeAnnotation")),
    ("body", opt_box("FunctionBody"), "absent for types 2 and 3"),
    ("pure", BOOL, "preceded by a no-side-effects annotation comment"),
    ("pife", BOOL, "a function expression written in parentheses"),
], cell="scope_id",
       doc="Function declarations and expressions, methods and overload signatures.", kind=69)
S.node("FunctionBody", [
    ("directives", vec("Directive")),
    ("statements", vec("Statement")),
], kind=73)
S.node("ArrowFunctionExpression", [
    ("async", BOOL),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("params", box("FormalParameters")),
    ("return_type", opt_box("TSTypeAnnotation")),
    ("body", enum("ArrowFunctionBody"), "an expression, or 64 for a block body"),
    ("pure", BOOL, "preceded by a no-side-effects annotation comment"),
    ("pife", BOOL, "written in parentheses"),
], cell="scope_id", kind=74)
S.node("FormalParameters", [
    ("kind", plain("FormalParameterKind")),
    ("items", vec("FormalParameter")),
    ("rest", opt_box("FormalParameterRest")),
], kind=70)
S.node("FormalParameter", [
    ("decorators", vec("Decorator")),
    ("pattern", enum("BindingPatternKind")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
    ("initializer", opt_box("Expression"), "the default value"),
    ("optional", BOOL, "`x?`"),
    ("accessibility", opt_plain("TSAccessibility"), "a constructor parameter property"),
    ("readonly", BOOL),
    ("override", BOOL),
], kind=71)
S.node("FormalParameterRest", [
    ("decorators", vec("Decorator")),
    ("rest", inline("BindingRestElement")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
], kind=72)

# ---------------------------------------------------------------------------
# Classes

S.node("Class", [
    ("type", plain("ClassType")),
    ("decorators", vec("Decorator")),
    ("id", opt_inline("BindingIdentifier")),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("super_class", opt_inline("SuperClass"), "the `extends` clause"),
    ("implements", vec("TSClassImplements")),
    ("body", box("ClassBody")),
    ("abstract", BOOL),
    ("declare", BOOL),
], cell="scope_id", doc="Class declarations and expressions.", kind=76)
S.record("SuperClass", [
    ("expression", enum("Expression")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation"), "`extends Base<T>`"),
])
S.node("TSClassImplements", [
    ("expression", enum("TSTypeName")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
], kind=155)
S.node("ClassBody", [("body", vec("ClassElement"))], kind=77)
S.node("StaticBlock", [("body", vec("Statement"))], cell="scope_id", kind=81)
S.node("MethodDefinition", [
    ("type", plain("MethodDefinitionType")),
    ("decorators", vec("Decorator")),
    ("key", enum("PropertyKey")),
    ("value", box("Function"), "type 1, or 3 without body"),
    ("kind", plain("MethodDefinitionKind")),
    ("computed", BOOL),
    ("static", BOOL),
    ("override", BOOL),
    ("optional", BOOL, "`m?()`"),
    ("accessibility", opt_plain("TSAccessibility")),
], kind=78)
S.node("PropertyDefinition", [
    ("type", plain("PropertyDefinitionType")),
    ("decorators", vec("Decorator")),
    ("key", enum("PropertyKey")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
    ("value", opt_enum("Expression"), "the initialiser"),
    ("computed", BOOL),
    ("static", BOOL),
    ("declare", BOOL),
    ("override", BOOL),
    ("optional", BOOL),
    ("definite", BOOL, "`x!`"),
    ("readonly", BOOL),
    ("accessibility", opt_plain("TSAccessibility")),
], kind=79)
S.node("AccessorProperty", [
    ("type", plain("AccessorPropertyType")),
    ("decorators", vec("Decorator")),
    ("key", enum("PropertyKey")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
    ("value", opt_enum("Expression")),
    ("computed", BOOL),
    ("static", BOOL),
    ("override", BOOL),
    ("definite", BOOL),
    ("accessibility", opt_plain("TSAccessibility")),
], doc="A member written with `accessor`.", kind=82)
S.node("Decorator", [("expression", enum("Expression"))], kind=185)

# ---------------------------------------------------------------------------
# Binding patterns

S.node("ObjectPattern", [
    ("properties", vec("BindingProperty")),
    ("rest", opt_box("BindingRestElement")),
], kind=65)
S.node("BindingProperty", [
    ("key", enum("PropertyKey")),
    ("value", enum("BindingPatternKind")),
    ("shorthand", BOOL, "`{a}`"),
    ("computed", BOOL, "`{[k]: a}`"),
], kind=66)
S.node("ArrayPattern", [
    ("elements", vec(opt_enum("BindingPatternKind")), "tag 255 is a hole"),
    ("rest", opt_box("BindingRestElement")),
], kind=67)
S.node("AssignmentPattern", [
    ("left", enum("BindingPatternKind")),
    ("right", enum("Expression")),
], doc="A binding with a default value.", kind=64)
S.node("BindingRestElement", [("argument", enum("BindingPatternKind"))], kind=68)

# ---------------------------------------------------------------------------
# Assignment targets

S.node("ArrayAssignmentTarget", [
    ("elements", vec(opt_enum("AssignmentTargetMaybeDefault")), "tag 255 is a hole"),
    ("rest", opt_box("AssignmentTargetRest")),
], kind=28)
S.node("ObjectAssignmentTarget", [
    ("properties", vec("AssignmentTargetProperty")),
    ("rest", opt_box("AssignmentTargetRest")),
], kind=29)
S.node("AssignmentTargetRest", [("target", enum("AssignmentTarget"))], kind=30)
S.node("AssignmentTargetWithDefault", [
    ("binding", enum("AssignmentTarget")),
    ("init", enum("Expression")),
], kind=31)
S.node("AssignmentTargetPropertyIdentifier", [
    ("binding", inline("IdentifierReference")),
    ("init", opt_enum("Expression")),
], doc="`{a}` or `{a = 1}`.", kind=32)
S.node("AssignmentTargetPropertyProperty", [
    ("name", enum("PropertyKey")),
    ("binding", enum("AssignmentTargetMaybeDefault")),
    ("computed", BOOL),
], kind=33)

# ---------------------------------------------------------------------------
# Statements

S.node("BlockStatement", [("body", vec("Statement"))], cell="scope_id", kind=41)
S.node("BreakStatement", [("label", opt_inline("LabelIdentifier"))], kind=53)
S.node("ContinueStatement", [("label", opt_inline("LabelIdentifier"))], kind=52)
S.node("DebuggerStatement", [], kind=63)
S.node("DoWhileStatement", [("body", enum("Statement")), ("test", enum("Expression"))], kind=47)
S.node("EmptyStatement", [], kind=44)
S.node("ExpressionStatement", [("expression", enum("Expression"))], kind=45)
S.node("ForInStatement", [
    ("left", enum("ForStatementLeft")),
    ("right", enum("Expression")),
    ("body", enum("Statement")),
], cell="scope_id", kind=50)
S.node("ForOfStatement", [
    ("await", BOOL, "`for await`"),
    ("left", enum("ForStatementLeft")),
    ("right", enum("Expression")),
    ("body", enum("Statement")),
], cell="scope_id", kind=51)
S.node("ForStatement", [
    ("init", opt_enum("ForStatementInit")),
    ("test", opt_enum("Expression")),
    ("update", opt_enum("Expression")),
    ("body", enum("Statement")),
], cell="scope_id", kind=49)
S.node("IfStatement", [
    ("test", enum("Expression")),
    ("consequent", enum("Statement")),
    ("alternate", opt_enum("Statement")),
], kind=46)
S.node("LabeledStatement", [("label", inline("LabelIdentifier")), ("body", enum("Statement"))],
       kind=58)
S.node("ReturnStatement", [("argument", opt_enum("Expression"))], kind=54)
S.node("SwitchStatement", [
    ("discriminant", enum("Expression")),
    ("cases", vec("SwitchCase")),
], cell="scope_id", kind=56)
S.node("ThrowStatement", [("argument", enum("Expression"))], kind=59)
S.node("TryStatement", [
    ("block", box("BlockStatement")),
    ("handler", opt_box("CatchClause")),
    ("finalizer", opt_box("BlockStatement")),
], kind=60)
S.node("WhileStatement", [("test", enum("Expression")), ("body", enum("Statement"))], kind=48)
S.node("WithStatement", [("object", enum("Expression")), ("body", enum("Statement"))],
       cell="scope_id", kind=55)
S.node("SwitchCase", [
    ("test", opt_enum("Expression"), "absent for `default`"),
    ("consequent", vec("Statement")),
], kind=57)
S.node("CatchClause", [
    ("param", opt_inline("CatchParameter"), "absent for `catch {}`"),
    ("body", box("BlockStatement")),
], cell="scope_id", kind=61)
S.node("CatchParameter", [
    ("pattern", enum("BindingPatternKind")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
], kind=62)
S.node("VariableDeclaration", [
    ("kind", plain("VariableDeclarationKind")),
    ("declarations", vec("VariableDeclarator")),
    ("declare", BOOL),
], kind=42)
S.node("VariableDeclarator", [
    ("id", enum("BindingPatternKind")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
    ("init", opt_enum("Expression")),
    ("definite", BOOL, "`let x!: T`"),
], doc="One binding; the kind of its declaration applies.", kind=43)

# ---------------------------------------------------------------------------
# Modules

S.node("ImportDeclaration", [
    ("specifiers", opt_vec("ImportDeclarationSpecifier"), "absent for `import \"m\"`"),
    ("source", inline("StringLiteral")),
    ("phase", opt_plain("ImportPhase")),
    ("with_clause", opt_box("WithClause")),
    ("import_kind", plain("ImportOrExportKind")),
], kind=84)
S.node("ImportSpecifier", [
    ("imported", enum("ModuleExportName"), "the name in the other module"),
    ("local", inline("BindingIdentifier")),
    ("import_kind", plain("ImportOrExportKind"), "`import { type T }`"),
], kind=85)
S.node("ImportDefaultSpecifier", [("local", inline("BindingIdentifier"))], kind=86)
S.node("ImportNamespaceSpecifier", [("local", inline("BindingIdentifier"))], doc="`* as ns`.",
       kind=87)
S.node("WithClause", [
    ("keyword", plain("WithClauseKeyword")),
    ("with_entries", vec("ImportAttribute")),
], kind=88)
S.node("ImportAttribute", [
    ("key", enum("ImportAttributeKey")),
    ("value", inline("StringLiteral")),
], kind=89)
S.node("ExportAllDeclaration", [
    ("exported", opt_enum("ModuleExportName"), "`export * as name`"),
    ("source", inline("StringLiteral")),
    ("with_clause", opt_box("WithClause")),
    ("export_kind", plain("ImportOrExportKind")),
], kind=94)
S.node("ExportDefaultDeclaration", [("declaration", enum("ExportDefaultDeclarationKind"))], kind=93)
S.node("ExportNamedDeclaration", [("declaration", enum("Declaration"))],
       doc="`export` followed by a declaration.", kind=90)
S.node("ExportSpecifiersDeclaration", [
    ("specifiers", vec("ExportSpecifier")),
    ("export_kind", plain("ImportOrExportKind")),
], doc="`export { a, b as c }` without source.", kind=91)
S.node("ExportFromDeclaration", [
    ("specifiers", vec("ExportSpecifier")),
    ("source", inline("StringLiteral")),
    ("export_kind", plain("ImportOrExportKind")),
    ("with_clause", opt_box("WithClause")),
], doc="`export { a, b as c } from \"m\"`.", kind=92)
S.node("ExportSpecifier", [
    ("local", enum("ModuleExportName")),
    ("exported", enum("ModuleExportName"), "equal to `local` without `as`"),
    ("export_kind", plain("ImportOrExportKind"), "`export { type T }`"),
], kind=95)
S.node("TSExportAssignment", [("expression", enum("Expression"))], doc="`export = expression`.",
       kind=186)
S.node("TSNamespaceExportDeclaration", [("id", inline("IdentifierName"))],
       doc="`export as namespace name`.", kind=187)

# ---------------------------------------------------------------------------
# JSX

S.node("JSXElement", [
    ("opening_element", box("JSXOpeningElement"), "also for a self-closing element"),
    ("children", vec("JSXChild")),
    ("closing_element", opt_box("JSXClosingElement"), "absent when self-closing"),
], kind=103)
S.node("JSXOpeningElement", [
    ("name", enum("JSXElementName")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
    ("attributes", vec("JSXAttributeItem")),
], kind=104)
S.node("JSXClosingElement", [("name", enum("JSXElementName"))], kind=105)
S.node("JSXFragment", [
    ("opening_fragment", inline("JSXOpeningFragment")),
    ("children", vec("JSXChild")),
    ("closing_fragment", inline("JSXClosingFragment")),
], kind=106)
S.node("JSXOpeningFragment", [], kind=107)
S.node("JSXClosingFragment", [], kind=108)
S.node("JSXIdentifier", [("name", ATOM)], doc="A tag or attribute name as plain text.", kind=115)
S.node("JSXNamespacedName", [
    ("namespace", inline("JSXIdentifier")),
    ("name", inline("JSXIdentifier")),
], kind=109)
S.node("JSXMemberExpression", [
    ("object", enum("JSXMemberExpressionObject")),
    ("property", inline("JSXIdentifier")),
], kind=110)
S.node("JSXAttribute", [
    ("name", enum("JSXAttributeName")),
    ("value", opt_enum("JSXAttributeValue"), "absent without `=`"),
], kind=113)
S.node("JSXSpreadAttribute", [("argument", enum("Expression"))], kind=114)
S.node("JSXExpressionContainer", [("expression", enum("JSXExpression"))], kind=111)
S.node("JSXEmptyExpression", [], doc="Empty braces, or braces holding only comments.", kind=112)
S.node("JSXText", [
    ("value", ATOM, "character references still undecoded"),
    ("raw", no_eq(OPT_ATOM), "the exact source slice; absent in built nodes"),
], kind=117)
S.node("JSXSpreadChild", [("expression", enum("Expression"))], kind=116)

# ---------------------------------------------------------------------------
# TypeScript types

S.node("TSAnyKeyword", [], kind=135)
S.node("TSBigIntKeyword", [], kind=148)
S.node("TSBooleanKeyword", [], kind=137)
S.node("TSIntrinsicKeyword", [], kind=140)
S.node("TSNeverKeyword", [], kind=139)
S.node("TSNullKeyword", [], kind=142)
S.node("TSNumberKeyword", [], kind=138)
S.node("TSObjectKeyword", [], kind=147)
S.node("TSStringKeyword", [], kind=136)
S.node("TSSymbolKeyword", [], kind=145)
S.node("TSThisType", [], doc="`this` used as a type.", kind=146)
S.node("TSUndefinedKeyword", [], kind=143)
S.node("TSUnknownKeyword", [], kind=141)
S.node("TSVoidKeyword", [], kind=144)
S.node("TSArrayType", [("element_type", enum("TSType"))], kind=129)
S.node("TSConditionalType", [
    ("check_type", enum("TSType")),
    ("extends_type", enum("TSType")),
    ("true_type", enum("TSType")),
    ("false_type", enum("TSType")),
], cell="scope_id", kind=124)
S.node("TSConstructorType", [
    ("abstract", BOOL),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("params", box("FormalParameters")),
    ("return_type", box("TSTypeAnnotation")),
], cell="scope_id", kind=176)
S.node("TSFunctionType", [
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("this_param", opt_box("TSThisParameter")),
    ("params", box("FormalParameters")),
    ("return_type", box("TSTypeAnnotation")),
], cell="scope_id", kind=175)
S.node("TSImportType", [
    ("argument", inline("StringLiteral")),
    ("options", opt_box("ObjectExpression")),
    ("qualifier", opt_enum("TSImportTypeQualifier")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
], kind=173)
S.node("TSIndexedAccessType", [("object_type", enum("TSType")), ("index_type", enum("TSType"))],
       kind=130)
S.node("TSInferType", [("type_parameter", box("TSTypeParameter"))], kind=171)
S.node("TSIntersectionType", [("types", vec("TSType"))], kind=126)
S.node("TSLiteralType", [("literal", enum("TSLiteral"))], kind=123)
S.node("TSMappedType", [
    ("key", inline("BindingIdentifier"), "the bound key name"),
    ("constraint", enum("TSType"), "the type after `in`"),
    ("name_type", opt_enum("TSType"), "the type after `as`"),
    ("type_annotation", opt_enum("TSType"), "the type after the colon"),
    ("optional", opt_plain("TSMappedTypeModifierOperator")),
    ("readonly", opt_plain("TSMappedTypeModifierOperator")),
], cell="scope_id", kind=177)
S.node("TSNamedTupleMember", [
    ("label", inline("IdentifierName")),
    ("element_type", enum("TSTupleElement")),
    ("optional", BOOL),
], kind=132)
S.node("TSTemplateLiteralType", [
    ("quasis", vec("TemplateElement")),
    ("types", vec("TSType")),
], kind=178)
S.node("TSTupleType", [("element_types", vec("TSTupleElement"))], kind=131)
S.node("TSTypeLiteral", [("members", vec("TSSignature"))], kind=170)
S.node("TSTypeOperator", [
    ("operator", plain("TSTypeOperatorOperator")),
    ("type_annotation", enum("TSType")),
], kind=128)
S.node("TSTypePredicate", [
    ("parameter_name", enum("TSTypePredicateName")),
    ("asserts", BOOL),
    ("type_annotation", opt_box("TSTypeAnnotation"), "absent without `is`"),
], kind=165)
S.node("TSTypeQuery", [
    ("expr_name", enum("TSTypeQueryExprName")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
], kind=172)
S.node("TSTypeReference", [
    ("type_name", enum("TSTypeName")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
], kind=149)
S.node("TSUnionType", [("types", vec("TSType"))], kind=125)
S.node("TSParenthesizedType", [("type_annotation", enum("TSType"))], kind=127)
S.node("JSDocNullableType", [
    ("type_annotation", enum("TSType")),
    ("postfix", BOOL, "the mark follows the type"),
], kind=189)
S.node("JSDocNonNullableType", [
    ("type_annotation", enum("TSType")),
    ("postfix", BOOL, "the mark follows the type"),
], kind=190)
S.node("JSDocUnknownType", [], doc="A lone `?`.", kind=191)
S.node("TSTypeAnnotation", [("type_annotation", enum("TSType"))],
       doc="What every annotation slot holds.", kind=122)
S.node("TSTypeParameterDeclaration", [("params", vec("TSTypeParameter"))], kind=153)
S.node("TSTypeParameter", [
    ("name", inline("BindingIdentifier")),
    ("constraint", opt_enum("TSType"), "after `extends`"),
    ("default", opt_enum("TSType"), "after `=`"),
    ("in", BOOL),
    ("out", BOOL),
    ("const", BOOL),
], kind=152)
S.node("TSTypeParameterInstantiation", [("params", vec("TSType"))], kind=151)
S.node("TSQualifiedName", [("left", enum("TSTypeName")), ("right", inline("IdentifierName"))],
       kind=150)
S.node("TSImportTypeQualifiedName", [
    ("left", enum("TSImportTypeQualifier")),
    ("right", inline("IdentifierName")),
], kind=174)
S.node("TSOptionalType", [("type_annotation", enum("TSType"))], kind=133)
S.node("TSRestType", [("type_annotation", enum("TSType"))], kind=134)
S.node("TSThisParameter", [
    ("this_span", SPAN, "the word `this`"),
    ("type_annotation", opt_box("TSTypeAnnotation")),
], kind=118)
S.node("TSIndexSignature", [
    ("parameter", inline("TSIndexSignatureName"), "the one key parameter"),
    ("type_annotation", box("TSTypeAnnotation")),
    ("readonly", BOOL),
    ("static", BOOL, "class members only"),
], kind=159)
S.node("TSIndexSignatureName", [
    ("name", IDENT),
    ("type_annotation", box("TSTypeAnnotation")),
], kind=163)
S.node("TSPropertySignature", [
    ("computed", BOOL),
    ("optional", BOOL),
    ("readonly", BOOL),
    ("key", enum("PropertyKey")),
    ("type_annotation", opt_box("TSTypeAnnotation")),
], kind=158)
S.node("TSCallSignatureDeclaration", [
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("this_param", opt_box("TSThisParameter")),
    ("params", box("FormalParameters")),
    ("return_type", opt_box("TSTypeAnnotation")),
], cell="scope_id", kind=160)
S.node("TSConstructSignatureDeclaration", [
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("params", box("FormalParameters")),
    ("return_type", opt_box("TSTypeAnnotation")),
], cell="scope_id", kind=162)
S.node("TSMethodSignature", [
    ("key", enum("PropertyKey")),
    ("computed", BOOL),
    ("optional", BOOL),
    ("kind", plain("TSMethodSignatureKind")),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("this_param", opt_box("TSThisParameter")),
    ("params", box("FormalParameters")),
    ("return_type", opt_box("TSTypeAnnotation")),
], cell="scope_id", kind=161)

# ---------------------------------------------------------------------------
# TypeScript declarations and expressions

S.node("TSTypeAliasDeclaration", [
    ("id", inline("BindingIdentifier")),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("type_annotation", enum("TSType")),
    ("declare", BOOL),
], cell="scope_id", kind=154)
S.node("TSInterfaceDeclaration", [
    ("id", inline("BindingIdentifier")),
    ("type_parameters", opt_box("TSTypeParameterDeclaration")),
    ("extends", vec("TSInterfaceHeritage")),
    ("body", box("TSInterfaceBody")),
    ("declare", BOOL),
], cell="scope_id", kind=156)
S.node("TSInterfaceHeritage", [
    ("expression", enum("TSTypeName")),
    ("type_arguments", opt_box("TSTypeParameterInstantiation")),
], kind=164)
S.node("TSInterfaceBody", [("body", vec("TSSignature"))], kind=157)
S.node("TSEnumDeclaration", [
    ("id", inline("BindingIdentifier")),
    ("body", inline("TSEnumBody")),
    ("const", BOOL),
    ("declare", BOOL),
], kind=119)
S.node("TSEnumBody", [("members", vec("TSEnumMember"))], cell="scope_id", kind=120)
S.node("TSEnumMember", [
    ("id", enum("TSEnumMemberName")),
    ("initializer", opt_enum("Expression")),
], kind=121)
S.node("TSModuleDeclaration", [
    ("id", inline("StringLiteral"), "the quoted module name"),
    ("body", opt_box("TSModuleBlock"), "absent when ended by a semicolon"),
    ("declare", BOOL),
], cell="scope_id", kind=166)
S.node("TSNamespaceDeclaration", [
    ("id", inline("BindingIdentifier"), "the first (or only) name"),
    ("body", enum("TSModuleDeclarationBody"), "the rest of a dotted name, or the block"),
    ("kind", plain("TSModuleDeclarationKind")),
    ("declare", BOOL),
], cell="scope_id", kind=167)
S.node("TSGlobalDeclaration", [
    ("global_span", SPAN, "the word `global`"),
    ("body", inline("TSModuleBlock")),
    ("declare", BOOL),
], cell="scope_id", kind=168)
S.node("TSModuleBlock", [
    ("directives", vec("Directive")),
    ("body", vec("Statement")),
], kind=169)
S.node("TSImportEqualsDeclaration", [
    ("id", inline("BindingIdentifier")),
    ("module_reference", enum("TSModuleReference")),
    ("import_kind", plain("ImportOrExportKind"), "Type when `type` follows `import`"),
], kind=182)
S.node("TSExternalModuleReference", [("expression", inline("StringLiteral"))],
       doc="`require(\"m\")`.", kind=183)
S.node("TSAsExpression", [("expression", enum("Expression")), ("type_annotation", enum("TSType"))],
       kind=179)
S.node("TSSatisfiesExpression", [
    ("expression", enum("Expression")),
    ("type_annotation", enum("TSType")),
], kind=180)
S.node("TSTypeAssertion", [
    ("type_annotation", enum("TSType")),
    ("expression", enum("Expression")),
], doc="`<T>expr`: the type comes first, as written.", kind=181)
S.node("TSNonNullExpression", [("expression", enum("Expression"))], kind=184)
S.node("TSInstantiationExpression", [
    ("expression", enum("Expression")),
    ("type_arguments", box("TSTypeParameterInstantiation")),
], doc="An expression followed by type arguments and no call.", kind=188)

# ---------------------------------------------------------------------------
# Polymorphic enums

S.enum("Expression", [
    (0, "BooleanLiteral", "BooleanLiteral", "BooleanLiteral"),
    (1, "NullLiteral", "NullLiteral", "NullLiteral"),
    (2, "NumericLiteral", "NumericLiteral", "NumericLiteral"),
    (3, "BigIntLiteral", "BigIntLiteral", "BigIntLiteral"),
    (4, "RegExpLiteral", "RegExpLiteral", "RegExpLiteral"),
    (5, "StringLiteral", "StringLiteral", "StringLiteral"),
    (6, "TemplateLiteral", "TemplateLiteral", "TemplateLiteral"),
    (7, "IdentifierReference", "IdentifierReference", "Identifier"),
    (8, "Super", "Super", "Super"),
    (9, "ArrayExpression", "ArrayExpression", "ArrayExpression"),
    (10, "ArrowFunctionExpression", "ArrowFunctionExpression", "ArrowFunctionExpression"),
    (11, "AssignmentExpression", "AssignmentExpression", "AssignmentExpression"),
    (12, "AwaitExpression", "AwaitExpression", "AwaitExpression"),
    (13, "BinaryExpression", "BinaryExpression", "BinaryExpression"),
    (14, "CallExpression", "CallExpression", "CallExpression"),
    (15, "ChainExpression", "ChainExpression", "OptionalMemberExpression"),
    (16, "ClassExpression", "Class", "ClassExpression"),
    (17, "ConditionalExpression", "ConditionalExpression", "ConditionalExpression"),
    (18, "FunctionExpression", "Function", "FunctionExpression"),
    (19, "ImportExpression", "ImportExpression", "Import"),
    (20, "LogicalExpression", "LogicalExpression", "LogicalExpression"),
    (21, "NewExpression", "NewExpression", "NewExpression"),
    (22, "ObjectExpression", "ObjectExpression", "ObjectExpression"),
    (23, "ParenthesizedExpression", "ParenthesizedExpression", "ParenthesizedExpression"),
    (24, "SequenceExpression", "SequenceExpression", "SequenceExpression"),
    (25, "TaggedTemplateExpression", "TaggedTemplateExpression", "TaggedTemplateExpression"),
    (26, "ThisExpression", "ThisExpression", "ThisExpression"),
    (27, "UnaryExpression", "UnaryExpression", "UnaryExpression"),
    (28, "UpdateExpression", "UpdateExpression", "UpdateExpression"),
    (29, "YieldExpression", "YieldExpression", "YieldExpression"),
    (30, "PrivateInExpression", "PrivateInExpression", "BinaryExpression"),
    (31, "ImportMeta", "ImportMeta", "MetaProperty"),
    (32, "NewTarget", "NewTarget", "MetaProperty"),
    (33, "JSXElement", "JSXElement", "JSXElement"),
    (34, "JSXFragment", "JSXFragment", "JSXFragment"),
    (35, "TSAsExpression", "TSAsExpression", "TSAsExpression"),
    (36, "TSSatisfiesExpression", "TSSatisfiesExpression", "TSSatisfiesExpression"),
    (37, "TSTypeAssertion", "TSTypeAssertion", "TSTypeAssertion"),
    (38, "TSNonNullExpression", "TSNonNullExpression", "TSNonNullExpression"),
    (39, "TSInstantiationExpression", "TSInstantiationExpression", "TSInstantiationExpression"),
    (40, "V8IntrinsicExpression", "V8IntrinsicExpression", "V8IntrinsicExpression"),
], inherits=["MemberExpression"],
    doc="Tags 41 to 47 never occur, so that the member expressions keep 48 to 50 everywhere.")
S.enum("MemberExpression", [
    (48, "ComputedMemberExpression", "ComputedMemberExpression", "MemberExpression"),
    (49, "StaticMemberExpression", "StaticMemberExpression", "MemberExpression"),
    (50, "PrivateFieldExpression", "PrivateFieldExpression", "MemberExpression"),
])
S.enum("PropertyKey", [
    (64, "StaticIdentifier", "IdentifierName"),
    (65, "PrivateIdentifier", "PrivateIdentifier"),
], inherits=["Expression"], doc="An expression for computed, string and numeric keys.")
S.enum("ArrayExpressionElement", [
    (64, "SpreadElement", "SpreadElement"),
    (65, "Elision", "Elision"),
], inherits=["Expression"])
S.enum("Argument", [(64, "SpreadElement", "SpreadElement")], inherits=["Expression"])
S.enum("ArrowFunctionBody", [(64, "FunctionBody", "FunctionBody")], inherits=["Expression"],
       doc="An expression for a concise body, 64 for a block body.")
S.enum("ForStatementInit", [(64, "VariableDeclaration", "VariableDeclaration")],
       inherits=["Expression"])
S.enum("ExportDefaultDeclarationKind", [
    (64, "FunctionDeclaration", "Function"),
    (65, "ClassDeclaration", "Class"),
    (66, "TSInterfaceDeclaration", "TSInterfaceDeclaration"),
], inherits=["Expression"])
S.enum("JSXExpression", [(64, "EmptyExpression", "JSXEmptyExpression")],
       inherits=["Expression"])
S.enum("SimpleAssignmentTarget", [
    (0, "AssignmentTargetIdentifier", "IdentifierReference"),
    (1, "TSAsExpression", "TSAsExpression"),
    (2, "TSSatisfiesExpression", "TSSatisfiesExpression"),
    (3, "TSNonNullExpression", "TSNonNullExpression"),
    (4, "TSTypeAssertion", "TSTypeAssertion"),
], inherits=["MemberExpression"])
S.enum("AssignmentTargetPattern", [
    (8, "ArrayAssignmentTarget", "ArrayAssignmentTarget"),
    (9, "ObjectAssignmentTarget", "ObjectAssignmentTarget"),
])
S.enum("AssignmentTarget", [], inherits=["SimpleAssignmentTarget", "AssignmentTargetPattern"],
       doc="Simple below tag 5 and above 47; a pattern at 8 and 9.")
S.enum("ForStatementLeft", [(16, "VariableDeclaration", "VariableDeclaration")],
       inherits=["AssignmentTarget"])
S.enum("AssignmentTargetMaybeDefault", [
    (16, "AssignmentTargetWithDefault", "AssignmentTargetWithDefault"),
], inherits=["AssignmentTarget"])
S.enum("ChainElement", [
    (0, "CallExpression", "CallExpression"),
    (1, "TSNonNullExpression", "TSNonNullExpression"),
], inherits=["MemberExpression"])
S.enum("Statement", [
    (0, "BlockStatement", "BlockStatement"),
    (1, "BreakStatement", "BreakStatement"),
    (2, "ContinueStatement", "ContinueStatement"),
    (3, "DebuggerStatement", "DebuggerStatement"),
    (4, "DoWhileStatement", "DoWhileStatement"),
    (5, "EmptyStatement", "EmptyStatement"),
    (6, "ExpressionStatement", "ExpressionStatement"),
    (7, "ForInStatement", "ForInStatement"),
    (8, "ForOfStatement", "ForOfStatement"),
    (9, "ForStatement", "ForStatement"),
    (10, "IfStatement", "IfStatement"),
    (11, "LabeledStatement", "LabeledStatement"),
    (12, "ReturnStatement", "ReturnStatement"),
    (13, "SwitchStatement", "SwitchStatement"),
    (14, "ThrowStatement", "ThrowStatement"),
    (15, "TryStatement", "TryStatement"),
    (16, "WhileStatement", "WhileStatement"),
    (17, "WithStatement", "WithStatement"),
], inherits=["Declaration", "ModuleDeclaration"],
    doc="Tags 18 to 31 and 42 to 63 never occur.")
S.enum("Declaration", [
    (32, "VariableDeclaration", "VariableDeclaration"),
    (33, "FunctionDeclaration", "Function"),
    (34, "ClassDeclaration", "Class"),
    (35, "TSTypeAliasDeclaration", "TSTypeAliasDeclaration"),
    (36, "TSInterfaceDeclaration", "TSInterfaceDeclaration"),
    (37, "TSEnumDeclaration", "TSEnumDeclaration"),
    (38, "TSModuleDeclaration", "TSModuleDeclaration"),
    (39, "TSNamespaceDeclaration", "TSNamespaceDeclaration"),
    (40, "TSGlobalDeclaration", "TSGlobalDeclaration"),
    (41, "TSImportEqualsDeclaration", "TSImportEqualsDeclaration"),
])
S.enum("ModuleDeclaration", [
    (64, "ImportDeclaration", "ImportDeclaration"),
    (65, "ExportAllDeclaration", "ExportAllDeclaration"),
    (66, "ExportDefaultDeclaration", "ExportDefaultDeclaration"),
    (67, "ExportNamedDeclaration", "ExportNamedDeclaration"),
    (68, "ExportSpecifiersDeclaration", "ExportSpecifiersDeclaration"),
    (69, "ExportFromDeclaration", "ExportFromDeclaration"),
    (70, "TSExportAssignment", "TSExportAssignment"),
    (71, "TSNamespaceExportDeclaration", "TSNamespaceExportDeclaration"),
])
S.enum("ObjectPropertyKind", [
    (0, "ObjectProperty", "ObjectProperty"),
    (1, "SpreadProperty", "SpreadElement"),
])
S.enum("BindingPatternKind", [
    (0, "BindingIdentifier", "BindingIdentifier"),
    (1, "ObjectPattern", "ObjectPattern"),
    (2, "ArrayPattern", "ArrayPattern"),
    (3, "AssignmentPattern", "AssignmentPattern"),
])
S.enum("ClassElement", [
    (0, "StaticBlock", "StaticBlock"),
    (1, "MethodDefinition", "MethodDefinition"),
    (2, "PropertyDefinition", "PropertyDefinition"),
    (3, "AccessorProperty", "AccessorProperty"),
    (4, "TSIndexSignature", "TSIndexSignature"),
])
S.enum("AssignmentTargetProperty", [
    (0, "AssignmentTargetPropertyIdentifier", "AssignmentTargetPropertyIdentifier"),
    (1, "AssignmentTargetPropertyProperty", "AssignmentTargetPropertyProperty"),
])
S.enum("ImportDeclarationSpecifier", [
    (0, "ImportSpecifier", "ImportSpecifier"),
    (1, "ImportDefaultSpecifier", "ImportDefaultSpecifier"),
    (2, "ImportNamespaceSpecifier", "ImportNamespaceSpecifier"),
])
S.enum("ModuleExportName", [
    (0, "IdentifierName", "IdentifierName"),
    (1, "IdentifierReference", "IdentifierReference"),
    (2, "StringLiteral", "StringLiteral"),
], inline=True)
S.enum("ImportAttributeKey", [
    (0, "IdentifierName", "IdentifierName"),
    (1, "StringLiteral", "StringLiteral"),
], inline=True)

S.enum("JSXElementName", [
    (0, "Identifier", "JSXIdentifier"),
    (1, "IdentifierReference", "IdentifierReference"),
    (2, "NamespacedName", "JSXNamespacedName"),
    (3, "MemberExpression", "JSXMemberExpression"),
    (4, "ThisExpression", "ThisExpression"),
])
S.enum("JSXMemberExpressionObject", [
    (0, "IdentifierReference", "IdentifierReference"),
    (1, "MemberExpression", "JSXMemberExpression"),
    (2, "ThisExpression", "ThisExpression"),
])
S.enum("JSXAttributeItem", [
    (0, "Attribute", "JSXAttribute"),
    (1, "SpreadAttribute", "JSXSpreadAttribute"),
])
S.enum("JSXAttributeName", [
    (0, "Identifier", "JSXIdentifier"),
    (1, "NamespacedName", "JSXNamespacedName"),
])
S.enum("JSXAttributeValue", [
    (0, "StringLiteral", "StringLiteral"),
    (1, "ExpressionContainer", "JSXExpressionContainer"),
    (2, "Element", "JSXElement"),
    (3, "Fragment", "JSXFragment"),
])
S.enum("JSXChild", [
    (0, "Text", "JSXText"),
    (1, "Element", "JSXElement"),
    (2, "Fragment", "JSXFragment"),
    (3, "ExpressionContainer", "JSXExpressionContainer"),
    (4, "Spread", "JSXSpreadChild"),
])

_TS_TYPES = [
    "TSAnyKeyword", "TSBigIntKeyword", "TSBooleanKeyword", "TSIntrinsicKeyword",
    "TSNeverKeyword", "TSNullKeyword", "TSNumberKeyword", "TSObjectKeyword", "TSStringKeyword",
    "TSSymbolKeyword", "TSThisType", "TSUndefinedKeyword", "TSUnknownKeyword", "TSVoidKeyword",
    "TSArrayType", "TSConditionalType", "TSConstructorType", "TSFunctionType", "TSImportType",
    "TSIndexedAccessType", "TSInferType", "TSIntersectionType", "TSLiteralType", "TSMappedType",
    "TSNamedTupleMember", None, "TSTemplateLiteralType", "TSTupleType", "TSTypeLiteral",
    "TSTypeOperator", "TSTypePredicate", "TSTypeQuery", "TSTypeReference", "TSUnionType",
    "TSParenthesizedType", "JSDocNullableType", "JSDocNonNullableType", "JSDocUnknownType",
]
S.enum("TSType", [(tag, name, name) for tag, name in enumerate(_TS_TYPES) if name],
       doc="Tag 25 never occurs.")
S.enum("TSTupleElement", [
    (64, "OptionalType", "TSOptionalType"),
    (65, "RestType", "TSRestType"),
], inherits=["TSType"])
S.enum("TSTypeName", [
    (0, "IdentifierReference", "IdentifierReference"),
    (1, "QualifiedName", "TSQualifiedName"),
    (2, "ThisExpression", "ThisExpression"),
])
S.enum("TSTypeQueryExprName", [(3, "TSImportType", "TSImportType")], inherits=["TSTypeName"])
S.enum("TSImportTypeQualifier", [
    (0, "Identifier", "IdentifierName"),
    (1, "QualifiedName", "TSImportTypeQualifiedName"),
])
S.enum("TSLiteral", [
    (0, "BooleanLiteral", "BooleanLiteral"),
    (1, "NumericLiteral", "NumericLiteral"),
    (2, "BigIntLiteral", "BigIntLiteral"),
    (3, "StringLiteral", "StringLiteral"),
    (4, "TemplateLiteral", "TemplateLiteral"),
    (5, "UnaryExpression", "UnaryExpression"),
])
S.enum("TSTypePredicateName", [
    (0, "Identifier", "IdentifierName"),
    (1, "This", "TSThisType"),
])
S.enum("TSSignature", [
    (0, "IndexSignature", "TSIndexSignature"),
    (1, "PropertySignature", "TSPropertySignature"),
    (2, "CallSignatureDeclaration", "TSCallSignatureDeclaration"),
    (3, "ConstructSignatureDeclaration", "TSConstructSignatureDeclaration"),
    (4, "MethodSignature", "TSMethodSignature"),
])
S.enum("TSEnumMemberName", [
    (0, "Identifier", "IdentifierName"),
    (1, "String", "StringLiteral"),
    (2, "ComputedString", "StringLiteral"),
    (3, "TemplateString", "TemplateLiteral"),
])
S.enum("TSModuleDeclarationBody", [
    (0, "TSNamespaceDeclaration", "TSNamespaceDeclaration"),
    (1, "TSModuleBlock", "TSModuleBlock"),
])
S.enum("TSModuleReference", [
    (0, "ExternalModuleReference", "TSExternalModuleReference"),
    (1, "IdentifierReference", "IdentifierReference"),
    (2, "QualifiedName", "TSQualifiedName"),
])

# The TypeScript wrappers are Expression 35 to 38 but SimpleAssignmentTarget
# 1 to 4, and the identifier is 7 and 0.
S.renumbering("SimpleAssignmentTarget", "Expression")
S.renumbering("ChainElement", "Expression")

# The placeholders other stages rely on; the generator checks that the
# cheapest-variant rule picks these.
S.expect_dummy(
    Expression="NullLiteral", Statement="DebuggerStatement", Declaration="VariableDeclaration",
    TSType="TSAnyKeyword", TSTypeName="ThisExpression", TSEnumMemberName="Identifier",
    JSXAttributeValue="StringLiteral", ModuleExportName="IdentifierName",
    BindingPatternKind="BindingIdentifier", AssignmentTarget="AssignmentTargetIdentifier",
    SimpleAssignmentTarget="AssignmentTargetIdentifier",
    ForStatementLeft="AssignmentTargetIdentifier", ClassElement="StaticBlock",
    AssignmentTargetProperty="AssignmentTargetPropertyIdentifier",
    JSXElementName="ThisExpression", JSXMemberExpressionObject="ThisExpression",
)

# ---------------------------------------------------------------------------
# Constructors

S.builder("alloc_identifier_reference", "IdentifierReference", ["span", "name"])
S.builder("alloc_identifier_reference_from_str", "IdentifierReference",
          ["span", ("text", "name")])
S.builder("alloc_string_literal", "StringLiteral", ["span", "value"])
S.builder("alloc_regexp_literal", "RegExpLiteral", ["span", "regex"])
S.builder("alloc_array_expression", "ArrayExpression", ["span", "elements"])
S.builder("alloc_object_expression_single", "ObjectExpression", [("single", "properties", "property")])
S.builder("alloc_await_expression", "AwaitExpression", ["span", "argument"])
S.builder("alloc_unary_expression", "UnaryExpression", ["span", "operator", "argument"])
S.builder("alloc_update_expression", "UpdateExpression",
          ["span", "operator", "prefix", "argument"])
S.builder("alloc_binary_expression", "BinaryExpression", ["span", "left", "operator", "right"])
S.builder("alloc_assignment_expression", "AssignmentExpression",
          ["span", "operator", "left", "right"])
S.builder("alloc_computed_member_expression", "ComputedMemberExpression",
          ["span", "object", "expression", "optional"])
S.builder("alloc_private_field_expression", "PrivateFieldExpression",
          ["span", "object", "field", "optional"])
S.builder("alloc_new_expression", "NewExpression",
          ["span", "callee", "type_arguments", "arguments"])
S.builder("alloc_tagged_template_expression", "TaggedTemplateExpression",
          ["span", "tag", "quasi"])
S.builder("alloc_ts_as_expression", "TSAsExpression", ["span", "expression", "type_annotation"])
S.builder("alloc_ts_satisfies_expression", "TSSatisfiesExpression",
          ["span", "expression", "type_annotation"])
S.builder("alloc_import_meta", "ImportMeta", ["span"])
S.builder("alloc_object_property", "ObjectProperty",
          ["span", "kind", "key", "value", "method", "shorthand", "computed"])
S.builder("alloc_jsx_text", "JSXText", ["span", "value"])
S.builder("alloc_return_statement", "ReturnStatement", ["span", "argument"])
S.builder("alloc_empty_statement", "EmptyStatement", [])

SCHEMA = S.resolve()
