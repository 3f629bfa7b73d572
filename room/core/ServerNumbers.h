// Sums of numbers the server sends: counts, prices and totals can be anything a peer writes, so
// every sum and difference of them saturates at the type's ends instead of wrapping (a wrapped
// signed sum is undefined, and a wrapped count would turn a big gift into a negative one).
#pragma once

#include <cstdint>
#include <limits>

template <typename T>
constexpr T SaturatingAdd(T a, T b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  if constexpr (std::numeric_limits<T>::is_signed)
    return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  else
    return std::numeric_limits<T>::max();
}

template <typename T>
constexpr T SaturatingSub(T a, T b) {
  T difference{};
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  if constexpr (std::numeric_limits<T>::is_signed)
    return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  else
    return T{0};
}

template <typename T>
constexpr T SaturatingMul(T a, T b) {
  T product{};
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  if constexpr (std::numeric_limits<T>::is_signed)
    return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  else
    return std::numeric_limits<T>::max();
}

// A 64-bit server number as the 32-bit count it stands for, held to [0, 2^32 - 1].
constexpr uint32_t ClampToU32(int64_t value) {
  return value < 0 ? 0u : value > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(value);
}
