#pragma once
// One netlink dump: the request goes out, then every reply to it comes back until the
// kernel says the dump is done. The address and socket diagnostics readers share it.

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Platform::Linux {

/// How a dump ended.
struct NetlinkDumpEnd {
    enum class Kind {
        Done,         ///< the kernel's closing message
        SocketError,  ///< sending or receiving failed; error is its errno
        KernelError,  ///< the kernel answered with an error message; error is its errno (0: an acknowledgement)
        Closed,       ///< the socket gave no more data before the dump was done
    };
    Kind kind = Kind::Done;
    int error = 0;
};

/// Sends a dump request of the given type and sequence number with payload as its body, and
/// hands every reply that carries that sequence number, up to the closing one, to onReply.
NetlinkDumpEnd NetlinkDump(int socket, std::uint16_t type, std::uint32_t sequence, const void* payload,
                           std::size_t payloadBytes, const std::function<void(const nlmsghdr&)>& onReply);

}  // namespace Platform::Linux
