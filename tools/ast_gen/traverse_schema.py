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
STEPS
    node, enum or list kind -> Steps(enter, before, after, exit): the names of
    the hooks and inline steps called there, in order. Each is a method of
    the hook implementor taking (node or slot, ctx). `before`/`after` map a
    field to the steps run right before it is walked (after the retag) and
    right after it. Names of steps that belong to the ECMAScript lowerings
    are listed in LOWERING_STEPS: the walk calls them only when the
    implementor enables the lowerings.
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


STEPS = {
    # Statement lists: around every list; the TypeScript statement step runs
    # before the exit hook.
    "statements": Steps(enter=["enter_statements"],
                        exit=["typescript_exit_statements", "exit_statements"]),
    "Program": Steps(enter=["enter_program"], exit=["exit_program"]),
    "Statement": Steps(enter=["enter_statement"], exit=["exit_statement"]),
    "Expression": Steps(enter=[
        "arrow_converter_enter_expression",
        "typescript_enter_expression",
        "typescript_remove_expression_wrappers",
        "styled_components_enter_expression",
        "tagged_template_enter_expression",
        "class_properties_transform_expression",
        "logical_assignment_transform_expression",
        "es2020_enter_expression",
        "object_rest_spread_transform_expression",
        "exponentiation_transform_expression",
        "regexp_transform_literal",
    ], exit=["exit_expression"]),
    "Declaration": Steps(enter=["typescript_transform_import_equals"]),
    "AssignmentTarget": Steps(enter=["enter_assignment_target"]),
    "SimpleAssignmentTarget": Steps(enter=["typescript_enter_simple_assignment_target"]),
    "IfStatement": Steps(enter=["enter_if_statement"]),
    "ForStatement": Steps(enter=["enter_for_statement"]),
    "ForInStatement": Steps(enter=["enter_for_in_statement", "object_rest_for_in_left"]),
    "ForOfStatement": Steps(enter=["enter_for_of_statement"]),
    "WhileStatement": Steps(enter=["typescript_replace_loop_body"]),
    "DoWhileStatement": Steps(enter=["typescript_replace_loop_body"]),
    "TryStatement": Steps(enter=["resource_management_transform_try_statement"]),
    "ImportDeclaration": Steps(enter=["typescript_rewrite_import_extension"]),
    "ExportFromDeclaration": Steps(enter=["typescript_rewrite_import_extension"]),
    "ImportExpression": Steps(enter=["typescript_rewrite_import_extension"]),
    "ExportAllDeclaration": Steps(enter=["enter_export_all_declaration"]),
    "ExportSpecifier": Steps(enter=["enter_export_specifier"]),
    "ImportSpecifier": Steps(enter=["warn_arbitrary_module_namespace_name"]),
    "VariableDeclaration": Steps(enter=["object_rest_transform_variable_declarations"]),
    "VariableDeclarator": Steps(enter=["typescript_strip_variable_declarator",
                                       "styled_components_enter_variable_declarator"]),
    "Function": Steps(enter=["arrow_converter_enter_function", "object_rest_replace_params"],
                      exit=["exit_function"]),
    "FunctionBody": Steps(enter=["arrow_converter_push_arguments_capture",
                                 "resource_management_transform_function_body"],
                          exit=["arrow_converter_pop_arguments_capture"]),
    "FormalParameters": Steps(enter=["optional_chaining_parameters_on"],
                              exit=["optional_chaining_parameters_off"]),
    "FormalParameter": Steps(enter=["typescript_strip_formal_parameter"]),
    "FormalParameterRest": Steps(enter=["typescript_strip_rest_parameter"]),
    "Decorator": Steps(enter=["legacy_decorator_check_private_in"]),
    "ArrowFunctionExpression": Steps(
        enter=["enter_arrow_function_expression"],
        before={"body": ["var_declarations_push_level"]},
        after={"body": ["exit_arrow_function_body"]},
        exit=["arrow_converter_exit_arrow_function_expression"]),
    "Class": Steps(enter=["enter_class"], before={"body": ["class_body_on_entry"]},
                   exit=["exit_class"]),
    "StaticBlock": Steps(enter=["arrow_converter_enter_static_block",
                                "class_properties_enter_static_block"],
                         exit=["arrow_converter_exit_static_block",
                               "resource_management_transform_static_block",
                               "class_properties_exit_static_block"]),
    "MethodDefinition": Steps(enter=["typescript_enter_class_element",
                                     "legacy_decorator_metadata_transform_class_element"],
                              exit=["legacy_decorator_transform_method"]),
    "PropertyDefinition": Steps(enter=["enter_property_definition"],
                                exit=["exit_property_definition"]),
    "AccessorProperty": Steps(enter=["enter_accessor_property"],
                              exit=["legacy_decorator_transform_accessor"]),
    "CatchClause": Steps(enter=["enter_catch_clause", "object_rest_catch_parameter"]),
    "CatchParameter": Steps(enter=["typescript_strip_catch_parameter"]),
    "CallExpression": Steps(enter=["typescript_drop_type_arguments",
                                   "styled_components_add_with_config",
                                   "display_name_enter_call", "refresh_collect_hook_call"]),
    "NewExpression": Steps(enter=["typescript_drop_type_arguments"]),
    "TaggedTemplateExpression": Steps(enter=["typescript_drop_type_arguments"]),
    "JSXElement": Steps(enter=["typescript_note_jsx_element"]),
    "JSXFragment": Steps(enter=["typescript_note_jsx_fragment"]),
    "JSXOpeningElement": Steps(enter=["typescript_drop_type_arguments",
                                      "jsx_self_and_source_enter_element"]),
    "JSXElementName": Steps(enter=["arrow_converter_jsx_this"]),
    "JSXMemberExpressionObject": Steps(enter=["arrow_converter_jsx_this"]),
    "ChainExpression": Steps(enter=["typescript_strip_chain_element"]),
    "BindingIdentifier": Steps(enter=["arrow_converter_rename_arguments_binding"]),
    "IdentifierReference": Steps(enter=["arrow_converter_replace_arguments_reference"]),
    "BigIntLiteral": Steps(enter=["warn_big_int"]),
    "TSLiteralType": Steps(enter=["warn_big_int_type"]),
    "AwaitExpression": Steps(enter=["warn_top_level_await"]),
}

# Nodes whose run of lowering steps is asked first whether any of them may
# act on the node (the implementor's gate, by node kind): expressions are
# the most numerous nodes, and most kinds are no lowering's.
LOWERING_GATES = {"Expression": "lowering_wants_expression"}

# Steps of the ECMAScript lowerings, the legacy decorators and the
# regular-expression transform: the walk calls them only when the hook
# implementor turns the lowerings on.
LOWERING_STEPS = {
    "class_properties_transform_expression", "logical_assignment_transform_expression",
    "es2020_enter_expression", "object_rest_spread_transform_expression",
    "exponentiation_transform_expression", "regexp_transform_literal",
    "object_rest_for_in_left", "resource_management_transform_try_statement",
    "object_rest_transform_variable_declarations", "object_rest_replace_params",
    "resource_management_transform_function_body", "optional_chaining_parameters_on",
    "optional_chaining_parameters_off", "legacy_decorator_check_private_in",
    "class_body_on_entry", "class_properties_enter_static_block",
    "resource_management_transform_static_block", "class_properties_exit_static_block",
    "legacy_decorator_metadata_transform_class_element", "legacy_decorator_transform_method",
    "legacy_decorator_transform_accessor", "enter_catch_clause", "object_rest_catch_parameter",
}
