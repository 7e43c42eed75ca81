#include "foundation/SecretText.h"

#include <string.h>

namespace Tessaly {
namespace {

template <typename Text>
void WipeWhole(Text& secret) {
    // Growing to the capacity stays in the same buffer and makes every owned unit part of
    // the text, so the wipe covers what an earlier, longer value left behind.
    secret.resize(secret.capacity());
    ::explicit_bzero(secret.data(), secret.size() * sizeof(typename Text::value_type));
    secret.clear();
}

}  // namespace

void WipeSecret(std::string& secret) { WipeWhole(secret); }

void WipeSecret(std::wstring& secret) { WipeWhole(secret); }

}  // namespace Tessaly
