#include "diagnostics/ServerIdClaims.h"

#include <algorithm>
#include <map>

#include "diagnostics/NetworkText.h"

namespace Diagnostics {

std::wstring SharedServerIds(const std::vector<ServerIdClaim>& claims) {
    std::map<std::wstring, std::vector<const ServerIdClaim*>> byServerId;
    for (const auto& claim : claims) {
        auto& senders = byServerId[claim.serverId];
        if (std::none_of(senders.begin(), senders.end(),
                         [&](const ServerIdClaim* known) { return known->sender == claim.sender; }))
            senders.push_back(&claim);
    }
    std::wstring text;
    for (const auto& [serverId, senders] : byServerId) {
        if (senders.size() < 2) continue;
        text += L" Two senders claim the server id " + serverId + L":";
        for (std::size_t i = 0; i < senders.size(); ++i) {
            const ServerIdClaim& claim = *senders[i];
            text += (i == 0 ? L" " : L"; ") + claim.sender + L" offers " +
                    (claim.bootFile.empty() ? std::wstring(L"no boot file") : Printable(claim.bootFile));
        }
        text += L".";
    }
    return text;
}

}  // namespace Diagnostics
