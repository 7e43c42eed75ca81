#include "adapters/nftables/NftablesFirewallPolicy.h"

#include <nftables/libnftables.h>

#include <memory>
#include <string>

#include "adapters/nftables/LegacyIptables.h"
#include "adapters/nftables/NftablesLogTexts.h"
#include "foundation/LogWrapper.h"
#include "platform/WindowsErrorCodes.h"

namespace Platform::Linux {
namespace {

constexpr std::int32_t kAllProfiles = kFirewallProfileDomain | kFirewallProfilePrivate | kFirewallProfilePublic;

struct ContextDeleter {
    void operator()(nft_ctx* context) const { nft_ctx_free(context); }
};

}  // namespace

std::int32_t NftablesFirewallPolicy::Load() {
    loaded_ = false;
    try {
        std::unique_ptr<nft_ctx, ContextDeleter> context(nft_ctx_new(NFT_CTX_DEFAULT));
        if (!context) {
            PrintErrorLog(NftablesLogTexts::kNoContext);
            return kErrorGenFailure;
        }
        nft_ctx_output_set_flags(context.get(),
                                 NFT_CTX_OUTPUT_JSON | NFT_CTX_OUTPUT_HANDLE | NFT_CTX_OUTPUT_NUMERIC_ALL);
        if (nft_ctx_buffer_output(context.get()) != 0 || nft_ctx_buffer_error(context.get()) != 0) {
            PrintErrorLog(NftablesLogTexts::kNoBufferedOutput);
            return kErrorGenFailure;
        }
        if (nft_run_cmd_from_buffer(context.get(), "list ruleset") != 0) {
            const std::string error = nft_ctx_get_error_buffer(context.get());
            PrintErrorLog(NftablesLogTexts::kListingFailed, error);
            const bool refused = error.find("Operation not permitted") != std::string::npos ||
                                 error.find("Permission denied") != std::string::npos;
            return refused ? kErrorAccessDenied : kErrorGenFailure;
        }
        if (ReadNftablesRuleset(std::string_view(nft_ctx_get_output_buffer(context.get())), reading_) != 0) {
            PrintErrorLog(NftablesLogTexts::kListingNotUnderstood);
            return kErrorInvalidData;
        }
        const auto legacy = LegacyTablesInUse();
        if (!legacy.empty()) {
            std::string tables;
            for (const auto& table : legacy) tables += (tables.empty() ? "" : ", ") + table;
            PrintErrorLog(NftablesLogTexts::kLegacyTablesHideRules, tables);
            return kErrorNotSupported;
        }
        loaded_ = true;
        return 0;
    } catch (const std::exception& error) {
        PrintErrorLog(NftablesLogTexts::kLoadFailed, error.what());
        return kErrorGenFailure;
    }
}

std::int32_t NftablesFirewallPolicy::CurrentProfileTypes(std::int32_t& profiles) const {
    if (!loaded_) return kErrorInvalidHandle;
    profiles = kAllProfiles;
    return 0;
}

std::int32_t NftablesFirewallPolicy::FirewallEnabled(FirewallProfile, bool& enabled) const {
    if (!loaded_) return kErrorInvalidHandle;
    enabled = reading_.enabled;
    return 0;
}

std::int32_t NftablesFirewallPolicy::Rules(std::vector<FirewallRule>& rules) const {
    if (!loaded_) return kErrorInvalidHandle;
    rules = reading_.rules;
    return 0;
}

std::unique_ptr<FirewallPolicy> MakeFirewallPolicy() { return std::make_unique<NftablesFirewallPolicy>(); }

}  // namespace Platform::Linux
