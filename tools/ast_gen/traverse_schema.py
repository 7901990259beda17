"""What the transformer's walk and the child-scope collector add to the
syntax-tree schema (schema.py): the ancestor types, the scopes and where they
start and end, the statement lists, and the named call points of the hooks
and steps. traverse_gen.py reads it together with the schema; no per-node
walk code is written by hand.

ANCESTRY
    (node, [field, ...]) in ancestor-type order: ancestor type 1 is the first
    field of the first entry, and so on. Every child field of the schema is
    either listed here once or in NOT_WALKED. An ancestor type is named by
    its node and field (`CallExpression`, `callee` -> CallExpressionCallee).
NOT_WALKED
    Child fields the walk never enters.
SCOPES
    node -> Scope(ids, first, last): the node carries a scope id; `ids` says
    which of the current, hoist and block scope ids the node's scope becomes
    ("all": the three, "block": current and block, "current": current
    only); the scope covers the fields from `first` to `last` (None: from the
    first, to the last field).
STATEMENT_LISTS
    (node, field) lists walked with the statement-list protocol.
FOLDED
    Nodes whose walk is folded into their parent's routine (always
    inlined); their fields still get their own ancestor entries.
Steps
    The call points of one node, enum or list kind ("statements"):
    Steps(enter, before, after, exit) with the names of the hooks and inline
    steps called there, in order. Each is a method of the hook implementor
    taking (node or slot, ctx). `before`/`after` map a field to the steps run
    right before it is walked (after the retag) and right after it. The
    names at each point are the transformer's (tools/transform_table.py).
"""

from dataclasses import dataclass, field as dc_field

ANCESTRY = [
    ("Program", ["hashbang", "directives", "body"]),
    ("ArrayExpression", ["elements"]),
    ("ObjectExpression", ["properties"]),
    ("ObjectProperty", ["key", "value"]),
    ("TemplateLiteral", ["quasis", "expressions"]),
    ("TaggedTemplateExpression", ["tag", "type_arguments", "quasi"]),
    ("ComputedMemberExpression", ["object", "expression"]),
    ("StaticMemberExpression", ["object", "property"]),
    ("PrivateFieldExpression", ["object", "field"]),
    ("CallExpression", ["callee", "type_arguments", "arguments"]),
    ("NewExpression", ["callee", "type_arguments", "arguments"]),
    ("SpreadElement", ["argument"]),
    ("UpdateExpression", ["argument"]),
    ("UnaryExpression", ["argument"]),
    ("BinaryExpression", ["left", "right"]),
    ("PrivateInExpression", ["left", "right"]),
    ("LogicalExpression", ["left", "right"]),
    ("ConditionalExpression", ["test", "consequent", "alternate"]),
    ("AssignmentExpression", ["left", "right"]),
    ("ArrayAssignmentTarget", ["elements", "rest"]),
    ("ObjectAssignmentTarget", ["properties", "rest"]),
    ("AssignmentTargetRest", ["target"]),
    ("AssignmentTargetWithDefault", ["binding", "init"]),
    ("AssignmentTargetPropertyIdentifier", ["binding", "init"]),
    ("AssignmentTargetPropertyProperty", ["name", "binding"]),
    ("SequenceExpression", ["expressions"]),
    ("AwaitExpression", ["argument"]),
    ("ChainExpression", ["expression"]),
    ("ParenthesizedExpression", ["expression"]),
    ("Directive", ["expression"]),
    ("BlockStatement", ["body"]),
    ("VariableDeclaration", ["declarations"]),
    ("VariableDeclarator", ["id", "type_annotation", "init"]),
    ("ExpressionStatement", ["expression"]),
    ("IfStatement", ["test", "consequent", "alternate"]),
    ("DoWhileStatement", ["body", "test"]),
    ("WhileStatement", ["test", "body"]),
    ("ForStatement", ["init", "test", "update", "body"]),
    ("ForInStatement", ["left", "right", "body"]),
    ("ForOfStatement", ["left", "right", "body"]),
    ("ContinueStatement", ["label"]),
    ("BreakStatement", ["label"]),
    ("ReturnStatement", ["argument"]),
    ("WithStatement", ["object", "body"]),
    ("SwitchStatement", ["discriminant", "cases"]),
    ("SwitchCase", ["test", "consequent"]),
    ("LabeledStatement", ["label", "body"]),
    ("ThrowStatement", ["argument"]),
    ("TryStatement", ["block", "handler", "finalizer"]),
    ("CatchClause", ["param", "body"]),
    ("CatchParameter", ["pattern", "type_annotation"]),
    ("AssignmentPattern", ["left", "right"]),
    ("ObjectPattern", ["properties", "rest"]),
    ("BindingProperty", ["key", "value"]),
    ("ArrayPattern", ["elements", "rest"]),
    ("BindingRestElement", ["argument"]),
    ("Function", ["id", "type_parameters", "this_param", "params", "return_type", "body"]),
    ("FormalParameters", ["items", "rest"]),
    ("FormalParameter", ["decorators", "pattern", "type_annotation", "initializer"]),
    ("FormalParameterRest", ["decorators", "rest", "type_annotation"]),
    ("FunctionBody", ["directives", "statements"]),
    ("ArrowFunctionExpression", ["type_parameters", "params", "return_type", "body"]),
    ("YieldExpression", ["argument"]),
    ("Class", ["decorators", "id", "type_parameters", "super_class", "implements", "body"]),
    ("SuperClass", ["expression", "type_arguments"]),
    ("ClassBody", ["body"]),
    ("MethodDefinition", ["decorators", "key", "value"]),
    ("PropertyDefinition", ["decorators", "key", "type_annotation", "value"]),
    ("StaticBlock", ["body"]),
    ("AccessorProperty", ["decorators", "key", "type_annotation", "value"]),
    ("ImportExpression", ["source", "options"]),
    ("ImportDeclaration", ["specifiers", "source", "with_clause"]),
    ("ImportSpecifier", ["imported", "local"]),
    ("ImportDefaultSpecifier", ["local"]),
    ("ImportNamespaceSpecifier", ["local"]),
    ("WithClause", ["with_entries"]),
    ("ImportAttribute", ["key", "value"]),
    ("ExportNamedDeclaration", ["declaration"]),
    ("ExportSpecifiersDeclaration", ["specifiers"]),
    ("ExportFromDeclaration", ["specifiers", "source", "with_clause"]),
    ("ExportDefaultDeclaration", ["declaration"]),
    ("ExportAllDeclaration", ["exported", "source", "with_clause"]),
    ("ExportSpecifier", ["local", "exported"]),
    ("V8IntrinsicExpression", ["name", "arguments"]),
    ("JSXElement", ["opening_element", "children", "closing_element"]),
    ("JSXOpeningElement", ["name", "type_arguments", "attributes"]),
    ("JSXClosingElement", ["name"]),
    ("JSXFragment", ["opening_fragment", "children", "closing_fragment"]),
    ("JSXNamespacedName", ["namespace", "name"]),
    ("JSXMemberExpression", ["object", "property"]),
    ("JSXExpressionContainer", ["expression"]),
    ("JSXAttribute", ["name", "value"]),
    ("JSXSpreadAttribute", ["argument"]),
    ("JSXSpreadChild", ["expression"]),
    ("TSThisParameter", ["type_annotation"]),
    ("TSEnumDeclaration", ["id", "body"]),
    ("TSEnumBody", ["members"]),
    ("TSEnumMember", ["id", "initializer"]),
    ("TSTypeAnnotation", ["type_annotation"]),
    ("TSLiteralType", ["literal"]),
    ("TSConditionalType", ["check_type", "extends_type", "true_type", "false_type"]),
    ("TSUnionType", ["types"]),
    ("TSIntersectionType", ["types"]),
    ("TSParenthesizedType", ["type_annotation"]),
    ("TSTypeOperator", ["type_annotation"]),
    ("TSArrayType", ["element_type"]),
    ("TSIndexedAccessType", ["object_type", "index_type"]),
    ("TSTupleType", ["element_types"]),
    ("TSNamedTupleMember", ["label", "element_type"]),
    ("TSOptionalType", ["type_annotation"]),
    ("TSRestType", ["type_annotation"]),
    ("TSTypeReference", ["type_name", "type_arguments"]),
    ("TSQualifiedName", ["left", "right"]),
    ("TSTypeParameterInstantiation", ["params"]),
    ("TSTypeParameter", ["name", "constraint", "default"]),
    ("TSTypeParameterDeclaration", ["params"]),
    ("TSTypeAliasDeclaration", ["id", "type_parameters", "type_annotation"]),
    ("TSClassImplements", ["expression", "type_arguments"]),
    ("TSInterfaceDeclaration", ["id", "type_parameters", "extends", "body"]),
    ("TSInterfaceBody", ["body"]),
    ("TSPropertySignature", ["key", "type_annotation"]),
    ("TSIndexSignature", ["parameter", "type_annotation"]),
    ("TSCallSignatureDeclaration", ["type_parameters", "this_param", "params", "return_type"]),
    ("TSMethodSignature", ["key", "type_parameters", "this_param", "params", "return_type"]),
    ("TSConstructSignatureDeclaration", ["type_parameters", "params", "return_type"]),
    ("TSIndexSignatureName", ["type_annotation"]),
    ("TSInterfaceHeritage", ["expression", "type_arguments"]),
    ("TSTypePredicate", ["parameter_name", "type_annotation"]),
    ("TSModuleDeclaration", ["id", "body"]),
    ("TSNamespaceDeclaration", ["id", "body"]),
    ("TSGlobalDeclaration", ["body"]),
    ("TSModuleBlock", ["directives", "body"]),
    ("TSTypeLiteral", ["members"]),
    ("TSInferType", ["type_parameter"]),
    ("TSTypeQuery", ["expr_name", "type_arguments"]),
    ("TSImportType", ["argument", "options", "qualifier", "type_arguments"]),
    ("TSImportTypeQualifiedName", ["left", "right"]),
    ("TSFunctionType", ["type_parameters", "this_param", "params", "return_type"]),
    ("TSConstructorType", ["type_parameters", "params", "return_type"]),
    ("TSMappedType", ["key", "constraint", "name_type", "type_annotation"]),
    ("TSTemplateLiteralType", ["quasis", "types"]),
    ("TSAsExpression", ["expression", "type_annotation"]),
    ("TSSatisfiesExpression", ["expression", "type_annotation"]),
    ("TSTypeAssertion", ["type_annotation", "expression"]),
    ("TSImportEqualsDeclaration", ["id", "module_reference"]),
    ("TSExternalModuleReference", ["expression"]),
    ("TSNonNullExpression", ["expression"]),
    ("Decorator", ["expression"]),
    ("TSExportAssignment", ["expression"]),
    ("TSNamespaceExportDeclaration", ["id"]),
    ("TSInstantiationExpression", ["expression", "type_arguments"]),
    ("JSDocNullableType", ["type_annotation"]),
    ("JSDocNonNullableType", ["type_annotation"]),
]

ANCESTOR_TYPE_COUNT = 303

NOT_WALKED = {
    ("Program", "comments"),  # comments are read by the hooks, not walked
    ("RegExpLiteral", "regex"),  # the parsed pattern is the regular-expression transform's
    ("RegExp", "pattern"),
}


@dataclass(frozen=True)
class Scope:
    ids: str  # all | block | current
    first: str | None = None
    last: str | None = None


SCOPES = {
    "Program": Scope("all"),
    "Function": Scope("all"),
    "ArrowFunctionExpression": Scope("all"),
    "Class": Scope("current", first="type_parameters"),
    "StaticBlock": Scope("all"),
    "BlockStatement": Scope("block"),
    "CatchClause": Scope("current"),
    "ForStatement": Scope("current"),
    "ForInStatement": Scope("current"),
    "ForOfStatement": Scope("current"),
    "SwitchStatement": Scope("current", first="cases"),
    "WithStatement": Scope("current", first="body"),
    "TSModuleDeclaration": Scope("all", first="body"),
    "TSNamespaceDeclaration": Scope("all", first="body"),
    "TSGlobalDeclaration": Scope("all"),
    "TSTypeAliasDeclaration": Scope("current", first="type_parameters"),
    "TSInterfaceDeclaration": Scope("current", first="type_parameters"),
    "TSEnumBody": Scope("current"),
    "TSConditionalType": Scope("current", first="extends_type", last="true_type"),
    "TSFunctionType": Scope("current"),
    "TSConstructorType": Scope("current"),
    "TSMappedType": Scope("current"),
    "TSCallSignatureDeclaration": Scope("current"),
    "TSConstructSignatureDeclaration": Scope("current"),
    "TSMethodSignature": Scope("current"),
}

STATEMENT_LISTS = {
    ("Program", "body"),
    ("BlockStatement", "body"),
    ("FunctionBody", "statements"),
    ("StaticBlock", "body"),
    ("SwitchCase", "consequent"),
    ("TSModuleBlock", "body"),
}

FOLDED = {
    "Decorator", "SpreadElement", "TSTypeParameter", "ImportSpecifier", "ImportDefaultSpecifier",
    "ImportNamespaceSpecifier", "SwitchCase", "SuperClass", "CatchParameter", "TSEnumBody",
    "TSEnumMember", "FormalParameter", "FormalParameterRest",
}


@dataclass
class Steps:
    enter: list = dc_field(default_factory=list)
    before: dict = dc_field(default_factory=dict)
    after: dict = dc_field(default_factory=dict)
    exit: list = dc_field(default_factory=list)
