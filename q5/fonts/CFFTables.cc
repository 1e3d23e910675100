// The CFF tables of predefined data: the standard strings (SIDs 0..390)
// and the predefined charsets (glyphs 1, 2, ...; glyph 0 is .notdef),
// held as runs of consecutive SIDs.
#include "q5/fonts/CFF.h"

namespace q5 {

// Indexed by SID, so the order is fixed: SID 0 is ".notdef" and SID 1 is "space". cff_sid_string
// looks up SIDs below CFF_STANDARD_STRING_COUNT here and sends larger ones to element SID - 391 of
// the String INDEX. Inserting or dropping a name here therefore shifts every later SID. The array
// length comes from the constant, so any trailing entries left without an initializer would be
// null pointers.
const char* const CFF_STANDARD_STRINGS[CFF_STANDARD_STRING_COUNT] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two",
    "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "exclamdown", "cent", "sterling",
    "fraction", "yen", "florin", "section", "currency", "quotesingle", "quotedblleft", "guillemotleft",
    "guilsinglleft", "guilsinglright", "fi", "fl", "endash", "dagger", "daggerdbl", "periodcentered", "paragraph",
    "bullet", "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand",
    "questiondown", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE",
    "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot", "mu",
    "trademark", "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree", "thorn",
    "threequarters", "twosuperior", "registered", "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute",
    "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis",
    "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis",
    "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron",
    "aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex",
    "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex",
    "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis",
    "zcaron", "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle", "oneoldstyle",
    "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
    "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall", "asuperior",
    "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior",
    "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior", "parenrightinferior",
    "Circumflexsmall", "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall",
    "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall", "Psmall", "Qsmall",
    "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary",
    "onefitted", "rupiah", "Tildesmall", "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall",
    "Zcaronsmall", "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall", "Macronsmall", "figuredash",
    "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall", "oneeighth", "threeeighths",
    "fiveeighths", "seveneighths", "onethird", "twothirds", "zerosuperior", "foursuperior", "fivesuperior",
    "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior", "twoinferior",
    "threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior", "eightinferior", "nineinferior",
    "centinferior", "dollarinferior", "periodinferior", "commainferior", "Agravesmall", "Aacutesmall",
    "Acircumflexsmall", "Atildesmall", "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall",
    "Eacutesmall", "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall",
    "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall", "Otildesmall",
    "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall", "Udieresissmall",
    "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black", "Bold",
    "Book", "Light", "Medium", "Regular", "Roman", "Semibold",
};

// Glyph 0 (.notdef) is never listed. This single run gives glyphs 1 through 228 the SIDs 1 through
// 228, glyph i taking SID i.
const CFF_SID_RUN CFF_CHARSET_ISOADOBE[] = {
    {1, 228},
};
// The run count comes from sizeof, so it follows the initializer above (here 1) when runs are
// added or removed.
const std::size_t CFF_CHARSET_ISOADOBE_RUNS = sizeof CFF_CHARSET_ISOADOBE / sizeof CFF_CHARSET_ISOADOBE[0];

// The runs are laid out in glyph order while the SIDs jump back and forth. For example, {1, 1}
// gives glyph 1 SID 1, {229, 10} gives glyphs 2 to 11 SIDs 229 to 238, and {13, 3} gives glyphs 12
// to 14 SIDs 13 to 15. The counts add up to 165 glyphs after .notdef.
const CFF_SID_RUN CFF_CHARSET_EXPERT[] = {
    {1, 1}, {229, 10}, {13, 3}, {99, 1}, {239, 10}, {27, 2}, {249, 18}, {109, 2}, {267, 52}, {158, 1}, {155, 1},
    {163, 1}, {319, 8}, {150, 1}, {164, 1}, {169, 1}, {327, 52},
};
// Computed from the initializer like the ISOAdobe count: 17 runs here.
const std::size_t CFF_CHARSET_EXPERT_RUNS = sizeof CFF_CHARSET_EXPERT / sizeof CFF_CHARSET_EXPERT[0];

// SIDs that fall between two runs belong to no glyph of this charset. For example, {249, 3} and
// {253, 14} leave out SID 252, and {267, 4} and {272, 1} leave out SID 271. The counts add up to
// 86 glyphs after .notdef.
const CFF_SID_RUN CFF_CHARSET_EXPERT_SUBSET[] = {
    {1, 1}, {231, 2}, {235, 4}, {13, 3}, {99, 1}, {239, 10}, {27, 2}, {249, 3}, {253, 14}, {109, 2}, {267, 4},
    {272, 1}, {300, 3}, {305, 1}, {314, 2}, {158, 1}, {155, 1}, {163, 1}, {320, 7}, {150, 1}, {164, 1}, {169, 1},
    {327, 20},
};
// Computed from the initializer: 23 runs here.
const std::size_t CFF_CHARSET_EXPERT_SUBSET_RUNS = sizeof CFF_CHARSET_EXPERT_SUBSET / sizeof CFF_CHARSET_EXPERT_SUBSET[0];

}  // namespace q5
