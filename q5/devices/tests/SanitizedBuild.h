// Whether this test program was built with the address sanitizer: its
// runs are many times slower, so time bounds grow and renders are left to
// the plain build.
#pragma once

namespace q5_test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace q5_test
