// WorldTarget: what the world-prop, world big-gift and short-message dialogs share about the
// person or room they spend on elsewhere on the network: reading the typed id, finding the
// chosen platform by name, the cost line, the count box, and the lookup state of one target.
//
// A dialog asks the room to look its target up and the answer comes back later. The state
// keeps the id that was asked about and whether an answer is still awaited, so an answer that
// arrives after the target was changed or checked again is ignored, and a send goes to the id
// that was verified, never to whatever the edit holds by then. A send pressed while the target
// is being checked waits for that check: a target found sends it (TakeWaitingSend), a refused
// one or any new check of the person's (another id, another platform) drops it, so one press
// is one send once the check passes. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"
#include "room/core/PlatformItem.h"

namespace world_target {

enum class IdText { kEmpty, kMalformed, kValid };

// The text trimmed of white space on both sides: empty, or 1 to 19 decimal digits naming an id
// above 0 (stored in `id`); anything else, "0" and values past 64 bits are malformed.
IdText ReadId(const CString& text, int64_t* id);

// The first platform of that name in list order, or null.
const PlatformItem* FindByName(const std::vector<PlatformItem>& platforms, const CString& name);
// The name of the platform with that code; the code itself when the list has none.
CString NameOfCode(const std::vector<PlatformItem>& platforms, const CString& code);

// The largest count the count boxes accept.
constexpr int kMaxCount = 9999;
// A count box's text as a count from 1 to kMaxCount; 0 for anything else (empty, signs,
// letters, too large).
int ReadCount(const CString& text);

// price x count in units of 10,000, truncated, computed in 64 bits; negative inputs give 0.
int64_t CostInTenThousands(int64_t price, int64_t count);
// The spend a cost line names, with its unit: "600万币" for whole ten-thousands, else the coins
// themselves ("2000币"), so a prop cheaper than 10,000 never reads as free.
CString SpendText(int64_t price, int64_t count);

}  // namespace world_target

class WorldTarget {
 public:
  // Forgets the target: nothing verified, no answer awaited for it. Lookups still on their way
  // stay counted, so their answers are recognised as old ones.
  void Clear() {
    id_ = 0;
    code_.Empty();
    pending_ = false;
    verified_ = false;
    send_waiting_ = false;
  }
  // A new opening of the dialog: forgets the lookups on their way too.
  void Reset() { *this = WorldTarget(); }
  // A lookup for `id` on the platform `code` has gone out.
  void Asked(int64_t id, const CString& code) {
    Clear();
    id_ = id;
    code_ = code;
    pending_ = true;
    ++outstanding_;
  }
  // Takes an answer. Answers come back in the order the lookups went out, so only the answer
  // to the last lookup counts, and only while the target it was asked for is still current:
  // false (nothing changes) otherwise.
  bool Answer(bool found) {
    if (outstanding_ > 0) --outstanding_;
    if (outstanding_ > 0 || !pending_) return false;
    pending_ = false;
    verified_ = found;
    if (!found) send_waiting_ = false;
    return true;
  }
  // True once, after an answer verified the target, when a send waits for it.
  bool TakeWaitingSend() {
    const bool go = send_waiting_ && verified_ && !pending_;
    if (go || !pending_) send_waiting_ = false;
    return go;
  }
  // The room's answer named the platform (a room lookup).
  void SetCode(const CString& code) { code_ = code; }

  // What a send does with the target as it stands now: the typed id (null when the text is no
  // valid id) and, for a user, the chosen platform's code (null for a room or no platform).
  enum class SendStep { kSend, kWait, kCheck };
  SendStep StepForSend(const int64_t* typed, const CString* code, bool user) const {
    const bool same =
        typed != nullptr && *typed == id_ && (!user || (code != nullptr && *code == code_));
    if (!same) return SendStep::kCheck;  // typed over, or another platform chosen
    if (verified_) return SendStep::kSend;
    return pending_ ? SendStep::kWait : SendStep::kCheck;  // a refused target is asked again
  }

  // A send's first step: true when it may go out now. A refused target, or one whose typed id
  // (`typed_text`, the id field's text) or chosen platform changed since its check, is checked
  // again through `check` instead; while an answer is on its way the send waits for it.
  template <typename Check>
  bool ReadyToSend(const CString& typed_text, const CString* code, bool user, Check check) {
    int64_t typed = 0;
    const bool valid = world_target::ReadId(typed_text, &typed) == world_target::IdText::kValid;
    switch (StepForSend(valid ? &typed : nullptr, code, user)) {
      case SendStep::kSend:
        send_waiting_ = false;
        return true;
      case SendStep::kCheck:
        check();
        // An answer given during the check itself settles it at once.
        if (StepForSend(valid ? &typed : nullptr, code, user) == SendStep::kSend) return true;
        send_waiting_ = pending_;
        return false;
      case SendStep::kWait:
        send_waiting_ = true;
        return false;
    }
    return false;
  }

  bool verified() const { return verified_; }
  bool pending() const { return pending_; }
  bool send_waiting() const { return send_waiting_; }
  int64_t id() const { return id_; }
  const CString& code() const { return code_; }

 private:
  int64_t id_ = 0;
  CString code_;
  bool pending_ = false;
  bool verified_ = false;
  bool send_waiting_ = false;  // a pressed send waits for the check on its way
  int outstanding_ = 0;
};
