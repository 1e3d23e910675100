/*
 * Tests the object model: interned names and the fixed indexes of the predefined table,
 * reference-counted lifetime of atoms, dictionary slot growth, accessor errors for wrong types and
 * ranges, payloads shared between copies, shallow copies, freeing deep nesting without recursion,
 * resolving references to absent objects, and the growth and guard word of CGuardedArray.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdfio/Document.h"
#include "pdfio/GuardedArray.h"
#include "pdfio/Name.h"
#include "pdfio/Object.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/DocumentTestSupport.h"

using namespace PDFIO;

using filter_test::ErrorOf;

// The same text always interns to the same Name pointer; a name outside the predefined table has
// index -1.
TEST(PdfioNames, InterningGivesOneAtomPerText) {
  InitNameTable();
  Name* a = InternName("SomethingNew");
  EXPECT_EQ(a, InternName("SomethingNew"));
  EXPECT_EQ(a->Index(), -1);
  EXPECT_EQ(InternName("Type"), Atom(NameId::kType));
  EXPECT_EQ(Atom(NameId::kType)->Index(), NameId::kType);
}

// Each pair is checked both ways: Atom(index) gives the text, and interning the text gives back
// the index.
TEST(PdfioNames, PredefinedIndexesThatDecisionsRestOn) {
  struct {
    int index;
    const char* text;
  } cases[] = {{0, "A85"},         {1, "AESV2"},        {2, "AHx"},       {3, "ASCII85Decode"},
               {4, "ASCIIHexDecode"}, {15, "CCF"},       {16, "CCITTFaxDecode"}, {29, "Crypt"},
               {31, "DCT"},        {32, "DCTDecode"},   {46, "Fl"},       {47, "FlateDecode"},
               {59, "Identity"},   {67, "LZW"},         {68, "LZWDecode"}, {77, "ObjStm"},
               {79, "Page"},       {92, "R"},           {93, "RL"},       {99, "RunLengthDecode"},
               {125, "XRef"},      {127, "endobj"},     {128, "endstream"}, {129, "false"},
               {130, "null"},      {131, "obj"},        {132, "startxref"}, {133, "stream"},
               {134, "true"}};
  for (auto& c : cases) {
    EXPECT_STREQ(Atom(c.index)->Text(), c.text) << c.index;
    EXPECT_EQ(InternName(c.text)->Index(), c.index) << c.text;
  }
  // The whole table is in strict ASCII order, so no text is there twice.
  for (int i = 1; i < NameId::kPredefinedCount; ++i) EXPECT_LT(std::strcmp(Atom(i - 1)->Text(), Atom(i)->Text()), 0) << i;
}

// NameTableSize counts live entries; an interned name stays while any Object or dictionary key
// refers to it.
TEST(PdfioNames, AtomDiesWithItsLastHolder) {
  InitNameTable();
  std::size_t before = NameTableSize();
  Object name = Object::NameObject(InternName("Transient#1"));
  Object dict;
  dict.SetKey(name.AtomValue(), Object::Int(1));
  EXPECT_EQ(NameTableSize(), before + 1);
  name.Clear();
  EXPECT_EQ(NameTableSize(), before + 1);  // the key still holds it
  dict.Clear();
  // Clearing the dictionary drops its key, the last holder, so the entry is removed.
  EXPECT_EQ(NameTableSize(), before);
  Name* again = InternName("Transient#1");
  // Interning again makes a fresh entry, still outside the predefined table.
  EXPECT_EQ(again->Index(), -1);
  Object hold = Object::NameObject(again);  // so that it is freed again
}

// Lookup on a null object is a type error; the first SetKey turns it into a dictionary of three
// slots. Three keys fit, and the fourth grows the slots by eight, to 11.
TEST(PdfioObjects, SetKeyMakesThreeSlotsAndGrowsByEight) {
  Object dict;
  EXPECT_EQ(ErrorOf([&] { Object out; dict.Lookup(out, Atom(NameId::kType)); }), PDFIO_ERR_TYPE);
  dict.SetKey(Atom(NameId::kType), Object::NameObject(Atom(NameId::kPage)));
  ASSERT_EQ(dict.Type(), PDFOBJ_DICT);
  EXPECT_EQ(dict.DictValue()->slots.size(), 3u);
  dict.SetKey(Atom(NameId::kCount), Object::Int(1));
  dict.SetKey(Atom(NameId::kKids), Object::Int(2));
  dict.SetKey(Atom(NameId::kCount), Object::Int(5));  // replaced, not added
  EXPECT_EQ(dict.DictValue()->slots.size(), 3u);
  dict.SetKey(Atom(NameId::kParent), Object::Int(3));
  EXPECT_EQ(dict.DictValue()->slots.size(), 11u);
  EXPECT_EQ(dict.GetCount(), 4);
  EXPECT_EQ(dict.GetIntValue(Atom(NameId::kCount), 0), 5);
  // A missing key gives the default (42), while a present key of another type throws instead.
  EXPECT_EQ(dict.GetIntValue(Atom(NameId::kSize), 42), 42);
  EXPECT_EQ(ErrorOf([&] { dict.GetIntValue(Atom(NameId::kType), 0); }), PDFIO_ERR_TYPE);

  Object out;
  // On a dictionary GetAt indexes slots, not entries: with 11 slots, index 10 is allowed and
  // empty, index 11 is out of range.
  EXPECT_EQ(dict.GetAt(out, 10).Type(), PDFOBJ_NULL);  // empty slot, index up to the capacity
  EXPECT_EQ(ErrorOf([&] { dict.GetAt(out, 11); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(dict.GetTyped(out, Atom(NameId::kCount), PDFOBJ_INT).IntValue(), 5);
  // A missing key and a wrongly typed value give different errors: UNSUPPORTED and TYPE.
  EXPECT_EQ(ErrorOf([&] { dict.GetTyped(out, Atom(NameId::kSize), PDFOBJ_INT); }), PDFIO_ERR_UNSUPPORTED);
  EXPECT_EQ(ErrorOf([&] { dict.GetTyped(out, Atom(NameId::kType), PDFOBJ_INT); }), PDFIO_ERR_TYPE);
  EXPECT_TRUE(dict.GetByKey(out, Object::NameObject(Atom(NameId::kType))).IsName(Atom(NameId::kPage)));
  EXPECT_EQ(ErrorOf([&] { dict.GetByKey(out, Object::Int(0)); }), PDFIO_ERR_TYPE);
}

TEST(PdfioObjects, AccessorErrorsAndArrays) {
  Object array = Object::NewArray(2);
  array.Put(Object::Int(1), Object::Real(2.5));
  Object out;
  EXPECT_EQ(array.GetAt(out, 1).GetNumber(), 2.5);
  // On an array GetByKey takes an integer index; with two items, 2 is out of range.
  EXPECT_EQ(array.GetByKey(out, Object::Int(0)).Type(), PDFOBJ_NULL);
  EXPECT_EQ(ErrorOf([&] { array.GetByKey(out, Object::Int(2)); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(ErrorOf([&] { array.Put(Object::Int(-1), Object::Int(0)); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(ErrorOf([&] { array.Put(Object::NameObject(Atom(NameId::kType)), Object::Int(0)); }), PDFIO_ERR_TYPE);
  EXPECT_EQ(array.GetCount(), 2);
  EXPECT_EQ(Object().GetCount(), 0);

  Object s = Object::NewString("abc", 3);
  char buffer[4];
  EXPECT_STREQ(s.GetString(buffer, 4), "abc");
  // The buffer must hold the three bytes plus a terminator, so size 3 is too small.
  EXPECT_EQ(ErrorOf([&] { s.GetString(buffer, 3); }), PDFIO_ERR_RANGE);
  EXPECT_EQ(ErrorOf([&] { s.GetInt(); }), PDFIO_ERR_TYPE);
  EXPECT_EQ(ErrorOf([&] { s.GetNumber(); }), PDFIO_ERR_TYPE);
  EXPECT_EQ(ErrorOf([&] { s.GetDictData(); }), PDFIO_ERR_TYPE);

  // Only a name object reports the atom's index; a keyword with the same atom gives -1.
  EXPECT_EQ(Object::Keyword(Atom(NameId::k_obj)).GetNameIndex(), -1);
  EXPECT_EQ(Object::NameObject(Atom(NameId::k_obj)).GetNameIndex(), NameId::k_obj);
  EXPECT_EQ(Object::NameObject(InternName("Unlisted")).GetNameIndex(), -1);
}

TEST(PdfioObjects, PayloadsAreSharedAndSurviveSelfAssignment) {
  Object a;
  a.SetKey(Atom(NameId::kType), Object::Int(1));
  // Copying shares the payload, so b's new key is seen through a.
  Object b = a;
  b.SetKey(Atom(NameId::kSize), Object::Int(2));
  EXPECT_EQ(a.GetIntValue(Atom(NameId::kSize), 0), 2);
  b.Clear();

  Object& alias = a;
  // a holds the last reference to its payload here; assigning it to itself must keep the payload
  // alive.
  a = alias;  // the last reference assigned to itself
  EXPECT_EQ(a.GetIntValue(Atom(NameId::kType), 0), 1);
  a = std::move(alias);
  EXPECT_EQ(a.GetIntValue(Atom(NameId::kType), 0), 1);
}

TEST(PdfioObjects, ShallowCopyIsANewPayload) {
  Object dict;
  dict.SetKey(Atom(NameId::kType), Object::Int(1));
  Object copy;
  dict.ShallowCopy(copy);
  ASSERT_EQ(copy.Type(), PDFOBJ_DICT);
  EXPECT_NE(copy.DictValue(), dict.DictValue());
  EXPECT_EQ(copy.DictValue()->slots.size(), 3u);  // one entry and two spare slots
  copy.SetKey(Atom(NameId::kType), Object::Int(7));
  EXPECT_EQ(dict.GetIntValue(Atom(NameId::kType), 0), 1);
  // ShallowCopy leaves nothing on the operand stack.
  EXPECT_EQ(StackCount(), 0);
}

TEST(PdfioObjects, DeepNestingIsReleasedWithoutRecursion) {
  // A million arrays inside each other: freeing them must not use the C stack.
  const int depth = 1000000;
  Object inner;
  // Each pass wraps the previous array in a new one-element array, so inner ends a million levels
  // deep.
  for (int i = 0; i < depth; ++i) {
    Object outer = Object::NewArray(1);
    outer.ArrayValue()->items[0] = std::move(inner);
    inner = std::move(outer);
  }
  inner.Clear();
  EXPECT_EQ(inner.Type(), PDFOBJ_NULL);
}

TEST(PdfioObjects, ResolveOfAReferenceToNothingIsNull) {
  Document document;
  // A document with no sections holds nothing, so the reference resolves to null, and so does one
  // with no document at all.
  Object ref = Object::Ref(5, 0, &document);
  EXPECT_EQ(Object::Resolve(ref), PDFOBJ_NULL);
  Object orphan = Object::Ref(5, 0, nullptr);
  EXPECT_EQ(Object::Resolve(orphan), PDFOBJ_NULL);
}

// Elements are four bytes; Reserve(n) grows the capacity to the larger of twice the old capacity
// and n + 1: 0 to 1, 1 to 2, then 2 to 11 for Reserve(10).
TEST(PdfioGuardedArray, GrowsToTwiceOrNPlusOneAndZeroFills) {
  CGuardedArray array(4);
  array.Reserve(0);
  EXPECT_EQ(array.Capacity(), 1u);
  array.Reserve(0);  // below the capacity: nothing happens
  EXPECT_EQ(array.Capacity(), 1u);
  array.Reserve(1);
  EXPECT_EQ(array.Capacity(), 2u);
  static_cast<std::uint32_t*>(array.Data())[1] = 7;
  array.Reserve(10);
  EXPECT_EQ(array.Capacity(), 11u);
  // Growing keeps old values and zero-fills the new elements.
  EXPECT_EQ(static_cast<std::uint32_t*>(array.Data())[1], 7u);
  for (int i = 2; i < 11; ++i) EXPECT_EQ(static_cast<std::uint32_t*>(array.Data())[i], 0u);
  std::uint32_t guard;
  // The guard word sits right after the last element, at capacity × 4 bytes.
  std::memcpy(&guard, array.Bytes() + 11 * 4, 4);
  EXPECT_EQ(guard, CGuardedArray::kGuardWord);
  // Free releases the storage and leaves capacity 0.
  array.Free();
  EXPECT_EQ(array.Capacity(), 0u);
}
