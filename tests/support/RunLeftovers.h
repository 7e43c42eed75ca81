#pragma once
// What a test creates outside its own process (network namespaces, temporary folders) is
// named after the process that made it, so a later run can tell a leftover of a killed test
// from something a test still running uses, and remove only the former.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace TestSupport {

namespace Leftovers {

/// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat), or
/// empty when no such process runs.
inline std::string StartTimeOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) return field;
    }
    return {};
}

inline bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

/// The words of a name between its dashes.
inline std::vector<std::string> Words(std::string_view name) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = name.find('-', start);
        words.emplace_back(name.substr(start, dash == std::string_view::npos ? name.npos : dash - start));
        if (dash == std::string_view::npos) return words;
        start = dash + 1;
    }
}

/// Whether what a name belongs to may still be in use: its owner, named by the first two
/// all-digit words ("<pid>-<start>"), still runs. A name whose owner cannot be read from it
/// counts as in use, so nothing of unknown owner is ever removed.
inline bool OwnerMayRun(std::string_view name) {
    const std::vector<std::string> words = Words(name);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (!AllDigits(words[i])) continue;
        if (!AllDigits(words[i + 1])) return true;
        return StartTimeOf(words[i]) == words[i + 1];
    }
    return true;
}

inline void Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    ::waitpid(pid, &status, 0);
}

/// The beginnings of the names the test support gives network namespaces and temporary folders.
inline bool IsOurs(std::string_view name) {
    for (const std::string_view prefix : {"imv-", "imvpxe-", "imvkea-"}) {
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

inline void Sweep() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        const std::string name = entry.path().filename().string();
        if (IsOurs(name) && !OwnerMayRun(name)) Run({"ip", "netns", "delete", name});
    }
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
        const std::string name = entry.path().filename().string();
        if (IsOurs(name) && !OwnerMayRun(name)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

}  // namespace Leftovers

/// "<pid>-<start>": this process's id and start time, which together name one process for
/// the life of the machine (an id alone is reused). Names made with it let a later run see
/// that their owner is gone.
inline std::string RunOwnerTag() {
    static const std::string tag = [] {
        const std::string pid = std::to_string(::getpid());
        return pid + "-" + Leftovers::StartTimeOf(pid);
    }();
    return tag;
}

/// Removes, once per process, the network namespaces and temporary folders that tests left
/// behind when they were killed (their owner no longer runs). Anything of a test still
/// running, and anything whose owner cannot be told, is left alone.
inline void SweepLeftovers() {
    static std::once_flag once;
    std::call_once(once, Leftovers::Sweep);
}

}  // namespace TestSupport
