#include "q5/core/files/Resources.h"

#include <algorithm>

#include "q5/core/language/Idioms.h"
#include "q5/core/language/Params.h"
#include "q5/core/tests/SystemOpsTestSupport.h"

namespace q5::testing {
namespace {

// Runs a program that leaves one dictionary, in global or local VM.
OBJ make_dict_by_program(const std::string& program, bool global) {
  bool was = vm_modes.global_mode;
  vm_modes.global_mode = global;
  update_vm_modes();
  EXPECT_EQ(eval(program), 0) << program;
  OBJ d = *opnd(1);
  op_pop(1);
  vm_modes.global_mode = was;
  update_vm_modes();
  EXPECT_EQ(d.objtype(), DICT);
  return d;
}

void put(const OBJ& dict, const char* key, const OBJ& value) { dict_put(dict, name_obj(key), value, NEED_WRITE); }

// A fresh interpreter with the category Test, whose instances are the local
// /Abc (AXc) /Abbc /abcd /d and 5, and the global /Glob.
void interpreter_with_test_category(const std::string& implementation) {
  fresh_system_interpreter();
  put(roots.userdict, "genericresourceforall", *dict_get(roots.internaldict, name_obj("genericresourceforall")));
  put(resource_categories(), "Test", make_dict_by_program(implementation, true));
  OBJ local = make_dict_by_program("<< /Test << /Abc 1 (AXc) 2 /Abbc 3 /abcd 4 /d 5 5 6 >> >>", false);
  OBJ global = make_dict_by_program("<< /Test << /Glob 1 >> >>", true);
  put(roots.internaldict, "ResourceDir", local);
  put(roots.internaldict, "GlobalResourceDir", global);
}

const std::string kImplementation =
    "<< /Category /Test /FindResource { pop pop 42 } /ResourceStatus { pop nosuchname } "
    "/DefineResource { pop exch pop } /UndefineResource { pop pop } "
    "/ResourceForAll { pop genericresourceforall } >>";

std::string run_in_category(const std::string& program) {
  interpreter_with_test_category(kImplementation);
  int status = eval(program);
  return status ? std::string("unwound ") + error_name(status) : stack_text();
}

// The strings a program left, sorted (slot order is the table's own).
std::vector<std::string> sorted_results(const std::string& program) {
  interpreter_with_test_category(kImplementation);
  EXPECT_EQ(eval(program), 0);
  std::vector<std::string> out;
  for (int i = op_count(); i >= 1; --i) out.push_back(ps_text(*opnd(i)));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ResourceTemplateTest, Matching) {
  struct Case {
    const char* tmpl;
    const char* text;
    bool match;
  } cases[] = {
      {"*", "anything", true}, {"*", "", true},       {"A?c", "Abc", true},  {"A?c", "AXc", true},
      {"A?c", "Abbc", false},  {"*d", "d", true},     {"*d", "abcd", true},  {"*d", "abc", false},
      {"a*b*c", "aXbYc", true}, {"abc", "ABC", false}, {"a**", "a", true},   {"?", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(resource_template_match(c.tmpl, c.text), c.match) << c.tmpl << " " << c.text;
  EXPECT_FALSE(resource_template_match(std::string(300, '*') + "b", std::string(60000, 'a')));
}

TEST(ResourcesTest, OperatorsDispatchToTheCategory) {
  EXPECT_EQ(run_in_category("/k /Test findresource"), "42");
  EXPECT_EQ(run_in_category("/k (v) /Test defineresource"), "(v)");
  EXPECT_EQ(run_in_category("/k /Test undefineresource countdictstack"), "3");
  EXPECT_EQ(run_in_category("{ /k /Nope findresource } stopped"), "/k /Nope /undefined true");
  EXPECT_EQ(run_in_category("{ null /Test findresource } stopped"), "null /Test /typecheck true");
  EXPECT_EQ(run_in_category("{ /k (Test) findresource } stopped"), "/k (Test) /typecheck true");
  // An error inside the category's procedure leaves the operator's operands
  // and the dictionary stack as they were.
  EXPECT_EQ(run_in_category("{ /k /Test resourcestatus } stopped countdictstack"), "/k /Test true 3");
}

TEST(ResourcesTest, ResourceForAllEnumeratesLocalThenGlobal) {
  EXPECT_EQ(sorted_results("(A?c) { copystring } 100 string /Test resourceforall"),
            (std::vector<std::string>{"(AXc)", "(Abc)"}));
  EXPECT_EQ(sorted_results("(*d) { copystring } 100 string /Test resourceforall"),
            (std::vector<std::string>{"(abcd)", "(d)"}));
  // "*" offers every key, also those that are neither names nor strings.
  EXPECT_EQ(run_in_category("(*) { pop 1 } 100 string /Test resourceforall count"), "1 1 1 1 1 1 1 7");
  EXPECT_EQ(run_in_category("(G*) { copystring } 100 string /Test resourceforall"), "(Glob)");
  EXPECT_EQ(run_in_category("(*) { pop exit } 100 string /Test resourceforall count"), "0");
  auto ends_with = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(ends_with(run_in_category("{ (*) { } 2 string /Test resourceforall } stopped"), " /rangecheck true"));
  EXPECT_TRUE(ends_with(run_in_category("{ (*) 5 100 string /Test resourceforall } stopped count"),
                        " /Test /typecheck true 6"));
}

TEST(ResourcesTest, RestoreInTheProcedureCannotFreeWhatTheEnumerationHolds) {
  // Procedure and scratch string made after the save: restoring as the
  // procedure's last act would free them while the enumeration goes on.
  EXPECT_EQ(run_in_category("{ /sv save def (*) { pop sv restore } 100 string /Test resourceforall } stopped"),
            "-savetype- /invalidrestore true");
  // A save and restore inside the procedure frees nothing it holds.
  EXPECT_EQ(run_in_category("{ (*) { pop save restore } 100 string /Test resourceforall } stopped"), "false");
}

TEST(ResourcesTest, GlobalModeSkipsLocalInstances) {
  interpreter_with_test_category(kImplementation);
  vm_modes.global_mode = true;
  update_vm_modes();
  ASSERT_EQ(eval("(*) { copystring } 100 string /Test resourceforall"), 0);
  EXPECT_EQ(stack_text(), "(Glob)");
}

TEST(IdiomTest, DigestNames) {
  fresh_system_interpreter();
  auto digest = [](const std::string& program) {
    EXPECT_EQ(eval(program), 0);
    std::string text = object_digest_text(*opnd(1));
    op_pop(1);
    return text;
  };
  std::string a = digest("{ 1 2 add }");
  EXPECT_EQ(a.size(), 22u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz|ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos);
  EXPECT_EQ(digest("{ 1.0 2 add }"), a);
  EXPECT_EQ(digest("[ 1 2 /add ]"), a);  // literal and executable, names and strings alike
  EXPECT_NE(digest("{ 1 3 add }"), a);
  EXPECT_NE(digest("{ 1.5 2 add }"), a);
  EXPECT_EQ(digest("5"), digest("(x)"));  // what is not an array serialises to nothing
  OBJ cyclic = make_array(1, current_alloc_vm_byte());
  array_elements(cyclic)[0] = cyclic;
  EXPECT_EQ(object_digest_text(cyclic).size(), 22u);
  EXPECT_EQ(run("idict begin { 1 2 add } arraytoname end"), "/" + a);
}

TEST(IdiomTest, RebuiltTablesReplaceProcedures) {
  fresh_system_interpreter();
  OBJ sets = make_dict_by_program("<< /IdiomSet << /Mine << /p [ { 1 2 add } { 3 } ] /none null >> >> >>", false);
  put(roots.internaldict, "ResourceDir", sets);
  ASSERT_EQ(eval("idict begin @idiomschanged end { 1 2 add } { 1 2 sub }"), 0);
  auto lookup = [](int depth) {
    std::swap(*opnd(1), *opnd(depth));
    EXPECT_EQ(run_framed([] { idiom_lookup(); }), 0);
    std::swap(*opnd(1), *opnd(depth));
  };
  lookup(1);
  lookup(2);
  EXPECT_EQ(stack_text(), "{3} {1 2 sub}");
  // A local replacement does not stand in for a procedure in global VM.
  op_clear();
  ASSERT_EQ(eval("{ 1 2 add }"), 0);
  opnd(1)->vm = 0;
  lookup(1);
  EXPECT_EQ(stack_text(), "{1 2 add}");
  op_clear();
  OBJ bad = make_dict_by_program("<< /IdiomSet << /Bad << /p [ { 1 } ] >> >> >>", false);
  put(roots.internaldict, "ResourceDir", bad);
  ASSERT_EQ(eval("{ idict begin @idiomschanged } stopped"), 0);
  EXPECT_EQ(stack_text(), "/rangecheck true");
}

}  // namespace
}  // namespace q5::testing
