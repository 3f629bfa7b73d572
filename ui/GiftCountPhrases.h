// The gift-count phrases: the fixed table of lucky gift counts and their phrases, shown in grey
// beside a count in the gift-count boxes. Read-only after static initialisation.
#pragma once

#include "platform/base/win_types.h"

struct GiftCountPhrase {
  int32_t count;
  const char16_t* phrase;
};

extern const GiftCountPhrase GiftCountPhrases[9];

// The phrase of the first entry whose count equals the number, or null.
const char16_t* LookupCountPhrase(int number);
