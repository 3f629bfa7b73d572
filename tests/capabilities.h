// Tests that need the permission bits of a file to count run as root as anybody else would:
// they give up the capabilities that let root past them.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plinovo_test {

// Drops every capability of the calling thread (and so of the threads it starts afterwards);
// false when it could not.
inline bool DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace plinovo_test
