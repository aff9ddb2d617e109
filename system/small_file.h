// Reading a small file that arrives from outside the program (a settings file
// beside the executable) without ever blocking, growing without bound or
// throwing: whatever the name turns out to be, the answer is its bytes or
// nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The whole content of the regular file at `path` (symbolic links followed),
// or nothing when the name is missing, unreadable, not a regular file (a
// directory, FIFO, socket or device, also behind a link), holds more than
// `maxBytes`, or a read fails. A device or FIFO bearing the name is never
// opened. Never blocks on the name itself and never throws.
// With `whyNot`, a name that exists but gives nothing says why there, in a
// few words of UTF-8 (the system's text of the failed open or read, "not a
// regular file", "larger than N bytes"); it is left empty for a missing name
// and for a file read.
std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxBytes,
                                                std::string* whyNot = nullptr) noexcept;
