/*
 * Builds the name records of the fixed built-in name table and maps between positions, records and
 * texts. make_system_names gives each non-empty entry a record whose index is its table position,
 * keeps the entry's text in the static arena, and remembers a reference to each record in
 * system_name_refs. system_name turns a position back into its record. system_name_index finds a
 * text's position by scanning the table itself, so it works even before any record exists. The
 * records must be made on a fresh name table before any other name, and they are made again after
 * each VM reset.
 */
#include "q5/core/vm/SystemNames.h"

#include <cstring>

#include "q5/core/vm/Names.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

// 0-225: the system name table of the binary encoding of the language, in
// its order (binary tokens name these by index). 226-255: unused. From 256:
// the names the program itself refers to by number; the order is this
// program's own and is shared by the VM image writer and reader. The last
// two entries are reserved.
const char* const system_names[SYSTEM_NAME_COUNT] = {
    "abs", "add", "aload", "anchorsearch", "and", "arc", "arcn", "arct", "arcto", "array", "ashow", "astore",
    "awidthshow", "begin", "bind", "bitshift", "ceiling", "charpath", "clear", "cleartomark", "clip", "clippath",
    "closepath", "concat", "concatmatrix", "copy", "count", "counttomark", "currentcmykcolor", "currentdash",
    "currentdict", "currentfile", "currentfont", "currentgray", "currentgstate", "currenthsbcolor", "currentlinecap",
    "currentlinejoin", "currentlinewidth", "currentmatrix", "currentpoint", "currentrgbcolor", "currentshared",
    "curveto", "cvi", "cvlit", "cvn", "cvr", "cvrs", "cvs", "cvx", "def", "defineusername", "dict", "div",
    "dtransform", "dup", "end", "eoclip", "eofill", "eoviewclip", "eq", "exch", "exec", "exit", "file", "fill",
    "findfont", "flattenpath", "floor", "flush", "flushfile", "for", "forall", "ge", "get", "getinterval", "grestore",
    "gsave", "gstate", "gt", "identmatrix", "idiv", "idtransform", "if", "ifelse", "image", "imagemask", "index",
    "ineofill", "infill", "initviewclip", "inueofill", "inufill", "invertmatrix", "itransform", "known", "le",
    "length", "lineto", "load", "loop", "lt", "makefont", "matrix", "maxlength", "mod", "moveto", "mul", "ne", "neg",
    "newpath", "not", "null", "or", "pathbbox", "pathforall", "pop", "print", "printobject", "put", "putinterval",
    "rcurveto", "read", "readhexstring", "readline", "readstring", "rectclip", "rectfill", "rectstroke",
    "rectviewclip", "repeat", "restore", "rlineto", "rmoveto", "roll", "rotate", "round", "save", "scale",
    "scalefont", "search", "selectfont", "setbbox", "setcachedevice", "setcachedevice2", "setcharwidth",
    "setcmykcolor", "setdash", "setfont", "setgray", "setgstate", "sethsbcolor", "setlinecap", "setlinejoin",
    "setlinewidth", "setmatrix", "setrgbcolor", "setshared", "shareddict", "show", "showpage", "stop", "stopped",
    "store", "string", "stringwidth", "stroke", "strokepath", "sub", "systemdict", "token", "transform", "translate",
    "truncate", "type", "uappend", "ucache", "ueofill", "ufill", "undef", "upath", "userdict", "ustroke", "viewclip",
    "viewclippath", "where", "widthshow", "write", "writehexstring", "writeobject", "writestring", "wtranslation",
    "xor", "xshow", "xyshow", "yshow", "FontDirectory", "SharedFontDirectory", "Courier", "Courier-Bold",
    "Courier-BoldOblique", "Courier-Oblique", "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Helvetica-Oblique", "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman", "execuserobject",
    "currentcolor", "currentcolorspace", "currentglobal", "execform", "filter", "findresource", "globaldict",
    "makepattern", "setcolor", "setcolorspace", "setglobal", "setpagedevice", "setpattern", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "=", "==",
    "ISOLatin1Encoding", "StandardEncoding", "[", "]", "atan", "banddevice", "bytesavailable", "cachestatus",
    "closefile", "colorimage", "condition", "copypage", "cos", "countdictstack", "countexecstack", "cshow",
    "currentblackgeneration", "currentcacheparams", "currentcolorscreen", "currentcolortransfer", "currentcontext",
    "currentflat", "currenthalftone", "currenthalftonephase", "currentmiterlimit", "currentobjectformat",
    "currentpacking", "currentscreen", "currentstrokeadjust", "currenttransfer", "currentundercolorremoval",
    "defaultmatrix", "definefont", "deletefile", "detach", "deviceinfo", "dictstack", "echo", "erasepage",
    "errordict", "execstack", "executeonly", "exp", "false", "filenameforall", "fileposition", "fork", "framedevice",
    "grestoreall", "handleerror", "initclip", "initgraphics", "initmatrix", "instroke", "inustroke", "join", "kshow",
    "ln", "lock", "log", "mark", "monitor", "noaccess", "notify", "nulldevice", "packedarray", "quit", "rand",
    "rcheck", "readonly", "realtime", "renamefile", "renderbands", "resetfile", "reversepath", "rootfont", "rrand",
    "run", "scheck", "setblackgeneration", "setcachelimit", "setcacheparams", "setcolorscreen", "setcolortransfer",
    "setfileposition", "setflat", "sethalftone", "sethalftonephase", "setmiterlimit", "setobjectformat", "setpacking",
    "setscreen", "setstrokeadjust", "settransfer", "setucacheparams", "setundercolorremoval", "sin", "sqrt", "srand",
    "stack", "status", "statusdict", "true", "ucachestatus", "undefinefont", "usertime", "ustrokepath", "version",
    "vmreclaim", "vmstatus", "wait", "wcheck", "xcheck", "yield", "defineuserobject", "undefineuserobject",
    "UserObjects", "cleardictstack", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P",
    "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "setvmthreshold", "<<", ">>",
    "currentcolorrendering", "currentdevparams", "currentoverprint", "currentpagedevice", "currentsystemparams",
    "currentuserparams", "defineresource", "findencoding", "gcheck", "glyphshow", "languagelevel", "product",
    "pstack", "resourceforall", "resourcestatus", "revision", "serialnumber", "setcolorrendering", "setdevparams",
    "setoverprint", "setsystemparams", "setuserparams", "startjob", "undefineresource", "GlobalFontDirectory",
    "ASCII85Decode", "ASCII85Encode", "ASCIIHexDecode", "ASCIIHexEncode", "CCITTFaxDecode", "CCITTFaxEncode",
    "DCTDecode", "DCTEncode", "LZWDecode", "LZWEncode", "NullEncode", "RunLengthDecode", "RunLengthEncode",
    "SubFileDecode", "CIEBasedA", "CIEBasedABC", "DeviceCMYK", "DeviceGray", "DeviceRGB", "Indexed", "Pattern",
    "Separation", "CIEBasedDEF", "CIEBasedDEFG", "DeviceN", "A85", "AESV2", "AHx", "AIS", "AccurateScreens",
    "ActualAngle", "ActualFrequency", "All", "Alpha", "Alternate", "Angle", "AntiAlias", "AsyncRead", "Author",
    "BBox", "BC", "BDC", "BG", "BG2", "BI", "BM", "BMC", "BPC", "BT", "BX", "Background", "BaseFont", "BaseFontName",
    "BeginPage", "BitsPerComponent", "BitsPerCoordinate", "BitsPerFlag", "BitsPerSample", "Black", "BlackIs1",
    "BlackPoint", "Blue", "BlueAngle", "BlueFrequency", "BlueFuzz", "BlueHeight", "BlueScale", "BlueShift",
    "BlueSpotFunction", "BlueThresholds", "BlueValues", "BlueWidth", "Bounds", "B*", "BuildChar", "BuildGlyph",
    "BuildTime", "ByteOrder", "C0", "C1", "CA", "CC", "CCF", "CCRun", "CF", "CFFBuildfont", "CFM", "CG", "CIDCount",
    "CIDFont", "CIDFontName", "CIDFontType", "CIDFontType0", "CIDFontType2", "CIDFontVersion", "CIDInit",
    "CIDMapOffset", "CIDSystemInfo", "CIDToGIDMap", "CMYK", "CMap", "CMapType", "CR", "CS", "CalCMYK", "CalGray",
    "CalRGB", "Catalog", "Category", "Cells", "CharSet", "CharStrings", "CloseSource", "CloseTarget", "CodeMap",
    "Color", "ColorBurn", "ColorDodge", "ColorRenderingType", "ColorSpace", "ColorTransform", "Colors", "Columns",
    "Compatible", "Contents", "Coords", "Count", "CreationDate", "Creator", "CurDisplayList", "CurFontCache",
    "CurFormCache", "CurInputDevice", "CurMID", "CurOutlineCache", "CurOutputDevice", "CurPatternCache",
    "CurScreenStorage", "CurSourceList", "CurUPathCache", "Cyan", "DCT", "DP", "%%DSCDict", "DW", "DW2",
    "DamagedRowsBeforeError", "Darken", "DataDict", "DataSource", "Decode", "DecodeA", "DecodeABC", "DecodeLMN",
    "DecodeParms", "Default", "DefaultCMYK", "DefaultGray", "DefaultRGB", "DefineResource", "DescendantFonts",
    "Difference", "Do", "DoStartPage", "$error", "Domain", "EI", "EMC", "EODCount", "EODString", "ET", "EX",
    "EarlyChange", "Effort", "Encode", "EncodeABC", "EncodeLMN", "EncodedByteAlign", "Encoding", "Encrypt",
    "EndOfBlock", "EndOfLine", "EndPage", "EscChar", "Exclusion", "ExpertEncoding", "ExtGState", "Extend", "FDArray",
    "FDBytes", "FDSelect", "FDepVector", "FID", "FL", "FMapType", "FactoryDefaults", "FamilyName",
    "FatalErrorAddress", "Filter", "FindResource", "FirstChar", "Fl", "Flags", "FlateDecode", "FlateEncode",
    "FlxProc", "Font", "FontBBox", "FontDescriptor", "FontFile", "FontFile2", "FontFile3", "FontIndex", "FontInfo",
    "FontMatrix", "FontName", "FontResourceDir", "FontSet", "FontType", "Form", "FormType", "Frequency", "FullName",
    "Function", "FunctionType", "Functions", "GDBytes", "GNames", "Gamma", "GenericResourceDir",
    "GenericResourcePathSep", "GlobalResourceDir", "GlyphData", "GlyphDirectory", "Gray", "GrayAngle",
    "GrayFrequency", "GrayHeight", "GraySpotFunction", "GrayThresholds", "GrayWidth", "Green", "GreenAngle",
    "GreenFrequency", "GreenHeight", "GreenSpotFunction", "GreenThresholds", "GreenWidth", "Group", "HSamples", "HT",
    "HWResolution", "HalftoneName", "HalftoneType", "HardLight", "Height", "Hue", "HuffTables", "ICCBased", "ID",
    "IM", "Identity", "IdiomRecognition", "IdiomSet", "Image", "ImageMask", "ImageMatrix", "ImageType", "ImagingBBox",
    "Implementation", "Index", "Info", "InputAttributes", "Install", "Intent", "InterleaveType", "Interpolate",
    "ItalicAngle", "JPXDecode", "JobName", "JobTimeout", "Keywords", "Kids", "KornType", "LC", "LGI", "LJ", "LW",
    "LZW", "LastChar", "Length", "Lighten", "Linearized", "LocalIdiomLookup", "Luminosity", "MIDVector", "ML",
    "MMType1", "MP", "Magenta", "ManualFeed", "ManualFeedTimeout", "MappedColorSpace", "MappedFont", "MappedHalftone",
    "MappedShading", "Margins", "Mask", "MaskColor", "MaskDict", "Matrix", "MatrixA", "MatrixABC", "MatrixLMN",
    "MatrixPQR", "Matte", "MaxDictStack", "MaxDisplayList", "MaxExecStack", "MaxFontCache", "MaxFontItem",
    "MaxFormCache", "MaxFormItem", "MaxImageBuffer", "MaxLocalVM", "MaxOpStack", "MaxOutlineCache", "MaxPatternCache",
    "MaxPatternItem", "MaxScreenItem", "MaxScreenStorage", "MaxSourceList", "MaxUPathCache", "MaxUPathItem",
    "Metrics", "MinFontCompress", "MirrorPrint", "MissingWidth", "ModDate", "MultipleDataSources", "Multiply",
    "#copies", "NegativePrint", "None", "Normal", "Notice", "NumCopies", "OP", "OPM", "ObjStm", "Order", "Ordering",
    "Orientation", "OrigFont", "OtherBlues", "OtherSubrs", "OutputAttributes", "OutputDevice", "OutputFaceUp",
    "OutputPage", "OutputType", "Overlay", "PDF", "PDFSupport", "PDFWRLookupSpot", "PDFbeginpage", "PDFbeginref",
    "PDFexecutepattern", "PDFexecutestream", "PDFinitmatrix", "PDFopenstream", "PDFpasscolorant", "PDFresourcestack",
    "PDFstartinterpret", "PDFstreamtostring", "PDFtranslateblackgeneration", "PDFtranslatecolorspace",
    "PDFtranslatefont", "PDFtranslatehalftone", "PDFtranslatepattern", "PDFtranslateshading", "PDFtranslatetransfer",
    "PDFtranslateundercolorremoval", "PFBDecode", "PS", "PSBeginPage", "PSEndPage", "PSFont", "PVW", "Page",
    "PageCount", "PageSize", "Pages", "PaintProc", "PaintType", "Password", "PatternType", "Picky", "Policies",
    "Predictor", "PrefEnc", "Prev", "PrinterName", "Private", "ProcessColorModel", "Producer", "QFactor",
    "QuanTables", "RG", "RGB", "RI", "RL", "RamSize", "Range", "RangeA", "RangeABC", "RangeLMN", "RangePQR",
    "RealFormat", "Red", "RedAngle", "RedFrequency", "RedHeight", "RedSpotFunction", "RedThresholds", "RedWidth",
    "Ref", "Registry", "Relax", "RenderTable", "ResourceCategories", "ResourceDir", "ResourceForAll",
    "ResourceStatus", "Resources", "ReusableStreamDecode", "Revision", "Root", "Rows", "SA", "SC", "SCN", "SDBytes",
    "SM", "SMask", "SMaskInData", "Saturation", "ScaleMatrix", "Screen", "SeparationColorNames", "SeparationInfo",
    "SeparationOrder", "Separations", "Shading", "ShadingType", "ShiftIn", "ShiftOut", "Size", "SoftLight",
    "SpotFunction", "Standard", "StartData", "StartJobPassword", "StartupMode", "StmF", "StrF", "StrokeWidth",
    "Subject", "SubrCount", "SubrMapOffset", "Subrs", "SubsVector", "Subtype", "Supplement", "SystemParamsPassword",
    "T42Buildfont", "TD", "TJ", "TK", "TL", "TR", "TR2", "Tc", "Td", "Tf", "Thresholds", "TilingType", "Title", "Tj",
    "Tm", "ToUnicode", "Tr", "TransferFunction", "TransformPQR", "TrueType", "Ts", "T*", "Tw", "Type", "Type0",
    "Type1", "Type3", "Tz", "UCR", "UCR2", "UIDBase", "Uncompressed", "UndefineResource", "UnderlinePosition",
    "UnderlineThickness", "UseMatrix", "V2", "VMReclaim", "VMThreshold", "VSamples", "VerticesPerRow", "W2", "WMode",
    "WQ5ColorSeparation", "WQ5Prefix", "WaitTimeout", "Weight", "WhitePoint", "Width", "Widths", "W*", "XObject",
    "XRef", "XRefStm", "XStep", "XUID", "Xsquare", "YStep", "Yellow", "Ysquare", "beginbfchar", "beginbfrange",
    "begincidchar", "begincidrange", "begincmap", "begincodespacerange", "beginnotdefchar", "beginnotdefrange",
    "beginrearrangedfont", "beginusematrix", "b*", "ca", "checkpassword", "cliprestore", "clipsave", "cm",
    "composefont", "cs", "currentcenterrule", "currentkorn", "currentoverprintmode", "currentsmoothness",
    "currentsubsample", "d0", "d1", "devdismount", "devforall", "devformat", "devicename", "devmount", "devstatus",
    "eexec", "endbfchar", "endbfrange", "endcidchar", "endcidrange", "endcmap", "endcodespacerange", "endnotdefchar",
    "endnotdefrange", "endobj", "endrearrangedfont", "endstream", "endusematrix", "errorinfo", "evalfun",
    "exitserver", "expandtrimbox", "f*", "generateoutputfilename", "genericresourceforall", "getpagecolorinfo", "gs",
    "implicitresourceforall", "inputfilename", "internaldict", "isFixedPitch", "labgamma", "landscape", "lenIV",
    "mdfinal", "mdinit", "mdupdate", "-", ".notdef", "obj", "op", "outputbasename", "outputextension",
    "outputseparationname", "outputtype", "pagenumberoffset", "platform", "processcolors", "'", "\"", "re", "rg",
    "ri", "sc", "scn", "setcenterrule", "setkorn", "setoverprintmode", "setpage", "setpageparams", "setreturncode",
    "setsmoothness", "setsubsample", "sfnts", "sh", "shfill", "showpagecount", "start", "startxref", "stdinbuf",
    "stream", "superexec", "trailer", "usecmap", "usefont", "@arrayforall", "@definecidfont", "@definefont",
    "@dictforall", "@exec", "@idiomschanged", "@ifor", "@loop", "@repeat", "@rfor", "@stopped", "@stringforall",
    "@superexec", "@undefinefont", "xref", "", "",
};

namespace {
// One reference per table position, 0 where the entry is empty; make_system_names fills every slot
// anew on each run, so a slot never keeps a reference from an earlier VM.
VMREF system_name_refs[SYSTEM_NAME_COUNT];
}  // namespace

void make_system_names() {
  // The texts are copied into the static arena once per process: every VM
  // reset makes the records again, and copying each time would use the
  // arena up.
  static const char* kept[SYSTEM_NAME_COUNT];
  // The counter is read before any lookup below, so that whatever numbers those lookups take from
  // it are handed back at the end.
  std::int32_t counter = name_index_counter();
  for (int i = 0; i < SYSTEM_NAME_COUNT; ++i) {
    // Each slot is cleared before its entry is examined, so an empty entry (the unused and
    // reserved positions) reads back as null through system_name instead of holding a reference
    // from an earlier run.
    system_name_refs[i] = 0;
    const char* text = system_names[i];
    // An empty text gets no record and no lookup.
    if (!*text) continue;
    std::size_t length = std::strlen(text);
    // The copy is length + 1 bytes so it keeps the terminating zero. For example, "abs" needs 4
    // bytes, which static_arena_alloc rounds up to 8. Later runs find kept[i] already set and
    // reuse that copy.
    if (!kept[i]) {
      auto* copy = static_cast<char*>(static_arena_alloc(length + 1));
      std::memcpy(copy, text, length + 1);
      kept[i] = copy;
    }
    // The lookup is handed the arena copy rather than the literal. Whatever index the record had
    // is then replaced by its table position, which is the number binary tokens use for entries
    // 0-225 and the program's own code uses for the rest.
    NAMEREC* n = name_lookup_or_add_static(kept[i], length);
    n->index = i;
    // The record is remembered as a VM reference (an offset into the region), not as a pointer.
    system_name_refs[i] = vm_ref(n);
  }
  // The built-in names took their own indexes, not numbers of the counter.
  set_name_index_counter(counter);
}

NAMEREC* system_name(int index) {
  // A position outside 0..SYSTEM_NAME_COUNT-1 gives null instead of reading past the array. Inside
  // that range, an empty entry holds 0 and therefore gives null as well.
  if (index < 0 || index >= SYSTEM_NAME_COUNT) return nullptr;
  return vm_ptr<NAMEREC>(system_name_refs[index]);
}

// A linear scan of the texts that returns the first matching position. For example, "abs" gives 0,
// "add" gives 1, and a text not in the table gives -1. Empty entries are skipped, so an empty text
// matches no reserved or unused position and also gives -1. The scan reads only the table, not the
// records, so it does not depend on make_system_names having run.
int system_name_index(std::string_view text) {
  for (int i = 0; i < SYSTEM_NAME_COUNT; ++i)
    if (*system_names[i] && text == system_names[i]) return i;
  return -1;
}

}  // namespace q5
