// The resource categories that the start-up PostScript builds, used through
// the resource operators of the q5 program; where the language fixes the
// answer, Ghostscript runs the same program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/tests/ScanTestSupport.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct StartupWorldTest : tessel::test_support::FolderTest {
  // What q5 prints running the program; a failed run fails the test.
  std::string q5_output(const std::string& program) {
    // Writes the program to program.ps in the test folder, replacing whatever an earlier call in
    // the same test wrote there, so each call runs only its own program.
    q5_test::write_file(folder() / "program.ps", program);
    // The run gets the /silent switch and then one input file, named relative to the test folder
    // in the same way the other helpers here name their files.
    q5_test::Q5Run r = q5_test::run_q5(folder(), {"/silent", "program.ps"});
    // EXPECT_EQ rather than ASSERT_EQ, so a failed run still hands its output back and the
    // caller's own comparison also reports; the message carries both error and normal output.
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    return r.out;
  }

  // Runs the same program text through q5 and Ghostscript and requires identical output, so it
  // suits only programs whose printed result the language fixes.
  void expect_as_ghostscript(const std::string& program) {
    // FAIL() returns from this void function, so without Ghostscript nothing is compared and the
    // test counts as failed, not skipped.
    if (!q5::testing::have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
    // q5_output also requires status 0, so a program that ends in an error in q5 fails on two
    // checks.
    EXPECT_EQ(q5_output(program), q5::testing::run_ghostscript(program)) << program;
  }
};

// Splits the text at newlines and sorts the lines, for output whose line order may differ between
// interpreters; a last line without a newline still counts, and empty text gives an empty vector.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(StartupWorldTest, TheDictionariesHoldTheListedEntries) {
  // Each entry by dictionary, name and type; a line for each one missing or
  // of another type. Fonts and encodings come with the font machinery.
  struct Entry {
    // The dictionary is written into the PostScript as it stands, so it may be any expression that
    // leaves a dictionary.
    const char* dict;
    const char* name;
    // A type name as the type operator returns it, compared as a literal name.
    const char* type;
  } entries[] = {
      {"systemdict", "product", "stringtype"},      {"systemdict", "version", "stringtype"},
      {"systemdict", "revision", "integertype"},    {"systemdict", "languagelevel", "integertype"},
      {"systemdict", "buildtime", "integertype"},   {"systemdict", "serverdict", "dicttype"},
      {"systemdict", "=d", "arraytype"},            {"systemdict", "=ds", "arraytype"},
      {"systemdict", "Run", "arraytype"},           {"systemdict", "prompt", "arraytype"},
      {"systemdict", "xpstack", "arraytype"},       {"systemdict", "stack", "arraytype"},
      {"systemdict", "pstack", "arraytype"},        {"systemdict", "=print", "arraytype"},
      {"systemdict", ".error", "arraytype"},        {"systemdict", "handleerror", "arraytype"},
      {"systemdict", "=string", "stringtype"},      {"systemdict", "==dict", "dicttype"},
      {"systemdict", "true", "booleantype"},        {"systemdict", "null", "nulltype"},
      {"$error", "ostack", "nulltype"},             {"$error", "estack", "nulltype"},
      {"$error", "dstack", "nulltype"},             {"$error", "ostackarray", "nulltype"},
      {"$error", "estackarray", "nulltype"},        {"$error", "dstackarray", "nulltype"},
      {"$error", "cleanup", "arraytype"},           {"$error", "inerror", "booleantype"},
      {"$error", "newerror", "booleantype"},        {"errordict", "handleerrorO", "arraytype"},
      {"errordict", "handleerror", "arraytype"},    {"userdict", "%%DSCDict", "dicttype"},
      {"userdict", "start", "arraytype"},           {"userdict", "letter", "arraytype"},
      {"userdict", "a4", "arraytype"},              {"userdict", "b5", "arraytype"},
  };
  // One PostScript line per entry; each prints only when its check fails.
  std::string program;
  // cvn turns the name string into a name, so keys such as %%DSCDict, which would start a comment
  // if written as a literal name, still work. A missing key gives true through pop pop true. For
  // example {"systemdict","revision","integertype"} becomes systemdict (revision) cvn 2 copy known
  // { get type /integertype ne } { pop pop true } ifelse { (systemdict revision) = } if.
  for (const Entry& e : entries)
    program += std::string(e.dict) + " (" + e.name + ") cvn 2 copy known { get type /" + e.type +
               " ne } { pop pop true } ifelse { (" + e.dict + " " + e.name + ") = } if\n";
  // Three checks beyond presence: serverdict is empty, %%DSCDict lives in local VM (gcheck false),
  // and handleerrorO is the very same array as handleerror, since ne on arrays compares identity,
  // not contents.
  program += "serverdict length 0 ne { (serverdict is not empty) = } if\n"
             "userdict (%%DSCDict) cvn get gcheck { (%%DSCDict is global) = } if\n"
             "errordict /handleerrorO get errordict /handleerror get ne { (handleerrorO differs) = } if\n";
  // Empty output means every check passed; any printed line names the entry that failed.
  EXPECT_EQ(q5_output(program), "");
}

// Each page-size procedure is looked up by its name, made executable and run, then the PageSize it
// set is printed with ==. When currentpagedevice is missing, the fallback setpagedevice stores the
// requested PageSize in /asked and currentpagedevice hands it back. Ghostscript has a page device,
// so where finds it and the fallback is never defined there.
TEST_F(StartupWorldTest, WhatTheInterpreterIsAndThePageSizesAsGhostscript) {
  // Without a page device of its own (the graphics are not there yet) the
  // program's own stand-ins take the size the procedure asks for.
  expect_as_ghostscript(
      "languagelevel = product type = version type = revision type = buildtime type =\n"
      "/currentpagedevice where { pop } {\n"
      "  /setpagedevice { /PageSize get /asked exch def } def /currentpagedevice { << /PageSize asked >> } def\n"
      "} ifelse\n"
      "[/letter /legal /ledger /tabloid /11x17 /a3 /a4 /a5 /b5]\n"
      "{ dup =print ( ) print cvx exec currentpagedevice /PageSize get == } forall\n");
}

TEST_F(StartupWorldTest, TheDebuggingProceduresPrintTheStacks) {
  // Written beside program.ps so that Run finds it by the same relative name.
  q5_test::write_file(folder() / "other.ps", "(other ran) =\n");
  // The expected text shows =ds listing the inner dictionary before the outer one, each followed
  // by --; xpstack printing the operands top first and then the dictionary begun; prompt printing
  // PS>; and Run printing the file name before that file's output.
  EXPECT_EQ(q5_output("1 dict dup /k (v) put =d\n"
                      "2 dict begin /a 1 def 1 dict begin /b /n def =ds end end\n"
                      "1 (x) 2 dict begin /c [1] def xpstack end clear\n"
                      "prompt (\\n) print (other.ps) Run\n"),
            "/k (v)\n/b /n\n--\n/a 1\n--\n(x)\n1\n/c [1]\n--\nPS>\nother.ps\nother ran\n");
}

TEST_F(StartupWorldTest, InputProgramsReadBinaryTokens) {
  // Token 132: a 32-bit integer, high-order byte first.
  EXPECT_EQ(q5_output(std::string("currentobjectformat =\n\x84\x00\x00\x01\x00 =\n", 30)), "2\n256\n");
}

TEST_F(StartupWorldTest, GenericInstancesInLocalAndGlobalVmAsGhostscript) {
  // The line /never /Generic undefineresource must not raise an error, since q5_output fails any
  // run that ends in one. The save and restore pair checks that an instance defined after save is
  // gone once restore runs.
  expect_as_ghostscript(
      "/a 5 dict /Generic defineresource wcheck =\n"
      "/a /Generic resourcestatus pstack clear\n"
      // A local instance hides a global one; undefining it in local mode
      // leaves the global one, in global mode both go.
      "true setglobal /b 5 dict /Generic defineresource pop false setglobal\n"
      "/b 3 dict /Generic defineresource pop\n"
      "/b /Generic undefineresource /b /Generic resourcestatus pstack clear\n"
      "/b /Generic undefineresource /b /Generic resourcestatus pstack clear\n"
      "true setglobal /c 5 dict /Generic defineresource pop false setglobal\n"
      "/c 3 dict /Generic defineresource pop\n"
      "true setglobal /c /Generic undefineresource false setglobal /c /Generic resourcestatus =\n"
      "/never /Generic undefineresource\n"
      "save /s 1 /Generic defineresource pop /s /Generic resourcestatus = pop pop restore\n"
      "/s /Generic resourcestatus =\n"
      "/Generic /Category findresource /Category get =\n"
      "/Generic /Category resourcestatus pstack clear\n");
}

TEST_F(StartupWorldTest, ErrorsLeaveTheOperandsAsGhostscript) {
  // pstack runs right after stopped, so the output shows which operands each failing operator left
  // behind, and the errorname follows.
  expect_as_ghostscript(
      "{ /zz /Generic findresource } stopped = pstack clear $error /errorname get =\n"
      "{ /zz /NoSuchCategory findresource } stopped = pstack clear $error /errorname get =\n"
      // A local instance cannot be defined in global VM.
      "{ /g 1 dict true setglobal /Generic defineresource } stopped = false setglobal\n"
      "$error /errorname get = clear\n"
      "{ null 1 /Generic defineresource } stopped = $error /errorname get = clear\n"
      "{ (*) { = } 2 string /Generic resourceforall } stopped = $error /errorname get = clear\n");
}

TEST_F(StartupWorldTest, TemplatesPickTheInstancesAsGhostscript) {
  // Instances are keyed by names and by strings, so (d) and (abcd) test that templates also match
  // string keys; Gd is the only global one.
  std::string program =
      "[/Abc /AXc /Abbc (d) (abcd) /dd /xd] { 1 /Generic defineresource pop } forall\n"
      "true setglobal /Gd 1 /Generic defineresource pop false setglobal\n";
  // Each template prints every match prefixed with the template, so after sorting each line still
  // shows which template it came from; zz is expected to match nothing.
  for (const char* t : {"A?c", "*d", "*", "A*", "*b*c", "zz"})
    program += std::string("(") + t + ") { (" + t + ": ) print = } 100 string /Generic resourceforall\n";
  // Checked before q5 runs, so without Ghostscript neither interpreter is started.
  if (!q5::testing::have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  std::string ours = q5_output(program);
  // Sorted because the enumeration order is not fixed by the language, only the set of matches.
  EXPECT_EQ(sorted_lines(ours), sorted_lines(q5::testing::run_ghostscript(program))) << ours;
}

TEST_F(StartupWorldTest, TheEnumerationRunsWithTheCallersDictionariesAsGhostscript) {
  // The procedure must see the caller's dictionary stack: the same countdictstack, userdict
  // current, and /seen and /inner defined in the caller's current dictionary. After an error
  // inside the procedure, countdictstack must be back to its count before the call.
  expect_as_ghostscript(
      "/a 1 /Generic defineresource pop countdictstack =\n"
      "(a) { cvn /seen exch def countdictstack = currentdict userdict eq = } 10 string /Generic resourceforall\n"
      "currentdict /seen known = seen == countdictstack =\n"
      "1 dict begin (a) { pop /inner 5 def } 10 string /Generic resourceforall currentdict /inner known = end\n"
      "{ (a) { pop nosuchname } 10 string /Generic resourceforall } stopped = countdictstack =\n");
}

TEST_F(StartupWorldTest, LocalInstancesComeFirstAndExitEndsTheEnumeration) {
  // The unsorted expectation fixes q5's order: local instances l and 5 in the order they were
  // defined, then global g. The counter line exits on the second instance and prints 2. In global
  // allocation mode only g is listed.
  EXPECT_EQ(q5_output("true setglobal /g 1 /Generic defineresource pop false setglobal\n"
                      "/l 1 /Generic defineresource pop 5 2 /Generic defineresource pop\n"
                      "(*) { = } 10 string /Generic resourceforall\n"
                      "0 (*) { pop 1 add dup 2 eq { exit } if } 10 string /Generic resourceforall =\n"
                      "true setglobal (*) { = } 10 string /Generic resourceforall\n"),
            "l\n5\ng\n2\ng\n");
}

TEST_F(StartupWorldTest, EveryCategoryIsThereAndNewOnesStartFromGeneric) {
  // The count of 31 matches the 31 names in the list that follows; for each of them the category
  // dictionary's /Category entry must equal its own name.
  EXPECT_EQ(q5_output("0 (*) { pop 1 add } 20 string /Category resourceforall =\n"
                      "[/CIDFont /CMap /Category /ColorRendering /ColorRenderingType /ColorSpace\n"
                      " /ColorSpaceFamily /Emulator /Encoding /FMapType /Filter /Font /FontSet /FontType\n"
                      " /Form /FormType /FunctionType /Generic /HWOptions /Halftone /HalftoneType\n"
                      " /IODevice /IdiomSet /ImageType /InkParams /OutputDevice /Pattern /PatternType\n"
                      " /ProcSet /ShadingType /TrapParams]\n"
                      "{ dup /Category findresource /Category get ne { (wrong) = } if } forall\n"
                      // A category made from a copy of Generic's procedures keeps
                      // its instances apart.
                      "true setglobal\n"
                      "/Mine /Generic /Category findresource dup length dict copy /Category defineresource\n"
                      "/Category get =\n"
                      "false setglobal\n"
                      "/x 42 /Mine defineresource pop /x /Mine findresource =\n"
                      "/x /Generic resourcestatus =\n"
                      "(*) { = } 10 string /Mine resourceforall\n"
                      // A category must be a global dictionary.
                      "{ /Local 1 dict /Category defineresource } stopped = $error /errorname get = clear\n"
                      "{ /Number 5 /Category defineresource } stopped = $error /errorname get = clear\n"),
            "31\nMine\n42\nfalse\nx\ntrue\ninvalidaccess\ntrue\ntypecheck\n");
}

TEST_F(StartupWorldTest, ColorSpaceFamilyInstancesAreTheFamiliesSetcolorspaceKnows) {
  // Every family the enumeration lists is tried as a bare name with setcolorspace; only an
  // undefined error prints "unknown" and the name. Other errors are dropped, and any family in the
  // fixed list that is missing prints "missing". So the whole output must be just the two status
  // results.
  EXPECT_EQ(q5_output("/Separation /ColorSpaceFamily resourcestatus = pop pop "
                      "/NoSuchFamily /ColorSpaceFamily resourcestatus =\n"
                      // A bare name may lack the space's parameters, but the
                      // family itself is never unknown.
                      "(*) { cvn dup { setcolorspace } stopped {\n"
                      "  $error /errorname get /undefined eq { (unknown ) print = } { pop } ifelse\n"
                      "} { pop } ifelse clear } 100 string /ColorSpaceFamily resourceforall\n"
                      "[/Separation /DeviceRGB /DeviceCMYK /DeviceN /Indexed /Pattern /DeviceGray] "
                      "{ /ColorSpaceFamily resourcestatus { pop pop } { (missing) = } ifelse } forall\n"),
            "true\nfalse\n");
}

TEST_F(StartupWorldTest, ColourRenderingAndHalftoneTypesAreListed) {
  // findcolorrendering leaves a name and then a boolean, so = = prints the boolean first: false,
  // then DefaultColorRendering. Halftone types 1 to 6 and 10 must be present, and 7 must not.
  EXPECT_EQ(q5_output("/Perceptual findcolorrendering = =\n"
                      "/DefaultColorRendering /ColorRendering findresource dup setcolorrendering\n"
                      "currentcolorrendering eq =\n"
                      "1 /ColorRenderingType resourcestatus { pop pop (ok) = } if\n"
                      "[1 2 3 4 5 6 10] { /HalftoneType resourcestatus { pop pop } { (missing) = } ifelse } forall\n"
                      "7 /HalftoneType resourcestatus =\n"
                      "[/CIEBasedA /CIEBasedABC /CIEBasedDEF /CIEBasedDEFG]\n"
                      "{ /ColorSpaceFamily resourcestatus { pop pop } { (missing) = } ifelse } forall\n"),
            "false\nDefaultColorRendering\ntrue\nok\nfalse\n");
}

TEST_F(StartupWorldTest, FilterInstancesAreTheFiltersTheFilterOperatorKnows) {
  EXPECT_EQ(q5_output("/FlateDecode /Filter resourcestatus = pop pop /NoSuchDecode /Filter resourcestatus =\n"
                      // Each listed filter is known (it may still want other operands).
                      "(*) { cvn dup { 100 string exch filter } stopped {\n"
                      "  $error /errorname get /undefined eq { (unknown ) print = } { pop } ifelse\n"
                      "} { pop } ifelse clear } 100 string /Filter resourceforall\n"),
            "true\nfalse\n");
  // The list in the start-up PostScript is kept by hand: it must name every
  // filter of the operator's table, no more and no fewer.
  std::istringstream listed(q5_output("(*) { = } 100 string /Filter resourceforall\n"));
  // The enumeration's names, one per line.
  std::vector<std::string> names;
  for (std::string line; std::getline(listed, line);) names.push_back(line);
  std::vector<std::string> known;
  // The names from the filter operator's own table in C++, against which the hand-kept PostScript
  // list is checked.
  for (std::string_view name : q5::filter_kind_names()) known.emplace_back(name);
  std::sort(names.begin(), names.end());
  std::sort(known.begin(), known.end());
  // Both lists are sorted first, so only their contents count; a name listed twice or a name
  // missing on either side makes the vectors differ.
  EXPECT_EQ(names, known);
}

TEST_F(StartupWorldTest, FontsAreTheFontDirectoriesEntries) {
  // A font the acceptance takes: a Type 3 font with its required entries.
  EXPECT_EQ(q5_output("/t3 { << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding [] "
                      "/BuildChar 0 array cvx >> } def\n"
                      "/F1 t3 /Font defineresource pop\n"
                      "FontDirectory /F1 known = GlobalFontDirectory /F1 known =\n"
                      "/F1 /Font findresource /FontType get =\n"
                      "(F*) { = } 100 string /Font resourceforall\n"
                      // A global font is in both directories; undefined in local
                      // mode it goes from the local one first.
                      "true setglobal /F2 t3 /Font defineresource pop false setglobal\n"
                      "FontDirectory /F2 known = GlobalFontDirectory /F2 known =\n"
                      "/F2 /Font undefineresource FontDirectory /F2 known = GlobalFontDirectory /F2 known =\n"
                      "/F2 /Font undefineresource GlobalFontDirectory /F2 known =\n"),
            "true\nfalse\n3\nF1\ntrue\ntrue\nfalse\ntrue\nfalse\n");
}

TEST_F(StartupWorldTest, IdiomSetsReplaceProceduresThatBindMeets) {
  // Without IdiomRecognition, bind leaves {1 --add--} with the operator bound in. With it on, the
  // set replaces the procedure with its unbound partner {2 add}. Once the set is undefined, bind
  // gives {1 --add--} again.
  EXPECT_EQ(q5_output("/Good << /i [ { 1 add } bind { 2 add } ] >> /IdiomSet defineresource pop\n"
                      "{ 1 add } bind ==\n"
                      "<< /IdiomRecognition true >> setuserparams\n"
                      "{ 1 add } bind ==\n"
                      "/Good /IdiomSet undefineresource\n"
                      "{ 1 add } bind ==\n"
                      // A set the tables cannot take is refused and not kept.
                      "{ /Bad << /x 7 >> /IdiomSet defineresource } stopped = $error /errorname get = clear\n"
                      "/Bad /IdiomSet resourcestatus =\n"),
            "{1 --add--}\n{2 add}\n{1 --add--}\ntrue\ntypecheck\nfalse\n");
}

TEST_F(StartupWorldTest, TheImageHoldsTheNamesOfItsTable) {
  // The names the image is known to hold, by dictionary; a line for each
  // one missing. Names of PDF support that has no role in this reader
  // (BoldHints, FuncDefaults, MappedFonts and the like) are not among them.
  struct NAMES {
    const char* dict;
    // Names separated by spaces, read one at a time with >>.
    const char* names;
  } tables[] = {
      {"systemdict",
       ".error = == =d =ds =print Run findencoding findfont handleerror prompt pstack stack xpstack "
       "findcolorrendering showpage writedirectstring $error ==dict GlobalFontDirectory SharedFontDirectory "
       "errordict globaldict serverdict shareddict statusdict systemdict userdict ISOLatin1Encoding "
       "StandardEncoding =string product version buildtime languagelevel revision false true null FontDirectory"},
      {"1183615869 internaldict",
       "FlxProc GlobalResourceDir LocalIdiomLookup PDFSupport ResourceCategories ResourceDir stdinbuf"},
      {"PDFSupport",
       "PDFbeginpage PDFbeginref PDFpasscolorant PDFstartinterpret PDFtranslateblackgeneration "
       "PDFtranslatecolorspace PDFtranslatefont PDFtranslatefunction PDFtranslatehalftone PDFtranslatepattern "
       "PDFtranslateshading PDFtranslatetransfer PDFtranslateundercolorremoval PDFWRLookupSpot computembox "
       "doEncode findfontsubst loadfont loadfontfromfile lookuppageinfo translatespot ColorSpaceTrans NamedSpots "
       "ExpertEncoding"},
      {"statusdict", "generateoutputfilename generatedosoutputname getpagecolorinfo writedirectstring"},
      {"$error",
       "cleanup dstack dstackarray errorinfo errorname estack estackarray inerror newerror ostack ostackarray"},
      // quit is systemdict's operator here, found from userdict too.
      {"userdict",
       "start %%DSCDict letter a4 findcmykcustomcolor setcustomcolor customcolorimage separationimage "
       "setseparationgray"},
      {"errordict",
       "configurationerror dictfull dictstackoverflow dictstackunderflow execstackoverflow handleerror interrupt "
       "invalidaccess invalidcontext invalidexit invalidfileaccess invalidfont invalidid invalidrestore ioerror "
       "limitcheck nocurrentpoint rangecheck stackoverflow stackunderflow syntaxerror timeout typecheck undefined "
       "undefinedfilename undefinedresource undefinedresult unmatchedmark unregistered VMerror handleerrorO"},
  };
  std::string program;
  // One line per name; known not prints the dictionary and the name only when the name is absent.
  // The dictionary text is pasted in as it stands, so the entry with internaldict is an expression
  // that leaves a dictionary.
  for (const NAMES& t : tables) {
    std::istringstream words(t.names);
    for (std::string name; words >> name;)
      program += std::string(t.dict) + " (" + name + ") cvn known not { (" + t.dict + " " + name + ") = } if\n";
  }
  EXPECT_EQ(q5_output(program), "");
}

// A custom colour that is not [cyan magenta yellow black name] stops the
// procedure that was given it, named as the offending command; a good one
// works in global allocation mode too (a local data source included).
TEST_F(StartupWorldTest, CustomColourProceduresCheckTheirColour) {
  // Closes the procedure that each case opens and prints the error name and the offending command
  // on one line; cvs into a 20-character string suits error names as short as the typecheck
  // expected here.
  const std::string report = " } stopped pop $error /errorname get 20 string cvs print ( ) print $error /command get = clear\n";
  // Three bad inputs: an array of 3 elements, a colour made by findcmykcustomcolor with 42 where a
  // name was expected, and a string given where a custom colour array was expected. Each must be
  // reported against the procedure that received it.
  EXPECT_EQ(q5_output("{ [1 2 3] 1 setcustomcolor" + report + "{ 0 0 0 1 42 findcmykcustomcolor 1 setcustomcolor" +
                      report + "{ 1 1 8 [1 0 0 1 0 0] {<00>} (Gold) customcolorimage" + report),
            "typecheck setcustomcolor\ntypecheck setcustomcolor\ntypecheck customcolorimage\n");
  // The colour is made in global allocation mode, while the image's data procedure was defined
  // earlier in local VM.
  const std::string global = q5_output(
      "/data {<00ff>} def true setglobal 0 0.5 1 0 (Gold) findcmykcustomcolor\n"
      "{ dup 0.5 setcustomcolor 2 1 8 [2 0 0 1 0 0] /data load 6 -1 roll customcolorimage } stopped =\n");
  // Only the first line, the result of stopped, is checked; substr does not throw when the output
  // is shorter, the comparison just fails.
  EXPECT_EQ(global.substr(0, 6), "false\n") << global;
}

TEST_F(StartupWorldTest, PdfmarkIsDroppedUnlessTheProgramDefinesIt) {
  struct CASE {
    const char* name;
    const char* program;
    const char* printed;
  } cases[] = {
      {"without the guard", "[ /TrimBox [10 10 200 200] /PAGE pdfmark\n", ""},
      {"with the guard", "/pdfmark where { pop } { userdict /pdfmark /cleartomark load put } ifelse\n"
                         "[ /Title (A job) /DOCINFO pdfmark\n", ""},
      {"defined by the program", "/pdfmark { (own pdfmark) = cleartomark } def\n[ /PAGE pdfmark\n", "own pdfmark\n"},
  };
  for (const CASE& c : cases) {
    // Each entry of kWorkFilePaths is a list of leading arguments; its first element names the
    // path in the trace.
    for (const std::vector<std::string>& path : q5_test::kWorkFilePaths) {
      SCOPED_TRACE(std::string(c.name) + " through " + path.front());
      // Removing job.pdf first means a file left by an earlier iteration cannot satisfy the page
      // count.
      fs::remove(folder() / "job.pdf");
      q5_test::write_file(folder() / "job.ps",
                          std::string("%!PS\n") + c.program + "0.5 setgray 0 0 100 100 rectfill showpage\n");
      std::vector<std::string> args = path;
      args.push_back("job.ps");
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
      // find on an empty string returns 0, so this check only has an effect in the case that
      // expects printed text.
      EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
      // The page is in the work file.
      int status = 0;
      const std::string pages =
          q5::testing::command_output("qpdf --show-npages '" + (folder() / "job.pdf").string() + "'", &status);
      // A shell exit status of 127 means the command was not found.
      ASSERT_NE(status, 127) << "qpdf is missing: install the Debian package qpdf (scripts/setup)";
      // The one showpage must give exactly one page in every case.
      EXPECT_EQ(pages, "1\n");
    }
  }
}

}  // namespace
