// Starting the crash-report program from inside the signal handler: _Fork and execve with an
// argument vector (no shell), and a close-on-exec pipe that tells whether the program really
// started (end of file: it did; an error number: it did not).
#pragma once

namespace crash {

inline constexpr int kLaunchStarted = 0;  // started, or nothing to start
inline constexpr int kLaunchFailed = 1023;

// Starts 'program' with the single argument 'argument'. kLaunchStarted or kLaunchFailed.
int StartReportProgram(char* program, char* argument);

}  // namespace crash
