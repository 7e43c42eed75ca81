#pragma once
// The logger on Boost.Log: one UTF-8 file per run and per rotation.

#include <boost/log/expressions/formatter.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "foundation/LogWrapper.h"

namespace Tessaly {

namespace detail {
/// The file's line format, "[%TimeStamp%] [%ThreadID%] [%Severity%] : %Message%", as a
/// compiled formatter: the same text as the format string gives, at a fraction of the cost.
boost::log::formatter LogLineFormatter();
}  // namespace detail

/// Writes records as "[%TimeStamp%] [%ThreadID%] [%Severity%] : %Message%" lines.
class CBoostLogger final : public CLogWrapper {
public:
    CBoostLogger() = default;
    ~CBoostLogger() = default;

    /// Builds the folder (folderName itself, or <InstallDir>/Logs/<folderName>, or
    /// Logs/<folderName> under the current directory), adds the rotating file sink with
    /// the size limit that counts earlier runs' files, and starts writing.
    bool Initialize(std::uint32_t consoleToo, std::uintptr_t reserved, const std::wstring& fileBaseName,
                    const std::wstring& folderName, std::uint32_t folderIsPath, std::uint64_t rotationSize,
                    std::uint64_t maxTotalSize) override;
    bool Uninitialize() override;
    std::wstring GetLogFolderPath() override;
    bool LogTrace(const std::wstring& message) override;
    bool LogDebug(const std::wstring& message) override;
    bool LogInfo(const std::wstring& message) override;
    bool LogWarning(const std::wstring& message) override;
    bool LogError(const std::wstring& message) override;
    bool LogFatal(const std::wstring& message) override;

private:
    bool Write(int level, const std::wstring& message);

    boost::shared_ptr<boost::log::sinks::synchronous_sink<boost::log::sinks::text_file_backend>> fileSink_;
    std::wstring logFolderPath_;
};

}  // namespace Tessaly
