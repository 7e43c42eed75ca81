#include "support/PxeSegment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/KeaTestServer.h"

namespace TestSupport {
namespace {

std::atomic<int> g_segmentCounter{0};

}  // namespace

PxeSegment::PxeSegment() {
    const std::string id = std::to_string(::getpid()) + "-" + std::to_string(g_segmentCounter++);
    server_ = "imvpxe-s-" + id;
    second_ = "imvpxe-p-" + id;
    client_ = "imvpxe-c-" + id;
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", server_},
        {"ip", "netns", "add", second_},
        {"ip", "netns", "add", client_},
        {"ip", "-n", server_, "link", "set", "lo", "up"},
        {"ip", "-n", second_, "link", "set", "lo", "up"},
        {"ip", "-n", client_, "link", "set", "lo", "up"},
        {"ip", "-n", server_, "link", "add", "br0", "type", "bridge"},
        {"ip", "-n", server_, "link", "add", "s0", "type", "veth", "peer", "name", "c0", "netns", client_},
        {"ip", "-n", server_, "link", "add", "s1", "type", "veth", "peer", "name", "p0", "netns", second_},
        {"ip", "-n", server_, "link", "set", "s0", "master", "br0"},
        {"ip", "-n", server_, "link", "set", "s1", "master", "br0"},
        {"ip", "-n", server_, "addr", "add", "192.168.50.1/24", "dev", "br0"},
        {"ip", "-n", second_, "addr", "add", "192.168.50.3/24", "dev", "p0"},
        {"ip", "-n", client_, "addr", "add", "192.168.50.2/24", "dev", "c0"},
        {"ip", "-n", server_, "link", "set", "s0", "up"},
        {"ip", "-n", server_, "link", "set", "s1", "up"},
        {"ip", "-n", server_, "link", "set", "br0", "up"},
        {"ip", "-n", second_, "link", "set", "p0", "up"},
        {"ip", "-n", client_, "link", "set", "c0", "up"},
    };
    for (const auto& step : steps) {
        if (RunProgram(step) != 0) {
            error_ = "failed:";
            for (const auto& word : step) error_ += " " + word;
            return;
        }
    }
}

PxeSegment::~PxeSegment() {
    for (const auto& netns : {server_, second_, client_}) RunProgram({"ip", "netns", "del", netns});
}

NetnsDaemon::NetnsDaemon(const std::string& netns, const std::vector<std::string>& argv, const std::string& logFile) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    std::vector<std::string> words = {"ip", "netns", "exec", netns};
    words.insert(words.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

NetnsDaemon::~NetnsDaemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool NetnsDaemon::Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

}  // namespace TestSupport
