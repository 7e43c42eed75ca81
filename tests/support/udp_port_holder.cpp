// Test helper program: binds UDP sockets as told, prints "ready" and holds
// them until its standard input closes (so it never outlives its test).
//   udp_port_holder SPEC...   SPEC = v4any|v4loop|v6dual|v6only|v4mapped|v6loop ":" port
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Bind(const std::string& kind, int port) {
    const bool v6 = kind.rfind("v6", 0) == 0 || kind == "v4mapped";
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (v6) {
        // Set explicitly both ways, so the system default plays no part: with 0 (v6dual, v4mapped)
        // the socket can also take IPv4 traffic, with 1 (v6only, v6loop) it cannot. This has to
        // happen before bind.
        const int v6only = kind == "v6only" || kind == "v6loop" ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only));
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        const char* text = kind == "v4mapped" ? "::ffff:127.0.0.1" : kind == "v6loop" ? "::1" : "::";
        ::inet_pton(AF_INET6, text, &address.sin6_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = kind == "v4loop" ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string spec = argv[i];
        const auto colon = spec.find(':');
        if (colon == std::string::npos) return 2;
        // For "v4any:69" the colon is at index 5, so the kind is "v4any" and atoi reads "69". The
        // descriptor is not kept: the socket stays open until the process exits.
        if (Bind(spec.substr(0, colon), std::atoi(spec.c_str() + colon + 1)) < 0) {
            std::fprintf(stdout, "failed %s: %s\n", spec.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::fputs("ready\n", stdout);
    // Output to a pipe is fully buffered, so without the flush the starter would wait for a line
    // that never leaves this process.
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
