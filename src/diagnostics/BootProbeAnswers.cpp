#include "diagnostics/BootProbeAnswers.h"

#include <functional>

#include "diagnostics/BootProbeText.h"
#include "diagnostics/NetworkText.h"
#include "foundation/TextEncoding.h"

namespace Diagnostics::Probe {
namespace {

/// Past the kept answers, this many more are told apart (for an honest count); beyond it
/// every further answer counts as a new one.
constexpr std::size_t kMaxCountedExtraAnswers = 65536;

}  // namespace

using Tessaly::FromUtf8;
using Wire::DhcpMessage;

std::string TftpServerName(const DhcpMessage& m) {
    std::string value = m.OptionText(Wire::kOptionTftpServer);
    const auto end = value.find_last_not_of(" \t\r\n");
    value.resize(end == std::string::npos ? 0 : end + 1);
    return value;
}

std::uint32_t ServerAddress(const DhcpMessage& m, std::uint32_t source) {
    const std::uint32_t id = m.OptionAddress(Wire::kOptionServerId).value_or(0);
    return id != 0 ? id : source;
}

BootProbeAnswer ToAnswer(Dhcp::BootMode mode, const DhcpMessage& m, std::uint32_t source) {
    BootProbeAnswer a;
    a.mode = mode;
    // A server that names itself 0.0.0.0 from 0.0.0.0 is still shown as what it said.
    a.serverId = FromUtf8(Wire::DottedQuad(ServerAddress(m, source)));
    a.sender = FromUtf8(Wire::DottedQuad(source));
    a.option60 = Printable(m.Option(Wire::kOptionVendorClass));
    a.proxy = m.yiaddr == 0 && m.Option(Wire::kOptionVendorClass).find("PXEClient") != std::string::npos;
    a.yiaddr = Dotted(m.yiaddr);
    a.siaddr = Dotted(m.siaddr);
    a.sname = Printable(m.sname);
    a.file = Printable(m.file);
    a.option66 = Printable(m.OptionText(Wire::kOptionTftpServer));
    a.option67 = Printable(m.OptionText(Wire::kOptionBootFile));
    a.option43 = Hex(m.Option(Wire::kOptionVendorSpecific));
    a.rawBootFile = !m.OptionText(Wire::kOptionBootFile).empty() ? m.OptionText(Wire::kOptionBootFile) : m.file;
    a.rawTftpServer = !TftpServerName(m).empty() ? TftpServerName(m)
                      : m.siaddr != 0            ? Wire::DottedQuad(m.siaddr)
                                                 : std::string();
    return a;
}

bool WithoutAddress(const BootProbeAnswer& a) { return !a.proxy && a.yiaddr.empty(); }

std::wstring UnusableAddress(std::uint32_t address) {
    if (address == 0) return L"the unspecified address";
    if ((address >> 24) == 127) return L"a loopback address";
    if (address == 0xFFFFFFFF) return L"the broadcast address";
    if ((address >> 28) == 0xE) return L"a multicast address";
    if ((address >> 28) == 0xF) return L"a reserved address";
    return {};
}

bool AnswerLog::Keep(std::uint32_t xid, BootProbeAnswer&& answer) {
    // Repeated DISCOVERs bring repeated answers: one per server id, kind and sender is
    // kept, so that a second sender claiming a known server id is seen.
    const std::wstring key =
        std::to_wstring(xid) + L"|" + answer.serverId + L"|" + answer.sender + (answer.proxy ? L"|proxy" : L"|dhcp");
    if (seen_.count(key) != 0) return false;
    if (keptOfMode_[answer.mode] >= kMaxAnswersPerMode) {
        if (extra_.size() < kMaxCountedExtraAnswers) {
            if (!extra_.insert(std::hash<std::wstring>{}(key)).second) return false;
        }
        ++notShown_;
        return false;
    }
    seen_.insert(key);
    ++keptOfMode_[answer.mode];
    kept_.push_back(std::move(answer));
    return true;
}

}  // namespace Diagnostics::Probe
