// The PXE media check on temporary installation directories, with the services
// served by a fake systemd on a private bus; the settings reader on its own.
#include "diagnostics/MediaCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "VerdictExpectations.h"
#include "adapters/system/SdBusServiceManager.h"
#include "diagnostics/ServerProducts.h"
#include "foundation/TextEncoding.h"
#include "support/FakeSystemd.h"
#include "support/TempDir.h"

using namespace Diagnostics;

namespace fs = std::filesystem;
using Platform::Linux::SystemdUnitNameForService;
using TestSupport::FakeSystemd;

namespace {

using TestSupport::ExpectVerdict;

// The central server and the distribution server tests both expect this exact text, so the two
// kinds of server must report missing media in the same words.
const std::wstring kNotPublishedRemarks =
    L"Ensure the Media is created or Create a PXE bootable media for this remote office";

// Googletest builds a new fixture for each test, so the folder, the fake bus and the store start
// fresh. Within one test the store lives on across calls of Check(), which is how the tests see
// whether a failed check leaves earlier details alone.
class MediaCheckTest : public ::testing::Test {
protected:
    /// Registers a service whose program is root/<folder>/bin/<program>.
    void InstallService(const wchar_t* service, const std::string& folder) {
        // No file is created here; the path is just registered with the fake systemd. The results
        // therefore rest on where the program is said to lie, such as
        // root/Imrova/PXEService/bin/program inside root/Imrova.
        const fs::path program = root.path() / folder / "bin" / "program";
        systemd.SetUnit(SystemdUnitNameForService(service), FakeSystemd::RunningService(program.string()));
    }

    /// A deployment server under root/Imrova with its PXE service, and the given settings.
    void CentralServerWithSettings(const std::string& settings) {
        InstallService(kDeploymentServerServiceName, "Imrova");
        InstallService(kPxeServiceName, "Imrova/PXEService");
        // The loops below call this helper several times in one test, so each call has to replace
        // the settings of the previous one.
        root.Write("Imrova/conf/Imrova/tftpSettings.conf", settings);
    }

    /// A distribution server under root/Orkat with its PXE service; returns the boot folder.
    fs::path DistributionServer() {
        InstallService(kDistributionServerServiceName, "Orkat");
        InstallService(kPxeServiceName, "Orkat/PXEService");
        // The folder is named but not created. The test for a missing boot folder depends on that,
        // and tests that need the folder must create it themselves.
        return root.path() / "Orkat" / "PXE_BOOT" / "PXE_BOOT";
    }

    DiagnosticResult Check() { return CheckPxeMedia(store, services); }

    TestSupport::TempDir root;
    FakeSystemd systemd;
    // Must stay below systemd: members are initialised in declaration order, and this one needs
    // the address of the bus. Destruction runs in reverse, so the client goes before the bus it
    // talks to.
    Platform::Linux::SdBusServiceManager services{systemd.Address()};
    DiagnosticStore store;
    // A recognisable previous value. If a failing check wrote to store.mediaDetails, comparing
    // with this would show it.
    const MediaDetails earlier{L"Earlier", L"Remote Office"};
};

// The deployment server is present, so the absent PXE service alone causes the failure. Code 2 and
// the status text set this case apart from a PXE service that is found but cannot be matched to a
// product.
TEST_F(MediaCheckTest, NoPxeServiceInstalled) {
    InstallService(kDeploymentServerServiceName, "Imrova");
    store.mediaDetails = earlier;

    const auto result = Check();

    ExpectVerdict(result, VerdictKind::Failure, L"PXE Server is not running", L"Information could not be retrieved");
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(store.mediaDetails, earlier);
}

// The PXE program lies under root/Elsewhere while the one installed product lies under
// root/Imrova. With no product folder around it, the check cannot tell which settings to read and
// ends in the general failure.
TEST_F(MediaCheckTest, PxeServiceOfNoKnownProduct) {
    InstallService(kPxeServiceName, "Elsewhere/PXEService");
    InstallService(kDeploymentServerServiceName, "Imrova");
    store.mediaDetails = earlier;

    ExpectVerdict(Check(), VerdictKind::Failure, L"Failed", L"Information could not be retrieved");
    EXPECT_EQ(store.mediaDetails, earlier);
}

TEST_F(MediaCheckTest, CentralServerWithoutSettingsFile) {
    InstallService(kDeploymentServerServiceName, "Imrova");
    InstallService(kPxeServiceName, "Imrova/PXEService");

    ExpectVerdict(Check(), VerdictKind::Failure, L"Failed", L"Information could not be retrieved");
}

// The settings file exists and is readable here, yet the verdict equals that for a missing file:
// both leave the check without a TFTP root.
TEST_F(MediaCheckTest, CentralServerWithoutTftpRootKey) {
    CentralServerWithSettings("TFTP_PORT=69\n");

    ExpectVerdict(Check(), VerdictKind::Failure, L"Failed", L"Information could not be retrieved");
}

// A root that is just WINPE_PXE under a leading separator means that nothing is published. The
// first setting holds two backslashes in the file and is unescaped to \WINPE_PXE; the second uses
// a forward slash, so both path styles must be recognised.
TEST_F(MediaCheckTest, CentralServerWithoutMedia) {
    for (const char* settings : {"TFTP_ROOT_DIRECTORY=\\\\WINPE_PXE\r\n", "TFTP_ROOT_DIRECTORY=/WINPE_PXE\n"}) {
        CentralServerWithSettings(settings);
        store.mediaDetails = earlier;

        ExpectVerdict(Check(), VerdictKind::Failure, L"PXE Media Not Published", kNotPublishedRemarks);
        EXPECT_EQ(store.mediaDetails, earlier) << settings;
    }
}

TEST_F(MediaCheckTest, CentralServerWithPublishedMedia) {
    struct Case {
        const char* settings;
        const wchar_t* mediaName;
    };
    // The media name is the folder just before PXE_BOOT: C:\Images\Win10\PXE_BOOT\Boot gives
    // Win10. The last case has no PXE_BOOT folder; it still succeeds, with an empty name, so its
    // remarks begin with a space.
    for (const auto& c : {Case{"TFTP_ROOT_DIRECTORY=C\\:\\\\Images\\\\Win10\\\\PXE_BOOT\\\\Boot\n", L"Win10"},
                          Case{"TFTP_ROOT_DIRECTORY=/srv/imrova/Win11/PXE_BOOT/Boot\n", L"Win11"},
                          Case{"TFTP_ROOT_DIRECTORY=/srv/imrova/Win11\n", L""}}) {
        CentralServerWithSettings(c.settings);

        ExpectVerdict(Check(), VerdictKind::Success, L"Success",
                      std::wstring(c.mediaName) + L" Published Successfully");
        EXPECT_EQ(store.mediaDetails, (MediaDetails{c.mediaName, L"Local Office"})) << c.settings;
    }
}

// The settings lie under conf/Imrova even though the product folder is Stellwise, so that
// subfolder does not follow the product's name. The root also ends right after PXE_BOOT/, which
// must not disturb finding Ubuntu before it.
TEST_F(MediaCheckTest, EndpointServerIsACentralServerToo) {
    InstallService(kEndpointServerServiceName, "Stellwise");
    InstallService(kPxeServiceName, "Stellwise/PXEService");
    root.Write("Stellwise/conf/Imrova/tftpSettings.conf", "TFTP_ROOT_DIRECTORY=/srv/Ubuntu/PXE_BOOT/\n");

    ExpectVerdict(Check(), VerdictKind::Success, L"Success", L"Ubuntu Published Successfully");
}

TEST_F(MediaCheckTest, DistributionServerWithFilesInBootFolder) {
    const fs::path bootFolder = DistributionServer();
    // TempDir::Write is given paths relative to root, hence the conversion. A single file in the
    // boot folder is enough to count as published media.
    root.Write(fs::relative(bootFolder / "boot.wim", root.path()), "wim");
    store.mediaDetails = {L"Earlier", L"Local Office"};

    ExpectVerdict(Check(), VerdictKind::Success, L"Success", L"PXE Media Published Successfully");
    // A distribution server supplies no media name, so the earlier name stays and just the office
    // changes. The store starts with Local Office to make that change visible.
    EXPECT_EQ(store.mediaDetails, (MediaDetails{L"Earlier", L"Remote Office"}));
}

TEST_F(MediaCheckTest, DistributionServerWithEmptyOrMissingBootFolder) {
    const fs::path bootFolder = DistributionServer();
    store.mediaDetails = earlier;

    // Never created: nothing has been published either.
    ExpectVerdict(Check(), VerdictKind::Failure, L"PXE Media Not Published", kNotPublishedRemarks);

    // From here on the folder exists but is empty, which must give the same verdict as a missing
    // one.
    fs::create_directories(bootFolder);
    ExpectVerdict(Check(), VerdictKind::Failure, L"PXE Media Not Published", kNotPublishedRemarks);
    EXPECT_EQ(store.mediaDetails, earlier);
}

// The settings reader.

class ReadConfigValueTest : public ::testing::Test {
protected:
    // An empty optional means no value was found, while an optional holding an empty string means
    // the key was there with nothing after it. The key passed in includes the equals sign.
    std::optional<std::wstring> Read(const std::string& content) {
        const auto file = dir.Write("tftpSettings.conf", content);
        return ReadConfigValue(Tessaly::FromUtf8(file.string()), L"TFTP_ROOT_DIRECTORY=");
    }
    TestSupport::TempDir dir;
};

TEST_F(ReadConfigValueTest, UnescapesTheFirstLineWithTheKey) {
    struct Case {
        const char* content;
        const wchar_t* value;
    };
    // The first line containing the key wins, and just the key's first occurrence is cut out, so
    // text before it stays: "#TFTP_ROOT_DIRECTORY=old" gives "#old". Quotes are dropped, \:
    // becomes a colon and a lone pair of backslashes becomes one, but a run of four becomes three.
    // One carriage return is removed from the line end, so \r\r\n leaves one behind. The text is
    // decoded as UTF-8.
    for (const auto& c : {
             Case{"TFTP_ROOT_DIRECTORY=\\\\WINPE_PXE\r\n", L"\\WINPE_PXE"},
             Case{"PORT=69\nTFTP_ROOT_DIRECTORY=C\\:\\\\Images\\\\Win10\\\\PXE_BOOT\\\\",
                  L"C:\\Images\\Win10\\PXE_BOOT\\"},
             Case{"#TFTP_ROOT_DIRECTORY=old\nTFTP_ROOT_DIRECTORY=new\n", L"#old"},
             Case{"before TFTP_ROOT_DIRECTORY=after TFTP_ROOT_DIRECTORY=\n", L"before after TFTP_ROOT_DIRECTORY="},
             Case{"TFTP_ROOT_DIRECTORY=\"/srv/my media\"\n", L"/srv/my media"},
             Case{"TFTP_ROOT_DIRECTORY=a\\\\\\\\b\\\"c\r\r\n", L"a\\\\\\bc\r"},
             Case{"TFTP_ROOT_DIRECTORY=/srv/Médias\n", L"/srv/Médias"},
             Case{"TFTP_ROOT_DIRECTORY=\n", L""},
         }) {
        EXPECT_EQ(Read(c.content), std::optional<std::wstring>(c.value)) << c.content;
    }
}

TEST_F(ReadConfigValueTest, NoValueWithoutKeyOrFile) {
    // Neither a shorter key nor the right key in lower case matches, so the search is
    // case-sensitive.
    EXPECT_EQ(Read("TFTP_ROOT=x\ntftp_root_directory=y\n"), std::nullopt);
    EXPECT_EQ(ReadConfigValue(Tessaly::FromUtf8((dir.path() / "missing.conf").string()), L"TFTP_ROOT_DIRECTORY="),
              std::nullopt);
}

}  // namespace
