/*
 * Asks the kernel for a netlink dump and passes the replies to a callback as they arrive. The
 * request is built as one message and sent, then datagrams, which may hold several replies, are
 * read until a closing message, an error or an empty read. The callback may have run before a
 * failure, so the caller must check the returned kind before using what it collected.
 */
#include "adapters/net/NetlinkDump.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Platform::Linux {

NetlinkDumpEnd NetlinkDump(int socket, std::uint16_t type, std::uint32_t sequence, const void* payload,
                           std::size_t payloadBytes, const std::function<void(const nlmsghdr&)>& onReply) {
    // Whole words keep the header aligned as the netlink macros expect.
    std::vector<std::uint32_t> message((NLMSG_SPACE(payloadBytes) + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    // The length leaves out the tail padding: 5 payload bytes give 16 + 5 = 21 here, in a message
    // of 24 bytes.
    header->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(payloadBytes));
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = sequence;
    std::memcpy(NLMSG_DATA(header), payload, payloadBytes);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket, header, header->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return {NetlinkDumpEnd::Kind::SocketError, errno};

    // The header given to onReply points into this buffer: it holds only during that call, and
    // onReply must not start another dump on the same thread.
    alignas(nlmsghdr) static thread_local char buffer[65536];
    for (;;) {
        const ssize_t received = ::recv(socket, buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return {NetlinkDumpEnd::Kind::SocketError, errno};
        }
        if (received == 0) return {NetlinkDumpEnd::Kind::Closed, 0};
        // The walk of NLMSG_OK and NLMSG_NEXT, without their signed length.
        const auto length = static_cast<std::size_t>(received);
        for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= length;) {
            const auto* reply = reinterpret_cast<const nlmsghdr*>(buffer + offset);
            if (reply->nlmsg_len < sizeof(nlmsghdr) || reply->nlmsg_len > length - offset) break;
            // Moves on before the checks below, or their continue would meet the same reply again.
            offset += NLMSG_ALIGN(reply->nlmsg_len);
            if (reply->nlmsg_seq != sequence) continue;  // left over from an earlier request
            if (reply->nlmsg_type == NLMSG_DONE) return {NetlinkDumpEnd::Kind::Done, 0};
            if (reply->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(reply));
                // The kernel sends the errno negated.
                return {NetlinkDumpEnd::Kind::KernelError, -error->error};
            }
            onReply(*reply);
        }
    }
}

}  // namespace Platform::Linux
