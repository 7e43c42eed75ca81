#pragma once

#include "platform/SystemMessages.h"

namespace Platform::Linux {

/// English texts for the Windows error codes the tool can meet on Linux, in the
/// form the Windows message table gives them (a sentence ending with a period).
class SystemMessageTable final : public SystemMessages {
public:
    std::wstring MessageText(std::int64_t code) const override;
};

}  // namespace Platform::Linux
