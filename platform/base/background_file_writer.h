// Saving whole files without waiting for the disk in the caller.
//
// WriteFileAtomic flushes the file to disk before it renames it into place, which takes tens of
// milliseconds on a busy machine: too long for the window thread, which saves settings from its
// handlers. WriteFileLater takes a copy of the bytes and returns at once; one writer thread
// saves them with WriteFileAtomic (so a kill at any moment leaves the old file or the new one,
// whole). Saves of one file are written in the order they were handed over, and a newer save
// replaces an older one still waiting: the last one wins and an older content is never written
// after a newer one. Until a save is on disk, ReadWholeFile in this process returns its bytes,
// so the program reads what it saved; other processes see it once it is written.
//
// FlushFileWrites waits, at most `limit`, for every save handed over so far: the program calls
// it before it ends, and a window that saved before it closes. A save that fails is reported on
// stderr (the caller has gone on by then). Every function is safe from any thread.
//
// EndFileWrites is the program's last step before its exit handlers, after every other thread
// has ended (platform/base/worker_threads.h), so that a late save of theirs is covered: it
// flushes, then ends and joins the writer thread; every save handed over afterwards is written
// in the caller, as without a writer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace platform {

void WriteFileLater(const std::string& native, std::string data, mode_t mode = 0644);

// The newest bytes handed over for `native` that are not on disk yet; false when there are none.
bool PendingFileContent(const std::string& native, std::string& out);

// True when every save handed over before the call is on disk (or failed) within `limit`.
bool FlushFileWrites(std::chrono::milliseconds limit);

// Flushes every save (as FlushFileWrites) and ends the writer thread, both within `limit`. True
// when everything was written and the thread joined; false when it is still writing (it may be
// waiting for a disk: the caller then ends without the exit handlers, which would run under it).
bool EndFileWrites(std::chrono::milliseconds limit);

// Whether the settings files (INI profiles, profile.h; the client's lists) hand their saves to
// this writer instead of waiting for the disk in the caller. The registry store does not: the
// libraries' own copies of it read its file from the disk. Off until the program
// turns it on, since its window thread saves settings from its handlers. Reads in this process
// see a handed-over save at once; another process sees it once it is written, so the lock that
// serialises the writers of several processes then covers the reading and the handing over,
// not the writing.
void SaveSettingsInBackground(bool on);

// How the settings stores save a whole file: WriteFileAtomic, or WriteFileLater once the
// file's folder is known to exist (false with ERROR_PATH_NOT_FOUND otherwise).
bool SaveSettingsFile(const std::string& native, std::string data, mode_t mode);

}  // namespace platform
