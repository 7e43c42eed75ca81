#pragma once
// Dropping secrets: a password's bytes are overwritten before its memory goes
// back to the allocator, so no copy outlives the code that needed it.

#include <string>

namespace Tessaly {

/// Overwrites every byte the text owns (its whole capacity, so stale bytes of a longer
/// earlier value go too) in a way the compiler cannot drop, then empties it.
void WipeSecret(std::string& secret);
void WipeSecret(std::wstring& secret);

/// Wipes a secret when the scope that holds it ends, on every exit path.
template <typename Text>
class WipeOnExit {
public:
    explicit WipeOnExit(Text& secret) : secret_(secret) {}
    ~WipeOnExit() { WipeSecret(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Text& secret_;
};

}  // namespace Tessaly
