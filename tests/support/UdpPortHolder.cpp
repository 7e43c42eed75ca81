/*
 * Starts the holder program as a child process joined to it by two pipes, and reaps it again. The
 * child's output is read up to the first line, which says whether its sockets are bound. The input
 * pipe stays open for as long as the ports are to be held, because closing it is what makes the
 * child end.
 */
#include "support/UdpPortHolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace TestSupport {

std::filesystem::path UdpPortHolderProgram() { return IMV_UDP_PORT_HOLDER; }

void InstallUdpPortHolder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(UdpPortHolderProgram(), path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
}

UdpPortHolder::UdpPortHolder(const std::filesystem::path& program, const std::vector<std::string>& sockets) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies made below do not
    // carry the flag. A child that inherited in[1] would hold its own input open and never see it
    // end.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), sockets.begin(), sockets.end());
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinPipe_ = in[1];
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + program.string());
    }
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // An empty line means the output ended before any text came. A constructor that throws gets no
    // destructor call, so the child is reaped here.
    if (line != "ready") {
        Stop();
        throw std::runtime_error("udp_port_holder: " + (line.empty() ? std::string("exited") : line));
    }
}

UdpPortHolder::UdpPortHolder(UdpPortHolder&& other) noexcept : pid_(other.pid_), stdinPipe_(other.stdinPipe_) {
    other.pid_ = -1;
    other.stdinPipe_ = -1;
}

UdpPortHolder::~UdpPortHolder() { Stop(); }

// The pipe is closed before waitpid, since the other order would wait forever. Resetting both
// members makes a second call do nothing.
void UdpPortHolder::Stop() {
    if (stdinPipe_ >= 0) ::close(stdinPipe_);  // the holder ends at end of input
    stdinPipe_ = -1;
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

}  // namespace TestSupport
