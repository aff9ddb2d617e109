// The log file's portable part: how a line is appended after a line cut
// short and how a fallback file is made, over the leaves' file calls
// (system/internal/log_file_calls.h).
#include "system/log_file.h"

#include "system/internal/log_file_calls.h"

namespace {

// Closes the file when it goes out of scope, unless Close did already.
class OpenLogFile {
public:
    explicit OpenLogFile(LogFileHandle handle) : handle_(handle) {}
    OpenLogFile(const OpenLogFile&) = delete;
    OpenLogFile& operator=(const OpenLogFile&) = delete;
    ~OpenLogFile() {
        if (valid()) CloseLogFile(handle_);
    }
    LogFileHandle get() const { return handle_; }
    bool valid() const { return handle_ != kNoLogFile; }
    // Closes now and says whether the close succeeded (false when never open).
    bool Close() {
        if (!valid()) return false;
        const bool closed = CloseLogFile(handle_);
        handle_ = kNoLogFile;
        return closed;
    }

private:
    LogFileHandle handle_;
};

} // namespace

bool AppendToLogFile(const std::string& name, std::string_view bytes) {
    OpenLogFile file(OpenLogFileForAppending(name));
    bool ok = file.valid() && IsPlainLogFile(file.get());
    if (ok) {
        if (LogFileEndsInsideALine(file.get())) {
            // The cut line keeps no CR: that is how it is told from a whole one.
            std::string separated = "\n";
            separated += bytes;
            ok = WriteToLogFile(file.get(), separated);
        } else {
            ok = WriteToLogFile(file.get(), bytes);
        }
    }
    const bool closed = file.Close();
    return ok && closed;
}

CreateOutcome CreateLogFileExclusively(const std::string& name, std::string_view bytes) {
    bool nameTaken = false;
    OpenLogFile file(CreateNewLogFile(name, nameTaken));
    if (!file.valid()) return nameTaken ? CreateOutcome::NameTaken : CreateOutcome::Failed;
    const bool written = IsPlainLogFile(file.get()) && WriteToLogFile(file.get(), bytes);
    // A file that took nothing (a full disk) is no record: it is not left behind.
    const bool empty = !written && LogFileIsEmpty(file.get());
    const bool closed = file.Close();
    if (empty) RemoveLogFile(name);
    return written && closed ? CreateOutcome::Written : CreateOutcome::Failed;
}
