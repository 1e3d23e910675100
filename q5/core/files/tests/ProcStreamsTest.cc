// Procedures as data sources and targets.
#include <gtest/gtest.h>

#include <string>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/ProcStreams.h"
#include "q5/core/tests/PsHarness.h"

namespace q5::testing {
namespace {

OBJ user_value(const char* key) {
  OBJ* v = dict_get(roots.userdict, name_obj(name_lookup_or_add(key)));
  return v ? *v : null_obj();
}

// Every byte until end of data.
std::string read_all(FILTER* s) {
  std::string out;
  for (int c; (c = s->getc()) >= 0;) out += static_cast<char>(c);
  return out;
}

// The procedure left on the stack by the program, popped.
OBJ proc_from(const char* program) {
  EXPECT_EQ(eval(program), 0);
  OBJ p = *opnd(1);
  op_pop(1);
  return p;
}

TEST(ProcSourceTest, ReadsWhatTheProcedureReturnsUntilEmpty) {
  fresh_interpreter();
  OBJ proc = proc_from(
      "/calls 0 def { /calls calls 1 add def calls 1 eq { (ab) } if calls 2 eq { (c) } if calls 3 eq { () } if }");
  FILTER* s = make_source(proc);
  EXPECT_EQ(user_value("calls").ivalue(), 0);  // not called before data is needed
  EXPECT_EQ(read_all(s), "abc");
  EXPECT_EQ(s->getc(), -1);
  EXPECT_EQ(user_value("calls").ivalue(), 3);  // the empty string ended the data for good
  EXPECT_EQ(op_count(), 0);
}

TEST(ProcSourceTest, ProcedureMustLeaveExactlyOneString) {
  for (const char* p : {"{ (a) (b) }", "{ 5 }", "{ }"}) {
    fresh_interpreter();
    FILTER* s = make_source(proc_from(p));
    EXPECT_EQ(status_of([&] { s->getc(); }), E_ioerror) << p;
  }
}

TEST(ProcSourceTest, ScannerReadsTokensFromAProcedure) {
  fresh_interpreter();
  FILTER* s = make_source(proc_from("/n 0 def { /n n 1 add def n 1 eq { (1 2 ) } if n 2 eq { (add) } if n 3 eq { () } if }"));
  push_file_object(s);
  opnd(1)->set_exec(true);
  OBJ file = *opnd(1);
  op_pop(1);
  EXPECT_EQ(interpret(file), U_terminated);
  EXPECT_EQ(stack_text(), "3");
}

TEST(ProcTargetTest, CloseCallsTheProcedureWithTheBytesAndFalse) {
  fresh_interpreter();
  OBJ buf = make_string(16);
  dict_put(roots.userdict, name_obj(name_lookup_or_add("buf")), buf, NEED_WRITE);
  FILTER* t = make_target(proc_from("/calls 0 def { /more exch def /got exch def /calls calls 1 add def buf }"));
  EXPECT_EQ(user_value("calls").ivalue(), 0);
  t->write("0123456789", 10);
  // The first call passed an empty string and asked for more.
  EXPECT_EQ(user_value("calls").ivalue(), 1);
  EXPECT_EQ(user_value("got").size, 0);
  EXPECT_EQ(ps_text(user_value("more")), "true");
  t->close();
  EXPECT_EQ(user_value("calls").ivalue(), 2);
  EXPECT_EQ(ps_text(user_value("got")), "(0123456789)");
  EXPECT_EQ(ps_text(user_value("more")), "false");
  EXPECT_EQ(op_count(), 0);
}

TEST(ProcTargetTest, FullBufferIsHandedOverAndAnEmptyOneRefused) {
  fresh_interpreter();
  dict_put(roots.userdict, name_obj(name_lookup_or_add("buf")), make_string(4), NEED_WRITE);
  FILTER* t = make_target(proc_from("{ /more exch def /got exch def buf }"));
  t->write("abcdef", 6);
  // The second call got the four bytes of the full buffer (which the
  // procedure hands back again, so they are overwritten afterwards).
  EXPECT_EQ(user_value("got").size, 4);
  EXPECT_EQ(ps_text(user_value("more")), "true");
  t->close();
  EXPECT_EQ(ps_text(user_value("got")), "(ef)");
  EXPECT_EQ(ps_text(user_value("more")), "false");

  fresh_interpreter();
  FILTER* empty = make_target(proc_from("{ pop pop () }"));
  EXPECT_EQ(status_of([&] { empty->putc('x'); }), E_ioerror);
}

}  // namespace
}  // namespace q5::testing
