// One unattended run at a time per terminal: a lock named after the
// terminal's address and port, held for the life of the run and released
// by the system when the process ends, however it ends. The file it lives
// in also holds the holder's process id, so a run that finds the lock taken
// can say whose it is.
//
// The file is in $XDG_RUNTIME_DIR (an absolute one, a directory of this
// user) or else the per-user folder of system/log_file.h; on Windows in the
// per-user folder (%LOCALAPPDATA%\ulkprog\). POSIX systems lock it with
// flock, Windows with LockFileEx on a byte past the process id.
#pragma once

#include <memory>
#include <string>

struct TerminalLock {
    enum class State {
        Held,        // this process holds it until `handle` goes
        HeldByOther, // another run holds it: `holderPid`
        NotAvailable // no folder or file could take it: `error`
    };
    State state = State::NotAvailable;
    unsigned long holderPid = 0; // HeldByOther: the holder's process id, 0 when it could not be read
    std::string error;           // NotAvailable: why, one line
    std::shared_ptr<void> handle;
};

// "ulkprog-terminal-ADDRESS-PORT.lock": the address as the socket reads it
// (dotted decimal, so "127.000.000.001" names the same terminal as
// "127.0.0.1"), or, when it is no IPv4 address, its bytes with every one
// but a letter, digit, "." and "-" written as "_"; the port as a number.
std::string TerminalLockName(const std::string& address, int port);

// Takes the named lock without waiting.
TerminalLock TakeTerminalLock(const std::string& name);
