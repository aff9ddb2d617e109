// The listener's datagram socket in the file system: created private to this
// user, and never at the cost of a file that is not our own stale socket.
#pragma once

#include <string>
#include <sys/types.h>

class DispatcherSocket {
public:
    DispatcherSocket() = default;
    ~DispatcherSocket(); // closes the socket and removes its file
    DispatcherSocket(const DispatcherSocket&) = delete;
    DispatcherSocket& operator=(const DispatcherSocket&) = delete;

    // Binds at path with mode 0600; on failure says why in error.
    bool Bind(const std::string& path, std::string& error);
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
