#pragma once
// Starts the process's logger in a temporary folder and reads back the
// messages written, for tests of what the diagnostics log. One per process.

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "support/TempDir.h"

namespace TestSupport {

class LogCapture {
public:
    LogCapture() {
        started_ = Tessaly::GetLoggerInstance()->Initialize(
            0, 0, L"IMV_PXE_Tool", Tessaly::FromUtf8(dir_.path().string()), 1, 0x500000, 0x3200000);
    }
    bool Started() const { return started_; }

    /// The messages of the records written so far (after "[severity] : "), in order.
    std::vector<std::string> Messages() const {
        static const std::regex kLine(R"(\[[^\]]*\] \[[^\]]*\] \[(info|error)\] : (.*))");
        std::vector<std::string> messages;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                std::smatch match;
                if (std::regex_match(line, match, kLine)) messages.push_back(match[2]);
            }
        }
        return messages;
    }

private:
    TempDir dir_;
    bool started_ = false;
};

}  // namespace TestSupport
