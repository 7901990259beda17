// The property names that `\p{...}` accepts, compared exactly (case matters,
// no loose matching). Sorted by byte value so that one binary search finds a
// name.
#include "nuv_regexp/parser/property_tables.h"

#include <algorithm>
#include <array>

namespace nuv::regexp {
namespace {

// Long names and short aliases are separate entries with nothing linking them, so a new category
// needs both forms, such as "Lu" and "Uppercase_Letter". The size is written out: one name too
// many does not compile, and one too few leaves an empty string at the end, which breaks the sort
// check below.
constexpr std::array<std::string_view, 80> kGeneralCategoryValues = {
    "C", "Cased_Letter", "Cc", "Cf", "Close_Punctuation", "Cn", "Co", "Combining_Mark",
    "Connector_Punctuation", "Control", "Cs", "Currency_Symbol", "Dash_Punctuation",
    "Decimal_Number", "Enclosing_Mark", "Final_Punctuation", "Format", "Initial_Punctuation", "L",
    "LC", "Letter", "Letter_Number", "Line_Separator", "Ll", "Lm", "Lo", "Lowercase_Letter", "Lt",
    "Lu", "M", "Mark", "Math_Symbol", "Mc", "Me", "Mn", "Modifier_Letter", "Modifier_Symbol", "N",
    "Nd", "Nl", "No", "Nonspacing_Mark", "Number", "Open_Punctuation", "Other", "Other_Letter",
    "Other_Number", "Other_Punctuation", "Other_Symbol", "P", "Paragraph_Separator", "Pc", "Pd",
    "Pe", "Pf", "Pi", "Po", "Private_Use", "Ps", "Punctuation", "S", "Sc", "Separator", "Sk", "Sm",
    "So", "Space_Separator", "Spacing_Mark", "Surrogate", "Symbol", "Titlecase_Letter",
    "Unassigned", "Uppercase_Letter", "Z", "Zl", "Zp", "Zs", "cntrl", "digit", "punct",
};
// Binary search gives wrong answers on unsorted data, so a misplaced name must stop the build.
// Bytes decide the order: capitals come before `_`, which comes before small letters. That is why
// "LC" precedes "Letter" and "cntrl" follows "Zs".
static_assert(std::is_sorted(kGeneralCategoryValues.begin(), kGeneralCategoryValues.end()));

// These values serve both Script and Script_Extensions. A full name and its four-letter code can
// lie far apart, as "Inherited" and "Zinh" do, and some scripts have a further code, such as
// "Qaac" beside "Copt" and "Coptic".
constexpr std::array<std::string_view, 346> kScriptValues = {
    "Adlam", "Adlm", "Aghb", "Ahom", "Anatolian_Hieroglyphs", "Arab", "Arabic", "Armenian", "Armi",
    "Armn", "Avestan", "Avst", "Bali", "Balinese", "Bamu", "Bamum", "Bass", "Bassa_Vah", "Batak",
    "Batk", "Beng", "Bengali", "Berf", "Beria_Erfe", "Bhaiksuki", "Bhks", "Bopo", "Bopomofo",
    "Brah", "Brahmi", "Brai", "Braille", "Bugi", "Buginese", "Buhd", "Buhid", "Cakm",
    "Canadian_Aboriginal", "Cans", "Cari", "Carian", "Caucasian_Albanian", "Chakma", "Cham", "Cher",
    "Cherokee", "Chorasmian", "Chrs", "Common", "Copt", "Coptic", "Cpmn", "Cprt", "Cuneiform",
    "Cypriot", "Cypro_Minoan", "Cyrillic", "Cyrl", "Deseret", "Deva", "Devanagari", "Diak",
    "Dives_Akuru", "Dogr", "Dogra", "Dsrt", "Dupl", "Duployan", "Egyp", "Egyptian_Hieroglyphs",
    "Elba", "Elbasan", "Elym", "Elymaic", "Ethi", "Ethiopic", "Gara", "Garay", "Geor", "Georgian",
    "Glag", "Glagolitic", "Gong", "Gonm", "Goth", "Gothic", "Gran", "Grantha", "Greek", "Grek",
    "Gujarati", "Gujr", "Gukh", "Gunjala_Gondi", "Gurmukhi", "Guru", "Gurung_Khema", "Han", "Hang",
    "Hangul", "Hani", "Hanifi_Rohingya", "Hano", "Hanunoo", "Hatr", "Hatran", "Hebr", "Hebrew",
    "Hira", "Hiragana", "Hluw", "Hmng", "Hmnp", "Hrkt", "Hung", "Imperial_Aramaic", "Inherited",
    "Inscriptional_Pahlavi", "Inscriptional_Parthian", "Ital", "Java", "Javanese", "Kaithi", "Kali",
    "Kana", "Kannada", "Katakana", "Katakana_Or_Hiragana", "Kawi", "Kayah_Li", "Khar", "Kharoshthi",
    "Khitan_Small_Script", "Khmer", "Khmr", "Khoj", "Khojki", "Khudawadi", "Kirat_Rai", "Kits",
    "Knda", "Krai", "Kthi", "Lana", "Lao", "Laoo", "Latin", "Latn", "Lepc", "Lepcha", "Limb",
    "Limbu", "Lina", "Linb", "Linear_A", "Linear_B", "Lisu", "Lyci", "Lycian", "Lydi", "Lydian",
    "Mahajani", "Mahj", "Maka", "Makasar", "Malayalam", "Mand", "Mandaic", "Mani", "Manichaean",
    "Marc", "Marchen", "Masaram_Gondi", "Medefaidrin", "Medf", "Meetei_Mayek", "Mend",
    "Mende_Kikakui", "Merc", "Mero", "Meroitic_Cursive", "Meroitic_Hieroglyphs", "Miao", "Mlym",
    "Modi", "Mong", "Mongolian", "Mro", "Mroo", "Mtei", "Mult", "Multani", "Myanmar", "Mymr",
    "Nabataean", "Nag_Mundari", "Nagm", "Nand", "Nandinagari", "Narb", "Nbat", "New_Tai_Lue",
    "Newa", "Nko", "Nkoo", "Nshu", "Nushu", "Nyiakeng_Puachue_Hmong", "Ogam", "Ogham", "Ol_Chiki",
    "Ol_Onal", "Olck", "Old_Hungarian", "Old_Italic", "Old_North_Arabian", "Old_Permic",
    "Old_Persian", "Old_Sogdian", "Old_South_Arabian", "Old_Turkic", "Old_Uyghur", "Onao", "Oriya",
    "Orkh", "Orya", "Osage", "Osge", "Osma", "Osmanya", "Ougr", "Pahawh_Hmong", "Palm", "Palmyrene",
    "Pau_Cin_Hau", "Pauc", "Perm", "Phag", "Phags_Pa", "Phli", "Phlp", "Phnx", "Phoenician", "Plrd",
    "Prti", "Psalter_Pahlavi", "Qaac", "Qaai", "Rejang", "Rjng", "Rohg", "Runic", "Runr",
    "Samaritan", "Samr", "Sarb", "Saur", "Saurashtra", "Sgnw", "Sharada", "Shavian", "Shaw", "Shrd",
    "Sidd", "Siddham", "Sidetic", "Sidt", "SignWriting", "Sind", "Sinh", "Sinhala", "Sogd",
    "Sogdian", "Sogo", "Sora", "Sora_Sompeng", "Soyo", "Soyombo", "Sund", "Sundanese", "Sunu",
    "Sunuwar", "Sylo", "Syloti_Nagri", "Syrc", "Syriac", "Tagalog", "Tagb", "Tagbanwa", "Tai_Le",
    "Tai_Tham", "Tai_Viet", "Tai_Yo", "Takr", "Takri", "Tale", "Talu", "Tamil", "Taml", "Tang",
    "Tangsa", "Tangut", "Tavt", "Tayo", "Telu", "Telugu", "Tfng", "Tglg", "Thaa", "Thaana", "Thai",
    "Tibetan", "Tibt", "Tifinagh", "Tirh", "Tirhuta", "Tnsa", "Todhri", "Todr", "Tolong_Siki",
    "Tols", "Toto", "Tulu_Tigalari", "Tutg", "Ugar", "Ugaritic", "Unknown", "Vai", "Vaii", "Vith",
    "Vithkuqi", "Wancho", "Wara", "Warang_Citi", "Wcho", "Xpeo", "Xsux", "Yezi", "Yezidi", "Yi",
    "Yiii", "Zanabazar_Square", "Zanb", "Zinh", "Zyyy", "Zzzz",
};
// A name that is a prefix of another sorts first, so the order is "Han", "Hang", "Hangul", "Hani".
// Equal neighbours also pass this check, so it does not find a name entered twice.
static_assert(std::is_sorted(kScriptValues.begin(), kScriptValues.end()));

// Names that stand alone in the braces, without `=` and a value. `is_valid_unicode_property_value`
// never reads this table, so a pair such as `Alphabetic=Yes` is refused there.
constexpr std::array<std::string_view, 98> kBinaryProperties = {
    "AHex", "ASCII", "ASCII_Hex_Digit", "Alpha", "Alphabetic", "Any", "Assigned", "Bidi_C",
    "Bidi_Control", "Bidi_M", "Bidi_Mirrored", "CI", "CWCF", "CWCM", "CWKCF", "CWL", "CWT", "CWU",
    "Case_Ignorable", "Cased", "Changes_When_Casefolded", "Changes_When_Casemapped",
    "Changes_When_Lowercased", "Changes_When_NFKC_Casefolded", "Changes_When_Titlecased",
    "Changes_When_Uppercased", "DI", "Dash", "Default_Ignorable_Code_Point", "Dep", "Deprecated",
    "Dia", "Diacritic", "EBase", "EComp", "EMod", "EPres", "Emoji", "Emoji_Component",
    "Emoji_Modifier", "Emoji_Modifier_Base", "Emoji_Presentation", "Ext", "ExtPict",
    "Extended_Pictographic", "Extender", "Gr_Base", "Gr_Ext", "Grapheme_Base", "Grapheme_Extend",
    "Hex", "Hex_Digit", "IDC", "IDS", "IDSB", "IDST", "IDS_Binary_Operator", "IDS_Trinary_Operator",
    "ID_Continue", "ID_Start", "Ideo", "Ideographic", "Join_C", "Join_Control", "LOE",
    "Logical_Order_Exception", "Lower", "Lowercase", "Math", "NChar", "Noncharacter_Code_Point",
    "Pat_Syn", "Pat_WS", "Pattern_Syntax", "Pattern_White_Space", "QMark", "Quotation_Mark", "RI",
    "Radical", "Regional_Indicator", "SD", "STerm", "Sentence_Terminal", "Soft_Dotted", "Term",
    "Terminal_Punctuation", "UIdeo", "Unified_Ideograph", "Upper", "Uppercase", "VS",
    "Variation_Selector", "White_Space", "XIDC", "XIDS", "XID_Continue", "XID_Start", "space",
};
// The underscore rule is easy to miss here: "IDST" precedes "IDS_Binary_Operator", and both
// precede "ID_Continue", because capital letters have lower byte values than `_`.
static_assert(std::is_sorted(kBinaryProperties.begin(), kBinaryProperties.end()));

// Properties that can match sequences of several characters. They stay apart from the binary ones
// because the grammar treats them differently: the tests expect `\p{RGI_Emoji}` to fail with the u
// flag, to parse with v, and to fail again when negated as `\P`.
constexpr std::array<std::string_view, 7> kPropertiesOfStrings = {
    "Basic_Emoji", "Emoji_Keycap_Sequence", "RGI_Emoji", "RGI_Emoji_Flag_Sequence",
    "RGI_Emoji_Modifier_Sequence", "RGI_Emoji_Tag_Sequence", "RGI_Emoji_ZWJ_Sequence",
};
static_assert(std::is_sorted(kPropertiesOfStrings.begin(), kPropertiesOfStrings.end()));

// N is deduced from the argument, so tables of different sizes share this one search. Even the 346
// script names need only about ten comparisons. An empty name is never found, because no table
// holds an empty string.
template <size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::binary_search(set.begin(), set.end(), name);
}

}  // namespace

// The spans point at the constant arrays above and copy no names, so they stay valid for the whole
// program. The membership checks below search the arrays directly and do not depend on this object
// having been created.
const PropertyValueTables& PropertyValueTables::get() {
  // The order must follow the field order in the struct. All four fields have the same type, so
  // two swapped arguments would still compile and silently exchange the sets.
  static const PropertyValueTables tables{kGeneralCategoryValues, kScriptValues, kBinaryProperties,
                                          kPropertiesOfStrings};
  return tables;
}

// Accepts short and long forms alike but does not say which one was given, nor turn one into the
// other.
bool PropertyValueTables::is_general_category_value(std::string_view name) {
  return contains(kGeneralCategoryValues, name);
}
bool PropertyValueTables::is_script_value(std::string_view name) { return contains(kScriptValues, name); }
bool PropertyValueTables::is_binary_property(std::string_view name) {
  return contains(kBinaryProperties, name);
}
bool PropertyValueTables::is_property_of_strings(std::string_view name) {
  return contains(kPropertiesOfStrings, name);
}

// Splits on the property name first, because a value is valid only within its own property:
// "Greek" is accepted for scx but not for gc. An unknown name and an unknown value both give
// false, so a caller cannot tell from the result which half was wrong.
bool is_valid_unicode_property_value(std::string_view name, std::string_view value) {
  if (name == "General_Category" || name == "gc") {
    return PropertyValueTables::is_general_category_value(value);
  }
  // Script_Extensions takes the same values as Script, so both names and their short forms share
  // one table.
  if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx") {
    return PropertyValueTables::is_script_value(value);
  }
  return false;
}

}  // namespace nuv::regexp
