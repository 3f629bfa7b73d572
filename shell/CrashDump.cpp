/*
 * Formats the crash facts line by line in one reused buffer and writes each line out at once, so
 * whatever was written before a later failure stays in the dump.
 */
#include "shell/CrashDump.h"

#include <cstring>

#include "shell/CrashSignal.h"
#include "shell/CrashWriter.h"

namespace crash {

bool WriteDump(int fd, const CrashFacts& facts) {
  bool ok = true;
  Line line;
  auto put = [&] {
    line.Char('\n');
    // The write stands first in the condition, so after a failed line the later ones are still
    // tried, while the result stays false.
    ok = WriteAll(fd, line.data(), line.size()) && ok;
    line.Clear();
  };
  line.Str("PLINOVO CRASH DUMP 1");
  put();
  line.Str("signal ").Dec(facts.signal);
  if (facts.info) {
    line.Str(" code ").Dec(facts.info->si_code).Str(" address 0x");
    line.Hex(reinterpret_cast<uint64_t>(facts.info->si_addr));
  }
  put();
  line.Str("pid ").Dec(facts.pid).Str(" tid ").Dec(facts.tid);
  put();
  line.Str("registers");
  put();
  Register registers[32];
  size_t count = ReadRegisters(facts.context, registers, sizeof registers / sizeof registers[0]);
  for (size_t i = 0; i < count; ++i) {
    line.Str(registers[i].label).Hex(registers[i].value, 16);
    put();
  }
  line.Str("backtrace");
  put();
  for (int i = 0; i < facts.frame_count; ++i) {
    line.Str(" 0x").Hex(facts.frames[i], 16);
    put();
  }
  line.Str("modules");
  put();
  // The snapshot goes out directly from its own buffer, since it can be far longer than a line.
  return WriteAll(fd, facts.maps, std::strlen(facts.maps)) && ok;
}

}  // namespace crash
