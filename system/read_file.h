// A file read as bytes, piece by piece, whatever it is: a regular file, a
// FIFO or a terminal (for a whole small settings file see small_file.h).
#pragma once

#include <cstddef>
#include <string>

// Opened for reading as bytes (no CR LF translation), not inherited by child
// processes; -1 with errno set when it cannot be opened. On Windows the path
// is UTF-8 (see system/wide_text.h).
int OpenForReading(const std::string& path);
// Bytes read, 0 at the end, -1 with errno set.
long ReadFromFile(int fd, char* buffer, std::size_t size);
// The file's size in bytes, and the next read from `offset` bytes after its
// start; -1 with errno set when the file has no size (a FIFO, a terminal).
long long SizeOfReadFile(int fd);
bool SeekReadFile(int fd, long long offset);
void CloseReadFile(int fd);
