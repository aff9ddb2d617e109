// The clock of POSIX systems.
