#include "foundation/SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using Tessaly::WipeSecret;

namespace {

// The bytes of the text's own buffer, read while the buffer is still owned (reserve
// keeps it from being released), so the check sees exactly what a heap dump would.
template <typename Text>
bool BufferIsZero(const Text& text, std::size_t units) {
    const auto* p = text.data();
    return std::all_of(p, p + units, [](auto c) { return c == 0; });
}

}  // namespace

TEST(SecretText, WipesTheWholeBufferIncludingWhatALongerValueLeft) {
    std::string narrow(200, 's');
    narrow.resize(3);  // the stale 197 bytes remain in the buffer beyond size()
    const std::size_t capacity = narrow.capacity();
    const char* buffer = narrow.data();
    WipeSecret(narrow);
    EXPECT_TRUE(narrow.empty());
    ASSERT_EQ(narrow.data(), buffer) << "the wipe must not move the text elsewhere";
    EXPECT_TRUE(BufferIsZero(narrow, capacity));

    std::wstring wide(100, L'p');
    wide.resize(1);
    const std::size_t wideCapacity = wide.capacity();
    WipeSecret(wide);
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(BufferIsZero(wide, wideCapacity));

    std::string shortText = "pw";  // kept inside the object itself
    WipeSecret(shortText);
    EXPECT_TRUE(BufferIsZero(shortText, shortText.capacity()));
}

TEST(SecretText, WipeOnExitWipesOnEveryWayOut) {
    std::wstring secret(64, L's');
    const std::size_t capacity = secret.capacity();
    try {
        const Tessaly::WipeOnExit wipe(secret);
        throw std::runtime_error("leaves the scope early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(secret.empty());
    EXPECT_TRUE(BufferIsZero(secret, capacity));
}
