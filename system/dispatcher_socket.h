// The dispatcher where there are no window messages (POSIX systems): a Unix
// datagram socket named after the dispatcher's window, $XDG_RUNTIME_DIR/
// Dispečerský program (or /tmp/ without XDG_RUNTIME_DIR). Each post is one
// datagram of the dispatcher message, sent only when the path is a socket of
// this user. A full queue at the dispatcher is waited on for up to 2 s before
// the post is given up.
#pragma once

#include <string>

// The dispatcher socket's path from the environment as it is now; the sink
// looks it up anew at each post, so a dispatcher started after this program
// is still found.
std::string DispatcherSocketPath();
