// Reading and writing an open file's bytes, and syncing a directory: the
// loops every writer and reader of the program shares (files/file_calls.h
// has the single calls). A read that fails with EIO is error 30 (read fault);
// every other failure is the DOS error number of its errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"

// One read(fd) of at most size bytes into into: got is what it gave, 0 at
// the end of the file.
Failure ReadSome(int fd, char* into, size_t size, size_t& got, const std::string& path, const char* item = "read");
// One pread(fd) at offset, the same.
Failure ReadAt(int fd, char* into, size_t size, int64_t offset, size_t& got, const std::string& path,
               const char* item = "read");
// Writes all of bytes at the file's position (its end, with O_APPEND),
// retrying a short write; a device that takes nothing more is a full disk
// (101).
Failure WriteAll(int fd, std::string_view bytes, const std::string& path, const char* item = "write");
// Syncs and closes fd (closed also when the sync fails): "sync" or "close".
Failure SyncAndClose(int fd, const std::string& path);
// Syncs a directory: opened, synced, closed. A file system that has nothing
// to sync for a directory (EINVAL) counts as done. A failure is named "open"
// or "sync", or item for both when given.
Failure SyncDirectory(const std::string& dir, const char* item = nullptr);
// The same for a directory open as dir (not closed here).
Failure SyncOpenDirectory(int dir, const std::string& path, const char* item = "sync");
