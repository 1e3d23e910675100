/*
 * Tests the intrusive count of RefCounted. Copying or assigning a Ref raises RefCount, and leaving
 * scope lowers it. Moving transfers ownership without changing the count, and the object is
 * destroyed once the last Ref goes. Copying the object itself starts a new count at one.
 */
#include "common/RefCounted.h"

#include <gtest/gtest.h>

namespace {

struct Counted : common::RefCounted {
  explicit Counted(int* destroyed) : destroyed(destroyed) {}
  // Counts each destruction through the pointer, so the tests see exactly when deletion happens.
  ~Counted() override { ++*destroyed; }
  int* destroyed;
};

struct Derived : Counted {
  using Counted::Counted;
};

}  // namespace

TEST(RefCounted, LastOwnerDeletes) {
  int destroyed = 0;
  {
    common::Ref<Counted> a = common::MakeRef<Counted>(&destroyed);
    EXPECT_EQ(a->RefCount(), 1);
    {
      common::Ref<Counted> b = a;
      common::Ref<Counted> c;
      c = b;
      // a, b and c each hold one reference.
      EXPECT_EQ(a->RefCount(), 3);
      common::Ref<Counted>& same = c;
      c = same;  // self-assignment keeps the object
      EXPECT_EQ(a->RefCount(), 3);
    }
    EXPECT_EQ(a->RefCount(), 1);
    common::Ref<Counted> moved = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(moved->RefCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, CopiesAreSeparateObjectsAndBasePointersShare) {
  int destroyed = 0;
  common::Ref<Derived> d = common::MakeRef<Derived>(&destroyed);
  common::Ref<Counted> base = d;
  EXPECT_EQ(d->RefCount(), 2);
  // Copy-constructs a separate Counted from the Derived object, giving a second object with its
  // own count.
  common::Ref<Counted> copy = common::MakeRef<Counted>(*d);
  EXPECT_EQ(copy->RefCount(), 1);  // the count is not copied
  d.reset();
  base.reset();
  // Releasing both d and base deletes the first object only; the copy lives on until it is reset.
  EXPECT_EQ(destroyed, 1);
  copy.reset();
  EXPECT_EQ(destroyed, 2);
}
