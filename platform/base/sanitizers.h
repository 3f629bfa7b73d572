// Whether the code is built with AddressSanitizer: gcc says so with __SANITIZE_ADDRESS__, clang
// through __has_feature. PLATFORM_ADDRESS_SANITIZER is 1 under it, else 0.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef PLATFORM_ADDRESS_SANITIZER
#define PLATFORM_ADDRESS_SANITIZER 0
#endif
