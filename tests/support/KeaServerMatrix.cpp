#include "support/KeaServerMatrix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "support/KeaTestServer.h"

namespace TestSupport {
namespace {

namespace fs = std::filesystem;

struct RootRecipe {
    std::vector<std::string> suites;  // sources of the root, the first is its release
    std::string packageSuffix;        // "/<suite>" to take Kea from a suite other than the release

    std::string Packages() const { return "kea-dhcp4-server" + packageSuffix + ",kea-ctrl-agent" + packageSuffix; }
    /// What a root was made from, kept in it: a root made from another recipe is made again.
    std::string Stamp() const {
        std::string text = "suites:";
        for (const auto& suite : suites) text += " " + suite;
        return text + "\npackages: " + Packages() + "\n";
    }
};

constexpr const char* kStampFile = ".imv-kea-root";

bool Recipe(const std::string& suite, RootRecipe& recipe) {
    if (suite == "trixie") {
        recipe = {{"trixie"}, ""};
        return true;
    }
    if (suite == "trixie-backports") {
        recipe = {{"trixie", "trixie-backports"}, "/trixie-backports"};
        return true;
    }
    return false;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The Debian mirror the host's apt uses (its main archive, not the security one), so that the
/// roots come from where this machine's packages come from.
std::string HostMirror() {
    std::vector<fs::path> files = {"/etc/apt/sources.list"};
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/etc/apt/sources.list.d", ignored)) {
        const auto extension = entry.path().extension();
        if (extension == ".sources" || extension == ".list") files.push_back(entry.path());
    }
    // deb822 "URIs: <url>" and one-line "deb [options] <url> <suite> ...".
    static const std::regex uris(R"(^\s*URIs:\s*(\S+))", std::regex::icase);
    static const std::regex line(R"(^\s*deb\s+(?:\[[^\]]*\]\s+)?(\S+)\s)");
    for (const auto& file : files) {
        std::istringstream text(ReadText(file));
        for (std::string row; std::getline(text, row);) {
            std::smatch match;
            if (!std::regex_search(row, match, uris) && !std::regex_search(row, match, line)) continue;
            std::string url = match[1];
            while (!url.empty() && url.back() == '/') url.pop_back();
            if (url.size() >= 7 && url.compare(url.size() - 7, 7, "/debian") == 0) return url;
        }
    }
    return "http://deb.debian.org/debian";
}

/// The last count lines of a text, for a failure message that names the cause without the whole log.
std::string LastLines(const std::string& text, std::size_t count) {
    std::size_t at = text.size();
    if (at > 0 && text[at - 1] == '\n') --at;
    for (std::size_t lines = 0; at > 0; --at)
        if (text[at - 1] == '\n' && ++lines == count) break;
    return text.substr(at);
}

std::string RandomTag() {
    std::random_device device;
    std::ostringstream text;
    text << std::hex << device() << device();
    return text.str();
}

/// Holds an exclusive lock on a file while alive; a killed holder's lock goes with it.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool HasKea(const fs::path& root) {
    std::error_code ignored;
    return fs::exists(root / "usr/sbin/kea-dhcp4", ignored) && fs::exists(root / "usr/sbin/kea-ctrl-agent", ignored);
}

/// A root is in use only when whole and made from this recipe; the stamp is written last.
bool Complete(const fs::path& root, const RootRecipe& recipe) {
    return HasKea(root) && ReadText(root / kStampFile) == recipe.Stamp();
}

}  // namespace

const std::vector<KeaServerKind>& KeaServers() {
    static const std::vector<KeaServerKind> servers = {
        {"Kea22Agent", "", "2.2.", false, false},
        {"Kea26Agent", "trixie", "2.6.", false, false},
        {"Kea30Agent", "trixie-backports", "3.0.", false, false},
        {"Kea30OwnHttp", "trixie-backports", "3.0.", true, false},
        {"Kea30OwnHttps", "trixie-backports", "3.0.", true, true},
    };
    return servers;
}

std::vector<KeaServerKind> KeaServersWithoutTls() {
    std::vector<KeaServerKind> servers;
    for (const auto& server : KeaServers())
        if (!server.https) servers.push_back(server);
    return servers;
}

std::vector<KeaServerKind> KeaAgentServers() {
    std::vector<KeaServerKind> servers;
    for (const auto& server : KeaServers())
        if (!server.ownHttpSocket) servers.push_back(server);
    return servers;
}

bool KeaRoot(const std::string& suite, fs::path& root, std::string& error) {
    RootRecipe recipe;
    if (!Recipe(suite, recipe)) {
        error = "no Kea root is known for the suite '" + suite + "'";
        return false;
    }
    const fs::path cache = IMV_KEA_ROOT_CACHE;
    root = cache / suite;
    if (Complete(root, recipe)) return true;
    std::error_code failed;
    fs::create_directories(cache, failed);
    if (failed) {
        error = "cannot create the Kea root cache " + cache.string() + ": " + failed.message();
        return false;
    }
    // One maker per suite; the others wait and then find the root made.
    FileLock lock(cache / (suite + ".lock"));
    if (!lock.held()) {
        error = "cannot lock " + (cache / (suite + ".lock")).string();
        return false;
    }
    if (Complete(root, recipe)) return true;
    // Made beside its final place and renamed into it when whole: a killed maker leaves only a
    // ".making" directory, removed here by the next one. mmdebstrap runs under flock(1) on a
    // lock of its own, held until mmdebstrap ends (not passed on to it: it wants no other
    // descriptors): a killed maker's mmdebstrap may still be writing, and is waited for before
    // its folder goes.
    const fs::path makingLock = cache / (suite + ".making.lock");
    {
        FileLock orphans(makingLock);
        if (!orphans.held()) {
            error = "cannot lock " + makingLock.string();
            return false;
        }
        for (const auto& entry : fs::directory_iterator(cache, failed)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("." + suite + ".making-", 0) == 0)
                RunProgram({"rm", "-rf", "--one-file-system", entry.path().string()});
        }
    }
    // Not whole, or made from another recipe.
    if (fs::exists(root)) RunProgram({"rm", "-rf", "--one-file-system", root.string()});
    const fs::path making = cache / ("." + suite + ".making-" + RandomTag());
    const std::string mirror = HostMirror();
    // A private mount namespace: the mounts mmdebstrap makes in the root die with it.
    std::vector<std::string> argv = {"flock",
                                     "--close",
                                     makingLock.string(),
                                     "unshare",
                                     "--mount",
                                     "--propagation",
                                     "private",
                                     "mmdebstrap",
                                     "--mode=root",
                                     "--variant=apt",
                                     "--include=" + recipe.Packages(),
                                     recipe.suites.front(),
                                     making.string()};
    for (const auto& source : recipe.suites) argv.push_back("deb " + mirror + " " + source + " main");
    const fs::path log = cache / (suite + ".log");
    // A mirror in the middle of an update or a dropped connection fails one attempt; the
    // next attempt starts again from an empty folder.
    constexpr int kAttempts = 3;
    bool made = false;
    std::string reasons;
    for (int attempt = 1; attempt <= kAttempts && !made; ++attempt) {
        fs::remove(log, failed);
        made = RunProgram(argv, log.string()) == 0 && HasKea(making);
        if (!made) {
            reasons += "\nattempt " + std::to_string(attempt) + ": " + LastLines(ReadText(log), 15);
            RunProgram({"rm", "-rf", "--one-file-system", making.string()});
        }
    }
    if (!made) {
        error = "mmdebstrap could not make the Kea root of " + suite + " from " + mirror + " (log: " + log.string() +
                ")" + reasons;
        return false;
    }
    std::ofstream(making / kStampFile) << recipe.Stamp();
    if (!Complete(making, recipe)) {
        error = "cannot write " + (making / kStampFile).string();
        RunProgram({"rm", "-rf", "--one-file-system", making.string()});
        return false;
    }
    fs::rename(making, root, failed);
    if (failed) {
        error = "cannot move the Kea root into " + root.string() + ": " + failed.message();
        RunProgram({"rm", "-rf", "--one-file-system", making.string()});
        return false;
    }
    return true;
}

}  // namespace TestSupport
