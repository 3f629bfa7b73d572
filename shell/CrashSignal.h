// What a fatal signal says about the crash: where it happened, the registers, the kind of
// access that faulted, and whether the program could go on after it. Pure reads of the
// signal's records, safe inside the handler.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

namespace crash {

// The signals the handler takes.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The instruction that faulted (0 when the context is unknown or the machine is not x86-64).
uint64_t ProgramCounter(const ucontext_t* context);

// A crash is continuable when returning from the handler would let the program go on. A fault
// that the processor reported for an instruction is: the instruction runs again, so a handler
// that repaired its cause could resume, as can any fatal signal that another process sent or
// that the program raised itself. abort() is not: it ends the process whatever the handler
// does, and it is the one fatal signal a process sends itself with no way back.
bool IsContinuable(int signal, const siginfo_t& info, pid_t self);

// For SIGSEGV and SIGBUS: whether the faulting access was a write (the processor's page-fault
// error code says so; false when it cannot tell).
bool IsWriteAccess(const ucontext_t* context);

struct Register {
  const char* label;  // padded as the report prints it, such as " RAX    "
  uint64_t value;
};
// The general registers of 'context' in report order; the count written (0 on machines whose
// register set is not known here).
size_t ReadRegisters(const ucontext_t* context, Register* out, size_t capacity);

}  // namespace crash
