"""The token kinds of the lexer: one row per kind (name, display text), in
kind order. This list is the single source of the TokenKind enumeration, its
name and text tables and the keyword lookup table; generate.py writes them
into lib/nuv_parser/lexer/.

The kind numbers carry meaning (the grammar tests ranges of them), so rows
are never reordered:
  5-38 reserved words, 39-88 contextual words, 89-91 literal words,
  92-148 punctuators, 149-159 numbers, 160-168 other literals and names.
"""

import perfect_hash

TOKEN_KINDS = [
    ("Eof", "EOF"),
    ("Undetermined", "Unknown"),
    ("Skip", "Skipped"),
    ("HashbangComment", "#!"),
    ("Ident", "Identifier"),
    # Reserved words.
    ("Await", "await"),
    ("Break", "break"),
    ("Case", "case"),
    ("Catch", "catch"),
    ("Class", "class"),
    ("Const", "const"),
    ("Continue", "continue"),
    ("Debugger", "debugger"),
    ("Default", "default"),
    ("Delete", "delete"),
    ("Do", "do"),
    ("Else", "else"),
    ("Enum", "enum"),
    ("Export", "export"),
    ("Extends", "extends"),
    ("Finally", "finally"),
    ("For", "for"),
    ("Function", "function"),
    ("If", "if"),
    ("Import", "import"),
    ("In", "in"),
    ("Instanceof", "instanceof"),
    ("New", "new"),
    ("Return", "return"),
    ("Super", "super"),
    ("Switch", "switch"),
    ("This", "this"),
    ("Throw", "throw"),
    ("Try", "try"),
    ("Typeof", "typeof"),
    ("Var", "var"),
    ("Void", "void"),
    ("While", "while"),
    ("With", "with"),
    # Contextual words.
    ("Async", "async"),
    ("From", "from"),
    ("Get", "get"),
    ("Meta", "meta"),
    ("Of", "of"),
    ("Set", "set"),
    ("Target", "target"),
    ("Accessor", "accessor"),
    ("Source", "source"),
    ("Defer", "defer"),
    ("Abstract", "abstract"),
    ("As", "as"),
    ("Asserts", "asserts"),
    ("Assert", "assert"),
    ("Any", "any"),
    ("Boolean", "boolean"),
    ("Constructor", "constructor"),
    ("Declare", "declare"),
    ("Infer", "infer"),
    ("Intrinsic", "intrinsic"),
    ("Is", "is"),
    ("KeyOf", "keyof"),
    ("Module", "module"),
    ("Namespace", "namespace"),
    ("Never", "never"),
    ("Out", "out"),
    ("Readonly", "readonly"),
    ("Require", "require"),
    ("Number", "number"),
    ("Object", "object"),
    ("Satisfies", "satisfies"),
    ("String", "string"),
    ("Symbol", "symbol"),
    ("Type", "type"),
    ("Undefined", "undefined"),
    ("Unique", "unique"),
    ("Using", "using"),
    ("Unknown", "unknown"),
    ("Global", "global"),
    ("BigInt", "bigint"),
    ("Override", "override"),
    ("Implements", "implements"),
    ("Interface", "interface"),
    ("Let", "let"),
    ("Package", "package"),
    ("Private", "private"),
    ("Protected", "protected"),
    ("Public", "public"),
    ("Static", "static"),
    ("Yield", "yield"),
    # Literal words.
    ("True", "true"),
    ("False", "false"),
    ("Null", "null"),
    # Punctuators.
    ("Amp", "&"),
    ("Amp2", "&&"),
    ("Amp2Eq", "&&="),
    ("AmpEq", "&="),
    ("Bang", "!"),
    ("Caret", "^"),
    ("CaretEq", "^="),
    ("Colon", ":"),
    ("Comma", ","),
    ("Dot", "."),
    ("Dot3", "..."),
    ("Eq", "="),
    ("Eq2", "=="),
    ("Eq3", "==="),
    ("GtEq", ">="),
    ("LAngle", "<"),
    ("LBrack", "["),
    ("LCurly", "{"),
    ("LParen", "("),
    ("LtEq", "<="),
    ("Minus", "-"),
    ("Minus2", "--"),
    ("MinusEq", "-="),
    ("Neq", "!="),
    ("Neq2", "!=="),
    ("Percent", "%"),
    ("PercentEq", "%="),
    ("Pipe", "|"),
    ("Pipe2", "||"),
    ("Pipe2Eq", "||="),
    ("PipeEq", "|="),
    ("Plus", "+"),
    ("Plus2", "++"),
    ("PlusEq", "+="),
    ("Question", "?"),
    ("Question2", "??"),
    ("Question2Eq", "??="),
    ("QuestionDot", "?."),
    ("RAngle", ">"),
    ("RBrack", "]"),
    ("RCurly", "}"),
    ("RParen", ")"),
    ("Semicolon", ";"),
    ("ShiftLeft", "<<"),
    ("ShiftLeftEq", "<<="),
    ("ShiftRight", ">>"),
    ("ShiftRight3", ">>>"),
    ("ShiftRight3Eq", ">>>="),
    ("ShiftRightEq", ">>="),
    ("Slash", "/"),
    ("SlashEq", "/="),
    ("Star", "*"),
    ("Star2", "**"),
    ("Star2Eq", "**="),
    ("StarEq", "*="),
    ("Tilde", "~"),
    ("Arrow", "=>"),
    # Numbers.
    ("Decimal", "decimal"),
    ("Float", "float"),
    ("Binary", "binary"),
    ("Octal", "octal"),
    ("Hex", "hex"),
    ("PositiveExponential", "float"),
    ("NegativeExponential", "float"),
    ("DecimalBigInt", "decimal bigint"),
    ("BinaryBigInt", "binary bigint"),
    ("OctalBigInt", "octal bigint"),
    ("HexBigInt", "hex bigint"),
    # Other literals and names.
    ("Str", "string"),
    ("RegExp", "/regexp/"),
    ("NoSubstitutionTemplate", "${}"),
    ("TemplateHead", "${"),
    ("TemplateMiddle", "${expr}"),
    ("TemplateTail", "}"),
    ("PrivateIdentifier", "#identifier"),
    ("JSXText", "jsx"),
    ("At", "@"),
]

FIRST_KEYWORD = 5  # Await
LAST_KEYWORD = 91  # Null

# Read right after the `>` of `f<T>` in TypeScript, these decide whether `<T>`
# was type arguments. After a binary operator it was (`f<T> in x`).
BINARY_OPERATORS_AFTER_TYPE_ARGUMENTS = [
    "In", "Instanceof", "Amp", "Caret", "Eq2", "Eq3", "GtEq", "LtEq", "Neq", "Neq2",
    "Percent", "Pipe", "ShiftLeft", "ShiftRight", "ShiftRight3", "Slash", "Star", "Star2",
]
# A token that begins an expression keeps `a < b > c` a comparison; so does
# every number kind, tested as a range.
STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS = [
    "Class", "Function", "New", "Super", "This", "True", "False", "Null", "LBrack", "LCurly",
    "SlashEq", "Str", "RegExp", "Await", "Delete", "Typeof", "Void", "Private", "Yield", "Bang",
    "Minus2", "Plus2", "Tilde", "At",
]

HEADER = (
    "// Generated by tools/generate.py from tools/token_tables.py; do not edit.\n"
    "// Regenerate with `python3 tools/generate.py`.\n"
)


def _check_rows():
    names = [name for name, _ in TOKEN_KINDS]
    assert len(names) == len(set(names)) == 169
    index = {name: i for i, name in enumerate(names)}
    assert index["Await"] == FIRST_KEYWORD and index["Null"] == LAST_KEYWORD
    assert index["With"] == 38 and index["Async"] == 39 and index["Yield"] == 88
    assert index["Amp"] == 92 and index["Arrow"] == 148
    assert index["Decimal"] == 149 and index["HexBigInt"] == 159
    assert index["Str"] == 160 and index["At"] == 168
    for name, text in TOKEN_KINDS[FIRST_KEYWORD : LAST_KEYWORD + 1]:
        assert text == text.lower() and text.isalpha(), name


def _c_string(text):
    # "?\?=" keeps the compiler from reading a trigraph in "??=".
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("??", "?\\?")
    return '"' + escaped + '"'


def token_kinds():
    _check_rows()
    lines = [
        HEADER.rstrip("\n"),
        "// X-macro table of every TokenKind: NUV_TOKEN_KIND(Name, \"display text\"), in",
        "// kind order. Expanded by token_kind.h and token_kind.cpp.",
        "",
    ]
    for name, text in TOKEN_KINDS:
        lines.append(f"NUV_TOKEN_KIND({name}, {_c_string(text)})")
    return {"lib/nuv_parser/lexer/token_kind.def": "\n".join(lines) + "\n"}


def keyword_table():
    _check_rows()
    words = TOKEN_KINDS[FIRST_KEYWORD : LAST_KEYWORD + 1]
    names = [text.encode("ascii") for _, text in words]
    assert len(set(names)) == len(names) == 87
    table = perfect_hash.build(names)
    for i, name in enumerate(names):
        assert perfect_hash.lookup(table, name) == i, name
    d_type = "uint8_t" if table.slot_bits <= 8 else "uint16_t"
    rows = []
    for i in range(0, len(table.displacement), 16):
        rows.append("    " + ", ".join(str(d) for d in table.displacement[i : i + 16]) + ",")
    lines = [
        HEADER.rstrip("\n"),
        "// The 87 keyword kinds (Await .. Null) as a perfect-hash table keyed by their",
        "// texts; included by keyword_table.h.",
        "",
        f"inline constexpr size_t kKeywordMinLength = {min(map(len, names))};",
        f"inline constexpr size_t kKeywordMaxLength = {max(map(len, names))};",
        f"inline constexpr perfect_hash::Shape kKeywordShape = {{0x{table.seed:016X}ull, "
        f"{table.bucket_bits}, {table.slot_bits}}};",
        f"inline constexpr {d_type} kKeywordDisplacement[{len(table.displacement)}] = {{",
        *rows,
        "};",
        f"inline constexpr KeywordEntry kKeywordTable[{len(table.slots)}] = {{",
    ]
    for slot in table.slots:
        if slot is None:
            lines.append("    {},")
        else:
            name, text = words[slot]
            lines.append(f'    {{"{text}", {len(text)}, TokenKind::{name}}},')
    lines.append("};")
    return {"lib/nuv_parser/lexer/keyword_table.inc": "\n".join(lines) + "\n"}


def type_argument_end_tokens():
    """The two token sets above, for the parser's switches."""
    _check_rows()
    names = {name for name, _ in TOKEN_KINDS}
    for kind in BINARY_OPERATORS_AFTER_TYPE_ARGUMENTS + STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS:
        assert kind in names, kind
    lines = [
        HEADER.rstrip("\n"),
        "// X-macro lists of the tokens read after the `>` of `f<T>`:",
        "// NUV_BINARY_OPERATOR_AFTER_TYPE_ARGUMENTS(Kind) and",
        "// NUV_STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS(Kind). Expanded by signatures.cpp.",
        "",
    ]
    lines += [f"NUV_BINARY_OPERATOR_AFTER_TYPE_ARGUMENTS({kind})"
              for kind in BINARY_OPERATORS_AFTER_TYPE_ARGUMENTS]
    lines += [f"NUV_STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS({kind})"
              for kind in STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS]
    return {"lib/nuv_parser/ts/type_argument_end_tokens.def": "\n".join(lines) + "\n"}


def type_argument_end_words():
    """The contextual words (but `yield`) in neither set: the parser ends an
    expression at them after `f<T>`, so the printer must not put one there
    after a comparison. Derived here so the two agree by construction."""
    _check_rows()
    taken = set(BINARY_OPERATORS_AFTER_TYPE_ARGUMENTS + STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS)
    contextual = TOKEN_KINDS[39:89]
    words = sorted(text for name, text in contextual if name != "Yield" and name not in taken)
    lines = [
        HEADER.rstrip("\n"),
        "// The words that end an expression after the `>` of `f<T>`, sorted by byte;",
        "// included by keyword.cpp.",
        "",
        f"constexpr std::string_view kTypeArgumentEndWords[{len(words)}] = {{",
    ]
    lines += [f'    "{word}",' for word in words]
    lines.append("};")
    return {"lib/nuv_syntax/keyword/type_argument_end_words.inc": "\n".join(lines) + "\n"}


def lexer_tables():
    """Every output of this file: the kind table, the keyword table and the
    token and word sets read after type arguments."""
    return {
        **token_kinds(),
        **keyword_table(),
        **type_argument_end_tokens(),
        **type_argument_end_words(),
    }
