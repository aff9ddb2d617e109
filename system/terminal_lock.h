// One unattended run at a time per terminal: a lock named after the
// terminal's address and port, held for the life of the run and released
// by the system when the process ends, however it ends. The file it lives
// in also holds the holder's process id, so a run that finds the lock taken
// can say whose it is.
//
// The lock fails closed: a run that cannot be sure it holds the lock must
// not talk to the terminal. So its place is one per user, whatever the
// environment says (two runs of one user with different variables still
// meet there), and nothing at that place that another user or a planted file
// could have made is trusted: the folder must be a directory of this user
// that no one else may write into, and the file a regular file of this user
// that no one else may write, opened without following a link and without
// waiting on a FIFO. Anything else is `NotAvailable`, with the reason.
//
// The place: on POSIX systems ".local/state/ulkprog/" in the home directory
// of the user database (not $HOME, $XDG_STATE_HOME or $XDG_RUNTIME_DIR),
// locked with flock; on Windows the known folder Local AppData (not the
// %LOCALAPPDATA% variable) with "\ulkprog\", locked with LockFileEx on a
// byte past the process id.
#pragma once

#include <memory>
#include <string>

struct TerminalLock {
    enum class State {
        Held,        // this process holds it until `handle` goes
        HeldByOther, // another run holds it: `holderPid`
        NotAvailable // it could not be taken for sure: `error`
    };
    State state = State::NotAvailable;
    unsigned long holderPid = 0; // HeldByOther: the holder's process id, 0 when it could not be read
    // NotAvailable: the folder or file it concerns, what is wrong with it in
    // fixed words ("is a symbolic link", "cannot be opened", ...) and the
    // system's error code behind that, 0 when there is none.
    std::string path;
    std::string error;
    int systemError = 0;
    std::shared_ptr<void> handle;
};

// "ulkprog-terminal-ADDRESS-PORT.lock": the address as the socket reads it
// (the dotted decimal IPv4 address ParseIPv4 takes, written back from its
// four numbers), or, when ParseIPv4 takes no address from the text, its
// bytes with every one but a letter, digit, "." and "-" written as "_"; the
// port as a number.
std::string TerminalLockName(const std::string& address, int port);

// The folder of every lock of this user, ending in the system's separator,
// made (mode 0700 on POSIX) when missing. Empty, with `failed` saying why
// (State NotAvailable), when there is none: no home directory, or the folder
// cannot be made.
std::string TerminalLockFolder(TerminalLock& failed);

// Takes the named lock in TerminalLockFolder() without waiting.
TerminalLock TakeTerminalLock(const std::string& name);

// Takes the named lock in `folder` (an existing directory, ending in the
// system's separator) without waiting; the folder is checked as the
// default one is.
TerminalLock TakeTerminalLockIn(const std::string& folder, const std::string& name);
