// The shared libraries link their own copy of the platform's list of threads
// (platform/base/worker_threads.h), which the program's list does not see. The program adds each
// library's own end to its list, so that its one end stops and joins their threads too, within
// the same bound, before the exit handlers run.
//
// Threads: the main thread, once, at the start (before a library starts a thread).
#pragma once

void EndLibraryThreadsWithTheProgram();
