// The file calls of the report tool that differ between systems: reading a
// file as bytes, and a scratch file that goes away when closed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opened for reading as bytes (no CR LF translation), not inherited by child
// processes; -1 with errno set when it cannot be opened.
int OpenForReading(const std::string& path);
// Bytes read, 0 at the end, -1 with errno set.
long ReadFromFile(int fd, char* buffer, std::size_t size);
void CloseReadFile(int fd);

// A temporary file for writing and reading back, removed when closed;
// nullptr when none can be made.
std::FILE* OpenScratchFile();
