/*
 * Logs each payout as who, prop, rate, coin and the big-win number; the message's owner pointer is
 * not used.
 */
#include "room/seams/CLuckWnd.h"

#include <string>

CLuckWnd::CLuckWnd() = default;
CLuckWnd::~CLuckWnd() = default;

void CLuckWnd::AddLuckMessage(const LuckMessage& message) {
  LogCall("AddLuckMessage " + Utf8(message.who) + " " + Utf8(message.propName) + " " +
          Utf8(message.rate) + " " + Utf8(message.coin) + " " + std::to_string(message.bigWin));
}

void CLuckWnd::ShowIfAny(bool show) { LogCall(show ? "ShowIfAny 1" : "ShowIfAny 0"); }
