/*
 * Implements the PostScript operators that set and read the transfer, black-generation and
 * undercolour-removal procedures. Each set operator first checks all its procedure operands. It
 * then runs each procedure 256 times through sample_procedure to build a SAMPLED_TABLE, installs
 * the result in the graphics state and gives the current colour a new id. Each current operator
 * pushes the stored procedure back, or an empty executable array when no sampled table is present.
 * Table ids come from a file-wide counter that a reset hook restarts at 1, and colorpipe_gc_mark
 * keeps every stored procedure reachable for the collector.
 */
#include "q5/graphics/color/Transfer.h"

#include <algorithm>
#include <cmath>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// Next id handed to a finished table. sample_procedure takes it and increments it, and
// reset_table_ids starts it again at 1.
std::int32_t next_table_id = 1;

void reset_table_ids() { next_table_id = 1; }

// Null for a missing table or one of another kind; callers treat null as the identity.
const SAMPLED_TABLE* sampled(const TRANSFERTABLE* t) { return dynamic_cast<const SAMPLED_TABLE*>(t); }

// The procedure operand at depth n: typecheck unless an array,
// invalidaccess without execute access.
const OBJ& procedure_operand(int n) {
  OBJ* o = opnd(n);
  if (o->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(o, NEED_EXECUTE);
  return *o;
}

// Glyph-cache mode is refused first, then the operand count, then every operand from the deepest
// up, so nothing in the graphics state changes until all operands have passed.
void check_settable(int operands) {
  if (gstate.devicemode == DEVICEMODE_GLYPH_CACHE) raise_undefined();
  check_stack_count(operands);
  for (int i = operands; i >= 1; --i) procedure_operand(i);
}

// A missing or non-sampled table is given back as an empty executable array, which leaves its
// operand unchanged when run.
void push_procedure(const TRANSFERTABLE* t) {
  check_room(1);
  const SAMPLED_TABLE* s = sampled(t);
  if (s) {
    ps_push(s->proc);
    return;
  }
  OBJ empty = make_array(0, current_alloc_vm_byte());
  empty.set_exec(true);
  ps_push(empty);
}

// Only a PROC_TRANSFER has per-component tables; any other transfer, or none, yields null.
const TRANSFERTABLE* component_table(const COLORPIPE& pipe, int component) {
  const auto* t = dynamic_cast<const PROC_TRANSFER*>(pipe.transfer.get());
  return t ? &t->table(component) : nullptr;
}

void op_settransfer(OBJ*) {
  check_settable(1);
  auto transfer = common::MakeRef<PROC_TRANSFER>();
  common::Ref<SAMPLED_TABLE> table = sample_procedure(*opnd(1), 0, 1);
  // All four slots share the one table, so every component reads the same samples.
  for (auto& t : transfer->tables) t = table;
  gstate.transfer = transfer;
  dcolor_new_id(gstate.color);
  op_pop(1);
}

// Slot 3 (gray or black) is the one settransfer fills like the rest, so it stands for the single
// transfer.
void op_currenttransfer(OBJ*) { push_procedure(component_table(gstate, 3)); }

void op_setcolortransfer(OBJ*) {
  check_settable(4);
  auto transfer = common::MakeRef<PROC_TRANSFER>();
  transfer->single = false;
  // The deepest operand is red or cyan, so slot i reads opnd(4 - i): slot 0 takes opnd(4) and slot
  // 3 takes the top.
  for (int i = 0; i < 4; ++i) transfer->tables[i] = sample_procedure(*opnd(4 - i), 0, 1);
  gstate.transfer = transfer;
  dcolor_new_id(gstate.color);
  op_pop(4);
}

void op_currentcolortransfer(OBJ*) {
  check_room(4);
  for (int i = 0; i < 4; ++i) push_procedure(component_table(gstate, i));
}

// The caller passes the lower clamp: 0 for black generation, -1 for undercolour removal, with 1 as
// the upper bound for both.
void set_table(common::Ref<TRANSFERTABLE>& handle, double low) {
  check_settable(1);
  handle = sample_procedure(*opnd(1), low, 1);
  dcolor_new_id(gstate.color);
  op_pop(1);
}

void op_setblackgeneration(OBJ*) { set_table(gstate.black_generation, 0); }
void op_currentblackgeneration(OBJ*) { push_procedure(gstate.black_generation.get()); }
void op_setundercolorremoval(OBJ*) { set_table(gstate.undercolor_removal, -1); }
void op_currentundercolorremoval(OBJ*) { push_procedure(gstate.undercolor_removal.get()); }

const OPENTRY transfer_ops[] = {
    {"settransfer", op_settransfer},
    {"currenttransfer", op_currenttransfer},
    {"setcolortransfer", op_setcolortransfer},
    {"currentcolortransfer", op_currentcolortransfer},
    {"setblackgeneration", op_setblackgeneration},
    {"currentblackgeneration", op_currentblackgeneration},
    {"setundercolorremoval", op_setundercolorremoval},
    {"currentundercolorremoval", op_currentundercolorremoval},
};

void mark_table(const TRANSFERTABLE* t) {
  // A table holding a null procedure has nothing for the collector to mark.
  if (const SAMPLED_TABLE* s = sampled(t); s && s->proc.objtype() != NULLTYPE) gc_mark_object(s->proc);
}

}  // namespace

double SAMPLED_TABLE::lookup(double v) const {
  // v is scaled to a position among the 255 intervals. For example, v = 0.5 gives t = 127.5 and n
  // = 127, so the result lies halfway between samples 127 and 128. A position that truncates to 0
  // or less, or NaN, returns the first sample, and v at or above 1 returns the last.
  const double t = v * (TRANSFER_SAMPLES - 1);
  const double n = std::trunc(t);
  if (!(n > 0)) return samples[0];
  if (n >= TRANSFER_SAMPLES - 1) return samples[TRANSFER_SAMPLES - 1];
  const int i = static_cast<int>(n);
  return samples[i] + (t - n) * (samples[i + 1] - samples[i]);
}

common::Ref<SAMPLED_TABLE> sample_procedure(const OBJ& proc, double low, double high) {
  auto table = common::MakeRef<SAMPLED_TABLE>();
  table->proc = proc;
  FENCED_PROCEDURE_BATCH batch;
  for (int i = 0; i < TRANSFER_SAMPLES; ++i) {
    // Stack depth before the push: whatever the procedure leaves above it is popped below, so
    // results do not pile up over the 256 runs.
    const std::int32_t depth = op_count();
    check_room(1);
    push_real(i * 0.00392156862745098);
    // The table's copy: `proc` may lie on the operand stack, which the push
    // can move.
    run_fenced_color_procedure(table->proc, 1);
    // A procedure that leaves no number of its own is a typecheck.
    if (op_count() <= depth) raise_typecheck();
    // Only the topmost result is taken.
    double r = get_number(opnd(1));
    if (std::isnan(r)) raise_undefinedresult();
    // NaN was refused above, so clamping to low..high is well defined; the result is stored as
    // float.
    table->samples[i] = static_cast<float>(std::clamp(r, low, high));
    op_pop(op_count() - depth);
  }
  // The id is taken only after all 256 samples succeed, so an error raised above leaves the
  // counter unchanged.
  table->id = next_table_id++;
  return table;
}

const SAMPLED_TABLE& PROC_TRANSFER::table(int component) const {
  // A component outside 0..3 falls back to slot 3.
  return *tables[component >= 0 && component < 4 ? component : 3];
}

double PROC_TRANSFER::map(int component, double v) const { return table(component).lookup(v); }

OBJ transfer_procedure(const COLORPIPE& pipe, int component) {
  const SAMPLED_TABLE* s = sampled(component_table(pipe, component));
  return s ? s->proc : null_obj();
}

void colorpipe_gc_mark(const COLORPIPE& pipe) {
  crd_gc_mark(pipe.crd.get());
  mark_table(pipe.black_generation.get());
  mark_table(pipe.undercolor_removal.get());
  // Black generation, undercolour removal and the four transfer slots are marked; slots that share
  // one table are marked more than once.
  for (int i = 0; i < 4; ++i) mark_table(component_table(pipe, i));
}

void register_transfer_operators() {
  register_operators(OPDICT::system, transfer_ops);
  register_reset_hook(reset_table_ids, 1000);
}

}  // namespace q5
