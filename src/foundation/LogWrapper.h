#pragma once
// The log facade every subsystem calls (PrintLog, PrintErrorLog) and the
// process-wide logger behind it.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/WideFormat.h"

namespace Tessaly {

/// A logger: turns a text into a record at one of six severities.
class CLogWrapper {
public:
    virtual bool Initialize(std::uint32_t consoleToo, std::uintptr_t reserved, const std::wstring& fileBaseName,
                            const std::wstring& folderName, std::uint32_t folderIsPath, std::uint64_t rotationSize,
                            std::uint64_t maxTotalSize) = 0;
    virtual bool Uninitialize() = 0;
    virtual std::wstring GetLogFolderPath() = 0;
    virtual bool LogTrace(const std::wstring& message) = 0;
    virtual bool LogDebug(const std::wstring& message) = 0;
    virtual bool LogInfo(const std::wstring& message) = 0;
    virtual bool LogWarning(const std::wstring& message) = 0;
    virtual bool LogError(const std::wstring& message) = 0;
    virtual bool LogFatal(const std::wstring& message) = 0;

protected:
    CLogWrapper() = default;
    /// Clears the process-wide availability flag: the facade goes quiet.
    ~CLogWrapper();
    CLogWrapper(const CLogWrapper&) = delete;
    CLogWrapper& operator=(const CLogWrapper&) = delete;

    /// Gives this logger back to its owner: GetLoggerInstance no longer returns it and the
    /// facade goes quiet. The owner destroys it on the next GetLoggerInstance, before making a
    /// new one, so the caller may still return from its own operation.
    void Retire();
};

/// The process's logger, created on first use and owned here; null only after an exception.
CLogWrapper* GetLoggerInstance();

/// Starts logging with one name as both the file base name and the folder name.
bool InitializeLogger(const std::wstring& name);

/// Starts logging into Logs/<folderName> under the installation directory, rotating at
/// 5 MiB and keeping at most 50 MiB; reports a failure to the system's event log.
bool InitializeLogger(const std::wstring& fileBaseName, const std::wstring& folderName);

/// The user's own log folder: $XDG_STATE_HOME/imv-pxe-tool when that variable holds an
/// absolute path, else ~/.local/state/imv-pxe-tool (the home folder from HOME, else from
/// the password database); empty when no home folder is known.
std::wstring UserStateLogFolder();

/// Starts logging as InitializeLogger(name) does; when that folder cannot take files (a
/// user's program under a folder only root may write), logs to fallbackFolder instead and
/// says so once in the log. False, reported as InitializeLogger reports it, only when
/// neither folder can be used.
bool InitializeLoggerWithFallback(const std::wstring& name, const std::wstring& fallbackFolder);

/// Writes "Main Unable to start Logging Engine..." to the event log under sourceName.
void ReportLoggerStartFailure(const std::wstring& sourceName);

namespace detail {
enum class FacadeLevel { Info, Error };
bool WriteFormatted(FacadeLevel level, std::wstring_view format, std::span<const FormatArg> args);

/// Logs a failure of the logger itself through the facade, unless it arises while such a
/// report is being written (a failing file would otherwise report itself without end).
void ReportFailureOnce(const std::wstring& text);
}  // namespace detail

}  // namespace Tessaly

/// Formats by the wide printf conventions (%s wide text, %S 8-bit text, %d ...) and logs at
/// level info. True unless writing failed; a format that does not fit its arguments is
/// reported as an error record instead of being written.
template <typename... Args>
bool PrintLog(std::wstring_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return Tessaly::detail::WriteFormatted(Tessaly::detail::FacadeLevel::Info, format, {});
    } else {
        const Tessaly::FormatArg packed[] = {Tessaly::detail::MakeFormatArg(args)...};
        return Tessaly::detail::WriteFormatted(Tessaly::detail::FacadeLevel::Info, format, packed);
    }
}

/// As PrintLog, at level error.
template <typename... Args>
bool PrintErrorLog(std::wstring_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return Tessaly::detail::WriteFormatted(Tessaly::detail::FacadeLevel::Error, format, {});
    } else {
        const Tessaly::FormatArg packed[] = {Tessaly::detail::MakeFormatArg(args)...};
        return Tessaly::detail::WriteFormatted(Tessaly::detail::FacadeLevel::Error, format, packed);
    }
}
