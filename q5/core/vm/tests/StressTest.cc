// The stress suite of procedure sources and targets: for every filter kind,
// procedures that allocate a megabyte per call, collect, try to restore what
// is being read, or rewrite and grow the operand stack, read through every
// reading operator (and token) or written through. Errors are expected and
// ignored; what must hold is that nothing crashes (the sanitizer build runs
// this), that every program returns to the caller, and that the VM is still
// consistent for a full collection after each one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "q5/core/filters/FilterOp.h"
#include "q5/core/vm/tests/SafetyTestSupport.h"

namespace q5::testing {
namespace {

// What the procedure does before it answers.
const char* const behaviours[] = {
    "16 { 65535 string pop } repeat",  // a megabyte per call
    "1 vmreclaim",
    "mark { sv restore } stopped cleartomark",
    "count 2 ge { exch } if mark 10000 { [ 1 ] } repeat cleartomark",
};

// How the filter's file is used.
const char* const readers[] = {
    "100 string readstring", "100 string readhexstring", "100 string readline", "token", "bytesavailable", "read",
    "dup flushfile closefile",
};

bool is_decoder(std::string_view kind) { return kind.ends_with("Decode"); }

// Operands between the source or target and the filter's name.
std::string arguments(std::string_view kind) {
  if (kind == "SubFileDecode") return "0 (EOD)";
  if (kind.starts_with("CCITTFax") || kind == "DCTEncode") return "<< /Columns 8 /Rows 8 /Colors 1 >>";
  return "";
}

// Runs the program under stopped, undoes its save (the program may have
// done so itself), then a full collection; all must come back to the
// caller.
void expect_survives(const std::string& program) {
  int status = eval("{ " + program + " } stopped pop clear { sv restore } stopped pop clear");
  ASSERT_EQ(status, 0) << program;
  ASSERT_EQ(eval("1 vmreclaim"), 0) << "after " << program;
}

TEST(ProcedureStreamStress, EveryFilterKindSurvivesHostileProcedures) {
  register_safety_operators();
  for (std::string_view kind : filter_kind_names()) {
    safety_interpreter();
    for (const char* behaviour : behaviours) {
      const std::string prelude = "/sv save def /n 0 def ";
      if (is_decoder(kind)) {
        const std::string source = "{ /n n 1 add def " + std::string(behaviour) +
                                   " n 2 le { (3132 3334>) } { () } ifelse } ";
        for (const char* reader : readers)
          expect_survives(prelude + source + arguments(kind) + " /" + std::string(kind) + " filter " + reader);
      } else {
        const std::string target = "{ " + std::string(behaviour) + " pop pop 200 string } ";
        expect_survives(prelude + target + arguments(kind) + " /" + std::string(kind) +
                        " filter dup 500 string writestring dup (abc) writestring dup flushfile closefile");
      }
    }
  }
}

TEST(ProcedureStreamStress, ProceduresBelowChainsOfFilters) {
  register_safety_operators();
  safety_interpreter();
  for (const char* behaviour : behaviours) {
    const std::string source =
        "/sv save def /n 0 def { /n n 1 add def " + std::string(behaviour) +
        " n 5 le { (<~ 363136323633 ~>) } { () } ifelse } /ASCII85Decode filter /ASCIIHexDecode filter ";
    for (const char* reader : readers) expect_survives(source + reader);
    expect_survives("/sv save def /t { " + std::string(behaviour) +
                    " pop pop 50 string } /NullEncode filter /ASCIIHexEncode filter /ASCII85Encode filter "
                    "def 20 { t (some bytes) writestring } repeat t closefile");
  }
}

}  // namespace
}  // namespace q5::testing
