// Whether this build runs under AddressSanitizer (scripts/test --sanitize):
// ZORVEX_UNDER_ASAN is defined then, with gcc and with clang.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZORVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVEX_UNDER_ASAN 1
#endif
#endif
