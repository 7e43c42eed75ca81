// The Linux adapter source: leases of the three DHCP clients from fixture
// folders, and real interfaces (veth pairs) in a network namespace of the test's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

#include "adapters/net/NetlinkAdapterSource.h"
#include "dhcp/PxeCore.h"
#include "support/TempDir.h"

using namespace Dhcp;

namespace {

using Platform::Linux::DhcpLease;
using Platform::Linux::FindDhcpLeases;
using Platform::Linux::LeaseFolders;
using Platform::Linux::NetlinkAdapterSource;

LeaseFolders FoldersIn(const TestSupport::TempDir& dir) {
    return {dir.path() / "networkd", dir.path() / "NetworkManager", dir.path() / "dhcp"};
}

std::vector<std::wstring> ServersOf(const std::vector<DhcpLease>& leases) {
    std::vector<std::wstring> servers;
    for (const DhcpLease& lease : leases) servers.push_back(lease.serverAddress);
    return servers;
}

TEST(DhcpLeaseFilesTest, NetworkdLeaseByInterfaceIndex) {
    TestSupport::TempDir dir;
    dir.Write("networkd/7",
              "# This is private data. Do not parse.\nADDRESS=192.168.50.20\nNETMASK=255.255.255.0\n"
              "SERVER_ADDRESS=192.168.50.1\nROUTER=192.168.50.1\n");
    dir.Write("networkd/8", "ADDRESS=192.168.51.20\n");  // no server: no lease
    const auto leases = FindDhcpLeases(FoldersIn(dir), 7, "enp1s0");
    ASSERT_EQ(leases.size(), 1u);
    EXPECT_EQ(leases[0].address, L"192.168.50.20");
    EXPECT_EQ(leases[0].serverAddress, L"192.168.50.1");
    EXPECT_TRUE(FindDhcpLeases(FoldersIn(dir), 8, "enp2s0").empty());
    EXPECT_TRUE(FindDhcpLeases(FoldersIn(dir), 9, "enp3s0").empty());
}

TEST(DhcpLeaseFilesTest, NetworkManagerLeasesInBothFormats) {
    TestSupport::TempDir dir;
    dir.Write("NetworkManager/internal-1b2c3d4e-0000-1111-2222-333344445555-eth1.lease",
              "ADDRESS=10.20.0.15\nSERVER_ADDRESS=10.20.0.2\n");
    dir.Write("NetworkManager/dhclient-9f8e7d6c-aaaa-bbbb-cccc-ddddeeeeffff-wlan0.lease",
              "lease {\n  interface \"wlan0\";\n  fixed-address 10.30.0.15;\n"
              "  option dhcp-server-identifier 10.30.0.1;\n  expire 3 2030/01/02 03:04:05;\n}\n");
    // Another interface whose name ends the same way must not match.
    dir.Write("NetworkManager/internal-0000-xeth1.lease", "ADDRESS=10.21.0.15\nSERVER_ADDRESS=10.21.0.2\n");
    EXPECT_EQ(ServersOf(FindDhcpLeases(FoldersIn(dir), 3, "eth1")), std::vector<std::wstring>{L"10.20.0.2"});
    EXPECT_EQ(ServersOf(FindDhcpLeases(FoldersIn(dir), 4, "wlan0")), std::vector<std::wstring>{L"10.30.0.1"});
}

TEST(DhcpLeaseFilesTest, DhclientTakesTheNewestBlockOfTheInterface) {
    TestSupport::TempDir dir;
    dir.Write("dhcp/dhclient.leases",
              "lease {\n  interface \"eth0\";\n  fixed-address 172.16.0.10;\n  option subnet-mask 255.255.0.0;\n"
              "  option dhcp-server-identifier 172.16.0.1;\n  renew 1 2031/05/05 10:00:00;\n"
              "  expire 1 2031/05/05 12:00:00;\n}\n"
              "lease {\n  interface \"eth0\";\n  fixed-address 172.16.0.11;\n"
              "  option dhcp-server-identifier 172.16.0.2;\n  expire 6 2024/01/01 00:00:00;\n}\n"
              "lease {\n  interface \"eth1\";\n  fixed-address 172.17.0.10;\n"
              "  option dhcp-server-identifier 172.17.0.1;\n  expire never;\n}\n");
    dir.Write("dhcp/dhclient.eth2.leases",
              "lease {\n  interface \"eth2\";\n  fixed-address 172.18.0.10;\n"
              "  option dhcp-server-identifier 172.18.0.1;\n  expire epoch 1700000000; # Tue Nov 14 22:13:20 2023\n}\n"
              "lease {\n  interface \"eth2\";\n  fixed-address 172.18.0.11;\n"
              "  option dhcp-server-identifier 172.18.0.9;\n  expire epoch 1900000000;\n}\n");
    // IPv6 leases are not DHCPv4 servers.
    dir.Write("dhcp/dhclient6.leases", "lease6 {\n  interface \"eth0\";\n  option dhcp6.server-id 0:1:0:1;\n}\n");
    const auto eth0 = FindDhcpLeases(FoldersIn(dir), 2, "eth0");
    ASSERT_EQ(eth0.size(), 1u);
    EXPECT_EQ(eth0[0].address, L"172.16.0.10");
    EXPECT_EQ(eth0[0].serverAddress, L"172.16.0.1");
    EXPECT_EQ(ServersOf(FindDhcpLeases(FoldersIn(dir), 3, "eth1")), std::vector<std::wstring>{L"172.17.0.1"});
    EXPECT_EQ(ServersOf(FindDhcpLeases(FoldersIn(dir), 4, "eth2")), std::vector<std::wstring>{L"172.18.0.9"});
}

TEST(DhcpLeaseFilesTest, ClientsAreConsultedInOrder) {
    TestSupport::TempDir dir;
    dir.Write("networkd/5", "ADDRESS=10.0.0.5\nSERVER_ADDRESS=10.0.0.1\n");
    dir.Write("NetworkManager/internal-x-eth0.lease", "ADDRESS=10.0.0.6\nSERVER_ADDRESS=10.0.0.2\n");
    dir.Write("dhcp/dhclient.leases",
              "lease {\n interface \"eth0\";\n fixed-address 10.0.0.7;\n option dhcp-server-identifier 10.0.0.3;\n}\n");
    EXPECT_EQ(ServersOf(FindDhcpLeases(FoldersIn(dir), 5, "eth0")),
              (std::vector<std::wstring>{L"10.0.0.1", L"10.0.0.2", L"10.0.0.3"}));
}

// ---------------------------------------------------------------------------------------------
// Real interfaces in a network namespace.

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

/// A network namespace of this test, deleted with everything in it.
class TestNamespace {
public:
    TestNamespace() : name_("imvdhcp-" + std::to_string(::getpid())) {
        Shell("ip netns del " + name_);
        created_ = Shell("ip netns add " + name_) == 0;
    }
    ~TestNamespace() {
        if (created_) Shell("ip netns del " + name_);
    }
    bool created() const { return created_; }
    /// Runs "ip -n <namespace> <arguments>"; true on success.
    bool Ip(const std::string& arguments) const { return Shell("ip -n " + name_ + " " + arguments) == 0; }

    /// Runs the function on a thread that has entered the namespace.
    void RunInside(const std::function<void()>& function) const {
        std::thread([&] {
            const int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
            ::close(fd);
            function();
        }).join();
    }

private:
    std::string name_;
    bool created_ = false;
};

const Platform::NetworkAdapter* Find(const std::vector<Platform::NetworkAdapter>& adapters, const std::wstring& name) {
    const auto it = std::find_if(adapters.begin(), adapters.end(), [&](const auto& a) { return a.name == name; });
    return it == adapters.end() ? nullptr : &*it;
}

class VethNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
        ASSERT_TRUE(ns.created());
        // dhcp0: leased 10.77.1.10 from 10.77.1.1, plus a secondary address.
        // static0: a fixed address, a deprecated one, and a lease on disk that is no longer current.
        // v6only0: only IPv6. down0: has an address but is down.
        ASSERT_TRUE(ns.Ip("link set lo up"));
        ASSERT_TRUE(ns.Ip("link add dhcp0 type veth peer name dhcp0p"));
        ASSERT_TRUE(ns.Ip("link add static0 type veth peer name static0p"));
        ASSERT_TRUE(ns.Ip("link add v6only0 type veth peer name v6only0p"));
        ASSERT_TRUE(ns.Ip("link add down0 type veth peer name down0p"));
        for (const char* link : {"dhcp0", "dhcp0p", "static0", "static0p", "v6only0", "v6only0p"})
            ASSERT_TRUE(ns.Ip(std::string("link set ") + link + " up"));
        ASSERT_TRUE(ns.Ip("addr add 10.77.1.10/24 dev dhcp0 valid_lft 3600 preferred_lft 3600"));
        ASSERT_TRUE(ns.Ip("addr add 10.77.1.20/24 dev dhcp0"));
        ASSERT_TRUE(ns.Ip("addr add 10.77.2.10/16 dev static0"));
        ASSERT_TRUE(ns.Ip("addr add 10.78.2.10/24 dev static0 preferred_lft 0"));
        ASSERT_TRUE(ns.Ip("addr add 2001:db8::10/64 dev v6only0 nodad"));
        ASSERT_TRUE(ns.Ip("addr add 10.77.4.10/24 dev down0"));
        ASSERT_TRUE(ns.Ip("route add default via 10.77.1.1 dev dhcp0 metric 100"));

        leases.Write("dhcp/dhclient.leases",
                     "lease {\n interface \"static0\";\n fixed-address 10.99.0.5;\n"
                     " option dhcp-server-identifier 10.99.0.1;\n expire never;\n}\n");
    }

    void WriteNetworkdLease() const {
        const unsigned index = ::if_nametoindex("dhcp0");
        ASSERT_NE(index, 0u);
        leases.Write("networkd/" + std::to_string(index), "ADDRESS=10.77.1.10\nSERVER_ADDRESS=10.77.1.1\n");
    }

    TestNamespace ns;
    TestSupport::TempDir leases;
};

TEST_F(VethNamespaceTest, ListsInterfacesAddressesAndLeases) {
    std::vector<Platform::NetworkAdapter> adapters;
    std::uint32_t firstCode = 0;
    std::uint32_t secondCode = 0;
    std::uint32_t bytes = 64;
    ns.RunInside([&] {
        WriteNetworkdLease();
        NetlinkAdapterSource source(FoldersIn(leases));
        firstCode = source.QueryAdapters(bytes, adapters);
        secondCode = source.QueryAdapters(bytes, adapters);
    });
    // A buffer that is too small is answered with the size it needs.
    EXPECT_EQ(firstCode, Platform::kErrorBufferOverflow);
    EXPECT_GT(bytes, 64u);
    ASSERT_EQ(secondCode, 0u);
    ASSERT_EQ(adapters.size(), 9u);  // lo and four veth pairs

    const auto* lo = Find(adapters, L"lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->interfaceType, Platform::kIfTypeSoftwareLoopback);
    EXPECT_EQ(lo->operStatus, Platform::kOperStatusUp);

    const auto* dhcp = Find(adapters, L"dhcp0");
    ASSERT_NE(dhcp, nullptr);
    EXPECT_EQ(dhcp->interfaceType, Platform::kIfTypeEthernet);
    EXPECT_EQ(dhcp->operStatus, Platform::kOperStatusUp);
    EXPECT_EQ(dhcp->description, L"veth");
    EXPECT_EQ(dhcp->ipv4Metric, 100u);
    EXPECT_TRUE(dhcp->dhcpEnabled);
    EXPECT_EQ(dhcp->dhcpServer, L"10.77.1.1");
    EXPECT_TRUE(dhcp->flags & Platform::kAdapterDhcpv4Enabled);
    ASSERT_GE(dhcp->unicastAddresses.size(), 2u);
    EXPECT_EQ(dhcp->unicastAddresses[0].address, L"10.77.1.10");
    EXPECT_EQ(dhcp->unicastAddresses[0].mask, L"255.255.255.0");
    EXPECT_EQ(dhcp->unicastAddresses[0].flags, Platform::kAddressDnsEligible);
    EXPECT_EQ(dhcp->unicastAddresses[0].prefixOrigin, Platform::kPrefixOriginDhcp);
    EXPECT_EQ(dhcp->unicastAddresses[1].address, L"10.77.1.20");
    EXPECT_EQ(dhcp->unicastAddresses[1].flags, 0u);  // secondary

    const auto* fixed = Find(adapters, L"static0");
    ASSERT_NE(fixed, nullptr);
    EXPECT_FALSE(fixed->dhcpEnabled);  // its lease names an address it no longer has
    EXPECT_TRUE(fixed->dhcpServer.empty());
    ASSERT_GE(fixed->unicastAddresses.size(), 2u);
    EXPECT_EQ(fixed->unicastAddresses[0].mask, L"255.255.0.0");
    EXPECT_EQ(fixed->unicastAddresses[0].prefixOrigin, Platform::kPrefixOriginManual);
    EXPECT_EQ(fixed->unicastAddresses[1].address, L"10.78.2.10");
    EXPECT_EQ(fixed->unicastAddresses[1].flags, 0u);
    EXPECT_EQ(fixed->unicastAddresses[1].dadState, Platform::kDadStateDeprecated);

    const auto* v6 = Find(adapters, L"v6only0");
    ASSERT_NE(v6, nullptr);
    ASSERT_FALSE(v6->unicastAddresses.empty());
    EXPECT_TRUE(std::all_of(v6->unicastAddresses.begin(), v6->unicastAddresses.end(),
                            [](const auto& a) { return a.family == Platform::AddressFamily::IPv6; }));

    const auto* down = Find(adapters, L"down0");
    ASSERT_NE(down, nullptr);
    EXPECT_NE(down->operStatus, Platform::kOperStatusUp);
}

TEST_F(VethNamespaceTest, CoreTakesTheAddressesOfTheQualifyingAdapters) {
    std::wstring pxe;
    std::wstring dhcpServer;
    std::int32_t result = -2;
    ns.RunInside([&] {
        WriteNetworkdLease();
        CPxeCore core(nullptr, nullptr, std::make_shared<NetlinkAdapterSource>(FoldersIn(leases)));
        result = core.Initialize();
        pxe = core.GetPxeIpAddress();
        dhcpServer = core.GetDhcpServerIp();
    });
    ASSERT_EQ(result, 0);
    // static0 is listed after dhcp0, so it gives the PXE address; only dhcp0 has a DHCP server.
    EXPECT_EQ(pxe, L"10.77.2.10");
    EXPECT_EQ(dhcpServer, L"10.77.1.1");
}

}  // namespace
