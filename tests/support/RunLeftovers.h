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
#include <functional>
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

/// The owner named by a word "p<pid>t<start>" (as `RunOwnerTag` writes it), or false.
inline bool OwnerWord(std::string_view word, std::string& pid, std::string& start) {
    const std::size_t t = word.find('t');
    if (word.size() < 4 || word[0] != 'p' || t == std::string_view::npos) return false;
    pid = std::string(word.substr(1, t - 1));
    start = std::string(word.substr(t + 1));
    return AllDigits(pid) && AllDigits(start);
}

/// Whether what a name belongs to may still be in use: it has no owner word, or its owner
/// still runs. Only names this support made ("p<pid>t<start>" is no word the names of other
/// code or of older runs hold) can ever be found left behind.
inline bool OwnerMayRun(std::string_view name) {
    std::string pid, start;
    for (const std::string& word : Words(name)) {
        if (OwnerWord(word, pid, start)) return StartTimeOf(pid) == start;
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

/// Removes, with `remove`, the entries of a folder that are ours and whose owner is gone.
inline void SweepFolder(const std::filesystem::path& folder,
                        const std::function<void(const std::filesystem::path&)>& remove) {
    std::error_code error;
    std::vector<std::filesystem::path> gone;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsOurs(name) && !OwnerMayRun(name)) gone.push_back(entry.path());
    }
    for (const auto& path : gone) remove(path);
}

inline void Sweep() {
    SweepFolder("/run/netns", [](const std::filesystem::path& path) {
        Run({"ip", "netns", "delete", path.filename().string()});
    });
    std::error_code error;
    SweepFolder(std::filesystem::temp_directory_path(error), [](const std::filesystem::path& path) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    });
}

}  // namespace Leftovers

/// "p<pid>t<start>": this process's id and start time, which together name one process for
/// the life of the machine (an id alone is reused). Names made with it let a later run see
/// that their owner is gone.
inline std::string RunOwnerTag() {
    static const std::string tag = [] {
        const std::string pid = std::to_string(::getpid());
        return "p" + pid + "t" + Leftovers::StartTimeOf(pid);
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
