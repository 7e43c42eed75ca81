#pragma once
// A test program that holds UDP ports, run from any path (for instance a copy
// inside a temporary install directory).

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

/// The built udp_port_holder program.
std::filesystem::path UdpPortHolderProgram();

/// Runs a copy of udp_port_holder (at any path, e.g. inside an install directory) that binds
/// the given sockets ("v4any:69", "v6dual:69", "v6only:69", "v4mapped:69", "v4loop:69",
/// "v6loop:69"). The constructor returns once every socket is bound and throws when one
/// cannot be; the destructor ends the program.
class UdpPortHolder {
public:
    UdpPortHolder(const std::filesystem::path& program, const std::vector<std::string>& sockets);
    ~UdpPortHolder();
    UdpPortHolder(const UdpPortHolder&) = delete;
    UdpPortHolder& operator=(const UdpPortHolder&) = delete;
    UdpPortHolder(UdpPortHolder&& other) noexcept;

    pid_t Pid() const { return pid_; }

private:
    void Stop();

    pid_t pid_ = -1;
    int stdinPipe_ = -1;
};

/// Copies the holder program to path (creating its folders), executable.
void InstallUdpPortHolder(const std::filesystem::path& path);

}  // namespace TestSupport
