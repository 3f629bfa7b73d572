/*
 * Writes the readable crash report in a fixed order: header, threads, modules, registers and call
 * stack, between two frame lines. Each section fills the shared line buffer of one ReportLines and
 * emits it before starting the next line. Along the way, each address that falls in a module is
 * also offered to the dump module choice. The header handles the faulting address before the call
 * stack is walked, so the section order also decides which library is blamed.
 */
#include "shell/CrashReport.h"

#include <time.h>
#include <unistd.h>

#include "shell/CrashModules.h"
#include "shell/CrashSignal.h"
#include "shell/CrashThreads.h"
#include "shell/CrashWriter.h"

namespace crash {
namespace {

// Modules carry no load count here; the value that readers of this format know as "not
// tracked" keeps the lines.
constexpr int kUntrackedUsageCount = 0xFFFF;

// "0x<address> [<perms>]:0x<offset from the module base> <path>", or "0x<address> [UNKNOWN]".
void AppendLocation(Line& line, const char* maps, uint64_t address, DumpModuleChoice& dump_module) {
  Location where;
  // The address is printed before the lookup, so it appears even when no module holds it, as with
  // a jump through a bad pointer.
  line.Str("0x").Hex(address, 8);
  if (!Locate(maps, address, &where)) {
    line.Str(" [UNKNOWN]");
    return;
  }
  const Mapping& m = where.mapping;
  // The permissions are not terminated in the snapshot, hence the explicit length of 4. For
  // address 0x7f2a10 in a module based at 0x7f0000 the offset printed is that of 0x2a10.
  line.Str(" [").Str(m.perms, 4).Str("]:0x").Hex(address - where.module_base, 8).Char(' ');
  line.Str(m.path, m.path_length);
  dump_module.Offer(m.path, m.path_length);
}

void WriteHeader(ReportLines& out, const CrashFacts& facts, DumpModuleChoice& dump_module) {
  Line& line = out.line();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  line.Str("Time of Exception: ");
  // Local time comes from adding the offset prepared at install time, because localtime_r is not
  // async-signal-safe. An offset of 3600 moves the time one hour ahead of UTC.
  AppendReportTime(line, now.tv_sec + facts.clock.utc_offset,
                   static_cast<int>(now.tv_nsec / 1000000));
  out.Emit();
  line.Str("Exception Code: 0x").Hex(static_cast<uint64_t>(facts.signal), 8);
  out.Emit();
  // Only for these two signals is si_addr reported as the memory address whose access failed.
  if ((facts.signal == SIGSEGV || facts.signal == SIGBUS) && facts.info) {
    line.Str(IsWriteAccess(facts.context)
                 ? "Access Violation Exception: Due to the thread attempting to write to an "
                   "inaccessible address"
                 : "Access Violation Exception: Due to the thread attempting to read from an "
                   "inaccessible address");
    out.Emit();
    line.Str("Access Violation Address: 0x")
        .Hex(reinterpret_cast<uint64_t>(facts.info->si_addr), 8);
    out.Emit();
  }
  // Without signal information the exception is reported as noncontinuable.
  bool continuable = facts.info && IsContinuable(facts.signal, *facts.info, facts.pid);
  line.Str(continuable ? "Exception is continuable" : "Exception is noncontinuable");
  out.Emit();
  line.Str("Exception Address Details: ");
  AppendLocation(line, facts.maps, ProgramCounter(facts.context), dump_module);
  out.Emit();
  line.Str("Process Path: ").Str(facts.exe_path);
  out.Emit();
  char cwd[4096];
  ssize_t n = readlink("/proc/self/cwd", cwd, sizeof cwd);
  // readlink does not terminate its result, so the length must be passed on. It returns -1 on
  // failure, which leaves the directory empty.
  line.Str("Current Directory: ").Str(cwd, n > 0 ? static_cast<size_t>(n) : 0);
  out.Emit();
  line.Str("Command Line: ").Str(facts.command_line);
  out.Emit();
  line.Str("Process ID: 0x").Hex(static_cast<uint64_t>(facts.pid), 8);
  out.Emit();
  line.Str("Thread ID where exception has occurred: 0x").Hex(static_cast<uint64_t>(facts.tid), 8);
  out.Emit();
}

void WriteModules(ReportLines& out, const char* maps) {
  Line& line = out.line();
  line.Str("Modules:");
  out.Emit();
  Module m;
  for (const char* p = maps; (p = NextModule(p, &m));) {
    // For "/usr/lib/libc.so.6" the name starts at index 9, which leaves "libc.so.6".
    size_t name = FileNameStart(m.path, m.path_length);
    line.Str(" Name: ").Str(m.path + name, m.path_length - name);
    out.Emit();
    line.Str(" Path: ").Str(m.path, m.path_length);
    out.Emit();
    line.Str(" Global Usage Count: ").Dec(kUntrackedUsageCount);
    out.Emit();
    line.Str(" Process Usage Count: ").Dec(kUntrackedUsageCount);
    out.Emit();
    line.Str(" HMODULE: ").Hex(m.base, 8);
    out.Emit();
    // The size is the address span from the module's first mapping to the end of its last
    // consecutive one, not the file's size: 0x1000 to 0x5000 gives 16384.
    line.Str(" Size: ").UDec(m.end - m.base);
    out.Emit();
  }
}

void WriteRegisters(ReportLines& out, const ucontext_t* context) {
  // The leading CR LF puts an empty line between the module list and this heading.
  out.line().Str("\r\nRegisters:");
  out.Emit();
  Register registers[32];
  size_t count = ReadRegisters(context, registers, sizeof registers / sizeof registers[0]);
  for (size_t i = 0; i < count; ++i) {
    out.line().Str(registers[i].label).Hex(registers[i].value, 16);
    out.Emit();
  }
  // A count of zero still gets a line, so the section is never left blank.
  if (count == 0) {
    out.line().Str(" not available on this machine");
    out.Emit();
  }
}

void WriteCallStack(ReportLines& out, const CrashFacts& facts, DumpModuleChoice& dump_module) {
  out.line().Str("\r\nCall Stack:");
  out.Emit();
  // Frames run from the innermost outwards, so the library nearest the crash is offered first.
  for (int i = 0; i < facts.frame_count; ++i) {
    out.line().Char(' ');
    AppendLocation(out.line(), facts.maps, facts.frames[i], dump_module);
    out.line().Str("\r\n  Variables\r\n");
    out.Emit();
  }
}

}  // namespace

// The handler calls this even when the report could not be opened, since the sections also settle
// the name in 'dump_module' that the launch passes on afterwards.
void WriteReport(int fd, const CrashFacts& facts, DumpModuleChoice& dump_module) {
  ReportLines out(fd);
  out.line().Str(kReportFrame);
  out.Emit();
  WriteHeader(out, facts, dump_module);
  WriteThreads(out, facts.clock);
  WriteModules(out, facts.maps);
  WriteRegisters(out, facts.context);
  WriteCallStack(out, facts, dump_module);
  out.line().Str(kReportFrame);
  out.Emit();
}

}  // namespace crash
