#include "adapters/system/SystemMessageTable.h"

#include <gtest/gtest.h>

TEST(SystemMessageTable, KnowsTheCodesTheToolMeets) {
    Platform::Linux::SystemMessageTable table;
    const std::pair<std::int64_t, const wchar_t*> cases[] = {
        {2, L"The system cannot find the file specified."},
        {1326, L"The user name or password is incorrect."},
        {1060, L"The specified service does not exist as an installed service."},
        {20111, L"The policy does not exist."},
        {1460, L"This operation returned because the timeout period expired."},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(table.MessageText(code), text) << code;
    EXPECT_TRUE(table.MessageText(987654).empty());
    EXPECT_TRUE(table.MessageText(-1).empty());
}
