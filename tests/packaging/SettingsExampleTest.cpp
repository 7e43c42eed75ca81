#include <gtest/gtest.h>

#include "adapters/kea/KeaSettings.h"

namespace {

using Platform::Linux::KeaSettings;
using Platform::Linux::LoadKeaSettings;

// The package installs this file as the administrator's starting point: it must load
// cleanly and, with every line commented out, give exactly the built-in defaults.
TEST(SettingsExample, LoadsAndMeansTheDefaults) {
    const auto load = LoadKeaSettings(IMV_SETTINGS_EXAMPLE);
    ASSERT_TRUE(load.ok) << load.error;
    const KeaSettings defaults;
    EXPECT_EQ(load.settings.port, defaults.port);
    EXPECT_EQ(load.settings.scheme, defaults.scheme);
    EXPECT_EQ(load.settings.caFile, defaults.caFile);
    EXPECT_EQ(load.settings.certFile, defaults.certFile);
    EXPECT_EQ(load.settings.keyFile, defaults.keyFile);
    EXPECT_EQ(load.settings.allowPlainHttp, defaults.allowPlainHttp);
    EXPECT_EQ(load.settings.timeoutSeconds, defaults.timeoutSeconds);
    EXPECT_EQ(load.settings.maxAnswerBytes, defaults.maxAnswerBytes);
}

}  // namespace
