#pragma once
// The logger: one UTF-8 file per run and per rotation, in Boost.Log's line format, the folder
// kept under its limit by Boost.Log's file collector.

#include <sys/time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/LogWrapper.h"

namespace Tessaly {

namespace detail {
/// Appends one record's line without its line break: "[%TimeStamp%] [%ThreadID%] [%Severity%] :
/// %Message%" as Boost.Log renders that format string for a record with these values (the
/// clock's time in local time to the microsecond, thread as Boost.Log writes its id, severity by
/// its trivial name, message in UTF-8).
void AppendLogLine(std::string& line, const timeval& time, std::string_view threadId, int level,
                   std::wstring_view message);

/// Appends one record's line for the console, without its line break: "[%TimeStamp%]
/// [%Severity%] : %Message%".
void AppendConsoleLine(std::string& line, const timeval& time, int level, std::wstring_view message);

/// The calling thread's id as Boost.Log writes it ("0x" and hexadecimal digits).
const std::string& CurrentThreadIdText();
}  // namespace detail

/// Writes records as "[%TimeStamp%] [%ThreadID%] [%Severity%] : %Message%" lines into the log's
/// rotating files, each line whole with one write call before the call returns.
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

    /// Why the last Initialize failed (empty after a successful one), for the start-up report.
    const std::wstring& StartFailure() const { return startFailure_; }

private:
    bool Write(int level, const std::wstring& message);

    std::wstring logFolderPath_;
    std::wstring startFailure_;
};

}  // namespace Tessaly
