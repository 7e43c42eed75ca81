// Makes the Debian roots of the Kea server list in the build tree, or finds them made, and
// says how long each took and which Kea it holds; fails when a root cannot be made or its
// kea-dhcp4 does not run.
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "support/KeaServerMatrix.h"
#include "support/KeaTestServer.h"
#include "support/TempDir.h"

namespace {

/// The first line kea-dhcp4 -v prints when run from the root ("" when it does not run).
std::string KeaVersionIn(const std::filesystem::path& root) {
    const TestSupport::TempDir out;
    const auto file = out.path() / "version";
    if (TestSupport::RunProgram({"chroot", root.string(), "/usr/sbin/kea-dhcp4", "-v"}, file.string()) != 0) return "";
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

int main() {
    std::set<std::string> suites;
    for (const auto& server : TestSupport::KeaServers())
        if (!server.suite.empty()) suites.insert(server.suite);
    int failed = 0;
    for (const auto& suite : suites) {
        const auto start = std::chrono::steady_clock::now();
        std::filesystem::path root;
        std::string error;
        if (!TestSupport::KeaRoot(suite, root, error)) {
            std::cerr << suite << ": " << error << "\n";
            ++failed;
            continue;
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        const std::string version = KeaVersionIn(root);
        if (version.empty()) {
            std::cerr << suite << ": kea-dhcp4 in " << root.string() << " does not run\n";
            ++failed;
            continue;
        }
        std::cout << suite << ": Kea " << version << " in " << root.string() << " (" << seconds << " s)\n";
    }
    return failed == 0 ? 0 : 1;
}
