#pragma once
// Checks a verdict whose code carries the thread's last system error, which no
// test can predict: everything but the code.

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/DiagnosticResult.h"

namespace TestSupport {

inline void ExpectVerdict(const Diagnostics::DiagnosticResult& result, Diagnostics::VerdictKind kind,
                          const std::wstring& status, const std::wstring& remarks) {
    EXPECT_EQ(result.kind, kind);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.remarks, remarks);
    EXPECT_TRUE(result.name.empty());
    EXPECT_TRUE(result.action.empty());
}

}  // namespace TestSupport
