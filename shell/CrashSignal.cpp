/*
 * Turns a signal's saved context and siginfo into plain values. On x86-64 the functions index the
 * context's register array, and a null context gives zeros or false; other machines get constant
 * results. The continuable test uses no registers, so both builds share it.
 */
#include "shell/CrashSignal.h"

namespace crash {

#if defined(__x86_64__)
namespace {

struct RegisterSlot {
  const char* label;
  int index;
};
constexpr RegisterSlot kRegisters[] = {
    {" RAX    ", REG_RAX}, {" RBX    ", REG_RBX}, {" RCX    ", REG_RCX}, {" RDX    ", REG_RDX},
    {" RSI    ", REG_RSI}, {" RDI    ", REG_RDI}, {" RIP    ", REG_RIP}, {" RSP    ", REG_RSP},
    {" RBP    ", REG_RBP}, {" R8     ", REG_R8},  {" R9     ", REG_R9},  {" R10    ", REG_R10},
    {" R11    ", REG_R11}, {" R12    ", REG_R12}, {" R13    ", REG_R13}, {" R14    ", REG_R14},
    {" R15    ", REG_R15}, {" Flags  ", REG_EFL},
};
// Bit 1 of the page-fault error code: the access was a write.
constexpr greg_t kPageFaultWrite = 2;

}  // namespace

uint64_t ProgramCounter(const ucontext_t* context) {
  return context ? static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]) : 0;
}

bool IsWriteAccess(const ucontext_t* context) {
  return context && (context->uc_mcontext.gregs[REG_ERR] & kPageFaultWrite) != 0;
}

size_t ReadRegisters(const ucontext_t* context, Register* out, size_t capacity) {
  size_t n = 0;
  // Table order is report order. A small capacity cuts the list short; a null context still yields
  // the labels, with zero values.
  for (const RegisterSlot& r : kRegisters) {
    if (n == capacity) break;
    out[n++] = {r.label, context ? static_cast<uint64_t>(context->uc_mcontext.gregs[r.index]) : 0};
  }
  return n;
}
#else
uint64_t ProgramCounter(const ucontext_t*) { return 0; }
bool IsWriteAccess(const ucontext_t*) { return false; }
size_t ReadRegisters(const ucontext_t*, Register*, size_t) { return 0; }
#endif

// si_pid is read only after the si_code test, because in a fault's record those bytes hold other
// data. A SIGABRT from another process counts as continuable.
bool IsContinuable(int signal, const siginfo_t& info, pid_t self) {
  // SI_USER, SI_TKILL and SI_QUEUE are at or below zero: the signal was sent, not a fault.
  bool sent_by_us = info.si_code <= 0 && info.si_pid == self;
  return !(signal == SIGABRT && sent_by_us);
}

}  // namespace crash
