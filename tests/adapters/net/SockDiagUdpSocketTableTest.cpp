// The sock_diag socket table and the /proc process information against real
// sockets bound in a network namespace of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "adapters/net/SockDiagUdpSocketTable.h"
#include "adapters/system/ProcfsProcessInfo.h"
#include "support/NamedNetworkNamespace.h"
#include "support/TempDir.h"
#include "support/UdpPortHolder.h"

using Platform::UdpListenerRow;
using Platform::Linux::ProcfsProcessInfo;
using Platform::Linux::SockDiagUdpSocketTable;
using TestSupport::NamedNetworkNamespace;
using TestSupport::UdpPortHolder;

namespace Platform::Linux {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace that
// encloses the enum's class.
void PrintTo(SockDiagUdpSocketTable::Source source, std::ostream* out) {
    *out << (source == SockDiagUdpSocketTable::Source::SockDiag ? "sock_diag" : "/proc/net");
}
}  // namespace Platform::Linux

namespace {

std::uint32_t Ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

struct SocketCase {
    const char* spec;
    bool listedAsIpv4;
    // Null for a socket that is not listed; the test moves on to the next case before it would
    // read it.
    const char* address;  // as listed, when listed
};

class UdpSocketTableTest : public ::testing::TestWithParam<SockDiagUdpSocketTable::Source> {
protected:
    // Members are built in the order they are declared, so the namespace exists before the table
    // is created.
    NamedNetworkNamespace netns;
    SockDiagUdpSocketTable table{GetParam()};
};

TEST_P(UdpSocketTableTest, ListsSocketsThatReceiveIpv4WithTheirOwner) {
    std::vector<SocketCase> cases = {
        {"v4any:69", true, "0.0.0.0"},      {"v4loop:69", true, "127.0.0.1"}, {"v6dual:69", true, "0.0.0.0"},
        {"v4mapped:69", true, "127.0.0.1"}, {"v6loop:69", false, nullptr},
    };
    // The kernel's diagnostics tell an IPv6-only socket apart; /proc/net/udp6 cannot.
    if (GetParam() == SockDiagUdpSocketTable::Source::SockDiag) cases.push_back({"v6only:69", false, nullptr});

    for (const SocketCase& socketCase : cases) {
        SCOPED_TRACE(socketCase.spec);
        // The holder also has port 70 open, so exactly one row below shows that the port filter
        // works. It goes out of scope at the end of each pass, before the next case needs port 69.
        UdpPortHolder holder(TestSupport::UdpPortHolderProgram(), {socketCase.spec, "v4any:70"});
        // The made-up row must be gone afterwards: a reading replaces the list and does not add to
        // it.
        std::vector<UdpListenerRow> rows{{1, 2, 3}};
        ASSERT_EQ(table.ReadIpv4Listeners(69, rows), 0);
        if (!socketCase.listedAsIpv4) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].localPort, 69);
        EXPECT_EQ(rows[0].localAddress, Ipv4(socketCase.address));
        EXPECT_EQ(rows[0].owningPid, static_cast<std::uint32_t>(holder.Pid()));
    }
}

TEST_P(UdpSocketTableTest, PortZeroListsEveryPortAndEverySocketHasItsOwner) {
    UdpPortHolder first(TestSupport::UdpPortHolderProgram(), {"v4any:69", "v6dual:4011"});
    UdpPortHolder second(TestSupport::UdpPortHolderProgram(), {"v4loop:69", "v6only:70"});
    std::vector<UdpListenerRow> rows;
    ASSERT_EQ(table.ReadIpv4Listeners(0, rows), 0);
    // A multiset ignores the order in which sockets are listed but still notices a row that
    // appears twice.
    std::multiset<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>> found;
    for (const auto& row : rows) found.emplace(row.localPort, row.localAddress, row.owningPid);
    const auto pid1 = static_cast<std::uint32_t>(first.Pid());
    const auto pid2 = static_cast<std::uint32_t>(second.Pid());
    std::multiset<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>> expected = {
        {69, Ipv4("0.0.0.0"), pid1}, {4011, Ipv4("0.0.0.0"), pid1}, {69, Ipv4("127.0.0.1"), pid2}};
    // The IPv6-only socket on port 70 is the one difference between the sources: /proc/net reports
    // it as if it received IPv4.
    if (GetParam() == SockDiagUdpSocketTable::Source::ProcNet) expected.emplace(70, Ipv4("0.0.0.0"), pid2);
    EXPECT_EQ(found, expected);
}

TEST_P(UdpSocketTableTest, EmptyNamespaceHasNoRows) {
    std::vector<UdpListenerRow> rows{{1, 2, 3}};
    ASSERT_EQ(table.ReadIpv4Listeners(69, rows), 0);
    EXPECT_TRUE(rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, UdpSocketTableTest,
                         ::testing::Values(SockDiagUdpSocketTable::Source::SockDiag,
                                           SockDiagUdpSocketTable::Source::ProcNet),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the text from PrintTo, with its slashes, cannot serve
                             // here.
                             return info.param == SockDiagUdpSocketTable::Source::SockDiag ? "SockDiag" : "ProcNet";
                         });

TEST(ProcfsProcessInfoTest, ReadsTheProgramOfARunningProcess) {
    TestSupport::TempDir dir;
    // The directory name holds a space, so a path cut off at the first blank would fail the
    // comparison.
    const auto program = dir.path() / "Tarnwick Imrova" / "bin" / "pxesrv";
    TestSupport::InstallUdpPortHolder(program);
    // No sockets are asked for; only the running process matters here.
    UdpPortHolder holder(program, {});
    ProcfsProcessInfo processes;
    std::wstring path;
    ASSERT_EQ(processes.QueryProcessImagePath(static_cast<std::uint32_t>(holder.Pid()), path), 0);
    EXPECT_EQ(path, program.wstring());
}

TEST(ProcfsProcessInfoTest, ProcessThatDoesNotExistIsInvalidParameter) {
    ProcfsProcessInfo processes;
    // The old text must be cleared on failure, so that a caller cannot mistake it for the path of
    // the process it asked about.
    std::wstring path = L"stale";
    EXPECT_EQ(processes.QueryProcessImagePath(0, path), Platform::kErrorInvalidParameter);
    EXPECT_TRUE(path.empty());
    // Above the kernel's largest process id (2^22), so never a live process.
    EXPECT_EQ(processes.QueryProcessImagePath(5'000'000, path), Platform::kErrorInvalidParameter);
}

}  // namespace
