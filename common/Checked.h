// Checked integer arithmetic. Each function stores the result and returns
// true, or returns false (leaving `out` unspecified) when the exact result
// does not fit the type. Sizes read from files go through these before they
// reach an allocation.
#pragma once

#include <type_traits>
#include <utility>

namespace common {

template <class T>
[[nodiscard]] constexpr bool CheckedAdd(T a, T b, T& out) {
  static_assert(std::is_integral_v<T>);
  return !__builtin_add_overflow(a, b, &out);
}

template <class T>
[[nodiscard]] constexpr bool CheckedSub(T a, T b, T& out) {
  static_assert(std::is_integral_v<T>);
  return !__builtin_sub_overflow(a, b, &out);
}

template <class T>
[[nodiscard]] constexpr bool CheckedMul(T a, T b, T& out) {
  static_assert(std::is_integral_v<T>);
  return !__builtin_mul_overflow(a, b, &out);
}

// Conversion between integer types that fails instead of wrapping.
template <class To, class From>
[[nodiscard]] constexpr bool CheckedCast(From value, To& out) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  if (!std::in_range<To>(value)) return false;
  out = static_cast<To>(value);
  return true;
}

// A real into [lo, hi], rounded toward zero as a cast rounds. The clamping
// is done while the value is still a double: a cast of a value the target
// type cannot hold is undefined. NaN gives lo.
template <class T>
[[nodiscard]] constexpr T ClampedFromDouble(double v, T lo, T hi) {
  static_assert(std::is_integral_v<T>);
  if (!(v > static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<T>(v);
}

}  // namespace common
