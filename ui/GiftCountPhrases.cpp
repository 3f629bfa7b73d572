/*
 * Matches a gift count exactly against a fixed table: 520 finds its phrase, while 521 gives null,
 * not the nearest entry.
 */
#include "ui/GiftCountPhrases.h"

const GiftCountPhrase GiftCountPhrases[9] = {
    {11, u"(一心一意)"},   {88, u"(双发)"},       {99, u"(长久)"},
    {520, u"(我爱你)"},    {888, u"(发发发)"},    {999, u"(爱你久久)"},
    {1314, u"(一生一世)"}, {3344, u"(生生世世)"}, {9999, u"(天长地久)"},
};

const char16_t* LookupCountPhrase(int number) {
  for (const GiftCountPhrase& entry : GiftCountPhrases)
    if (entry.count == number) return entry.phrase;
  return nullptr;
}
