#pragma once
// Writes a whole buffer to a connected socket, for the test's stand-in HTTP peers.

#include <sys/socket.h>
#include <sys/types.h>

#include <string>

namespace TestSupport {

/// False when the peer went away before everything was sent.
inline bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace TestSupport
