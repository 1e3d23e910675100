/*
 * Keeps one process-wide array of Object slots as an operand stack. Each push builds its value in
 * a fresh top slot obtained from NewTop. MakeArray and MakeDict gather the entries above the
 * topmost mark that lies at or above the floor into one composite, which then takes the mark's
 * slot; PopObject moves it out. ShallowCopy uses this same mark, push, make and pop sequence to
 * rebuild an array or dictionary. Pops and ClearStack clear the slots they release, so the slot
 * the next push takes is already null.
 */
#include "pdfio/Stack.h"

#include <cstring>
#include <new>

#include "pdfio/GuardedArray.h"
#include "pdfio/Limits.h"
#include "pdfio/ThreadCheck.h"

namespace PDFIO {
namespace {

// Slots at and above the count are always null (zero bytes), so a push can
// construct into them without releasing anything.
CGuardedArray& TheStack() {
  // Allocated on first use and never deleted here; ClearStack only frees its storage.
  static auto* stack = new CGuardedArray(sizeof(Object));
  return *stack;
}

// The address can change whenever the array grows, so it is fetched again after every push rather
// than kept.
Object* Slots() { return static_cast<Object*>(TheStack().Data()); }

// Index of the lowest entry FindMark may return; entries below it are not searched.
std::size_t g_floor = 0;

// A fresh slot on top, grown as needed.
Object& NewTop() {
  AssertOwnerThread();
  CGuardedArray& stack = TheStack();
  // Growth happens before the slot at index `count` is handed out, and it may move the array; this
  // is why PushObject copies its argument first.
  stack.Reserve(stack.count);
  // The returned slot is already null, so assigning into it releases nothing.
  return Slots()[stack.count++];
}

// Index of the topmost mark above the floor, or -1.
long FindMark() {
  Object* slots = Slots();
  // Scans from the top down to the floor inclusive: with count 5 and floor 2 it checks indices 4,
  // 3 and 2.
  for (long i = static_cast<long>(TheStack().count) - 1; i >= static_cast<long>(g_floor); --i)
    if (slots[i].Type() == PDFOBJ_MARK) return i;
  return -1;
}

}  // namespace

void PushObject(const Object& object) {
  Object copy(object);  // `object` may live in the stack, which can move
  NewTop() = std::move(copy);
  // The limit is checked after the push, so the offending entry is already on the stack when the
  // overflow is raised.
  if (TheStack().count > static_cast<std::size_t>(kMaxStackEntries)) ThrowStackOverflow();
}

void PushName(Name* atom) { NewTop().SetName(atom); }
void PushString(const char* text) { NewTop() = Object::NewString(text, std::strlen(text)); }
void PushInt(std::int32_t value) { NewTop() = Object::Int(value); }
void PushReal(double value) { NewTop() = Object::Real(value); }
void PushMark() { NewTop() = Object::Mark(); }
void PushBool(bool value) { NewTop() = Object::Bool(value); }
// A fresh slot is already null, so taking it is the whole push.
void PushNull() { NewTop(); }

void Pop(int n) {
  CGuardedArray& stack = TheStack();
  for (int i = 0; i < n; ++i) {
    // An underflow part way through leaves the entries popped before it popped.
    if (stack.count == 0) ThrowStackUnderflow();
    Slots()[--stack.count].Clear();
  }
}

void PopObject(Object& out) {
  CGuardedArray& stack = TheStack();
  if (stack.count == 0) ThrowStackUnderflow();
  out = std::move(Slots()[--stack.count]);
}

void ClearStack() {
  CGuardedArray& stack = TheStack();
  Object* slots = Slots();
  for (std::size_t i = 0; i < stack.count; ++i) slots[i].Clear();
  stack.Free();
  // A reset stack has no floor, so the next parse may use every entry.
  g_floor = 0;
}

int StackCount() { return static_cast<int>(TheStack().count); }

int StackFloor() { return static_cast<int>(g_floor); }

// Negative floors are treated as 0.
void SetStackFloor(int floor) { g_floor = floor < 0 ? 0 : static_cast<std::size_t>(floor); }

Object& StackEntry(int depth) { return Slots()[TheStack().count - depth]; }

void PopTo(int count) {
  CGuardedArray& stack = TheStack();
  while (stack.count > static_cast<std::size_t>(count < 0 ? 0 : count)) Slots()[--stack.count].Clear();
}

void MakeArray() {
  long mark = FindMark();
  // With no mark at or above the floor nothing changes.
  if (mark < 0) return;
  CGuardedArray& stack = TheStack();
  // For example count 7 and mark 3 give 3 elements, in slots 4 to 6.
  std::size_t n = stack.count - mark - 1;
  if (n > static_cast<std::size_t>(kMaxArrayElements)) ThrowLimitError();
  Object array = Object::NewArray(0);
  auto& items = array.ArrayValue()->items;
  items.reserve(n);
  Object* slots = Slots();
  // Elements are moved bottom first, so the array keeps the order in which they were pushed.
  for (std::size_t i = 0; i < n; ++i) items.push_back(std::move(slots[mark + 1 + i]));
  stack.count = mark + 1;
  // The array takes the mark's slot, leaving the result on top.
  slots[mark] = std::move(array);
}

void MakeDict(int extra) {
  long mark = FindMark();
  if (mark < 0) return;
  CGuardedArray& stack = TheStack();
  std::size_t n = stack.count - mark - 1;
  // An odd count cannot pair keys with values; the error comes before any entry is touched.
  if (n % 2) ThrowRangeError();
  if (n > static_cast<std::size_t>(kMaxDictEntries)) ThrowLimitError();
  Object* slots = Slots();
  // All keys are checked before building, so a type error leaves the stack as it was.
  for (std::size_t i = 0; i < n; i += 2)
    if (slots[mark + 1 + i].Type() != PDFOBJ_NAME) ThrowTypeError();
  // `extra` adds spare slots: 6 entries with extra 2 give 5 slots; a negative extra adds none.
  Object dict = Object::NewDict(n / 2 + (extra > 0 ? extra : 0));
  auto& dictSlots = dict.DictValue()->slots;
  for (std::size_t i = 0; i < n; i += 2) {
    DictSlot& slot = dictSlots[i / 2];
    slot.key = slots[mark + 1 + i].AtomValue();
    // The dictionary takes its own reference, since the stack entry holding the name is cleared
    // just below.
    slot.key->AddRef();
    slot.value = std::move(slots[mark + 2 + i]);
    slots[mark + 1 + i].Clear();
  }
  stack.count = mark + 1;
  slots[mark] = std::move(dict);
}

void PushArrayElements(const Object& object) {
  // Copied first because `object` may be a stack entry, and the pushes can move the stack.
  Object copy(object);
  switch (Object::Resolve(copy)) {
    // A null pushes nothing, so a missing array reads as empty.
    case PDFOBJ_NULL: return;
    case PDFOBJ_ARRAY:
      for (const Object& item : copy.ArrayValue()->items) PushObject(item);
      return;
    default: ThrowTypeError();
  }
}

void PushContents(Object& object) {
  // Resolved on a copy: `object` may be a stack entry, and the stack moves
  // when it grows.
  Object value(object);
  Object::Resolve(value);
  // The caller's object is replaced by its resolved value.
  object = value;
  switch (value.Type()) {
    case PDFOBJ_ARRAY:
      for (const Object& item : value.ArrayValue()->items) PushObject(item);
      return;
    case PDFOBJ_DICT:
      for (const DictSlot& slot : value.DictValue()->slots) {
        // Slots without a key are unused and skipped.
        if (!slot.key) continue;
        PushName(slot.key);
        PushObject(slot.value);
      }
      return;
    default: ThrowTypeError();
  }
}

// Rebuilds an array or dictionary on the stack into a new container holding copies of the same
// elements; dictionaries get 2 spare slots. Any other value is copied into `out` as it is. The
// mark pushed here is the topmost one, so MakeArray and MakeDict stop at it.
Object& Object::ShallowCopy(Object& out) const {
  Object copy(*this);
  switch (Resolve(copy)) {
    case PDFOBJ_ARRAY:
      PushMark();
      PushArrayElements(copy);
      MakeArray();
      PopObject(out);
      return out;
    case PDFOBJ_DICT:
      PushMark();
      for (const DictSlot& slot : copy.DictValue()->slots) {
        if (!slot.key) continue;
        PushName(slot.key);
        PushObject(slot.value);
      }
      MakeDict(2);
      PopObject(out);
      return out;
    default:
      out = copy;
      return out;
  }
}

}  // namespace PDFIO
