// Process-wide default instances of the ports that foundation code reaches
// without being handed one (the registry for the log folder, the event log
// for a failed logger start, the message table for error texts).

#include <atomic>
#include <mutex>

#include "platform/EventLog.h"
#include "platform/RegistryStore.h"
#include "platform/SystemMessages.h"

namespace Platform {
namespace {

class AbsentRegistry final : public RegistryStore {
public:
    std::int32_t OpenKey(RegistryRoot, const std::wstring&, std::uint32_t, std::uint32_t, RegistryKeyHandle&) override {
        return kErrorFileNotFound;
    }
    std::int32_t QueryValue(RegistryKeyHandle, const std::wstring&, std::uint32_t*, std::uint8_t*,
                            std::uint32_t*) override {
        return kErrorInvalidHandle;
    }
    std::int32_t CloseKey(RegistryKeyHandle) override { return kErrorInvalidHandle; }
};

class AbsentEventLog final : public EventLog {
public:
    bool ReportInformation(const std::wstring&, const std::vector<std::wstring>&) override { return false; }
};

class NoMessages final : public SystemMessages {
public:
    std::wstring MessageText(std::int64_t) const override { return {}; }
};

std::mutex g_mutex;
std::shared_ptr<RegistryStore> g_registry;
std::shared_ptr<EventLog> g_eventLog;
std::shared_ptr<const SystemMessages> g_messages;

}  // namespace

RegistryStore& DefaultRegistryStore() {
    std::lock_guard lock(g_mutex);
    if (!g_registry) g_registry = std::make_shared<AbsentRegistry>();
    return *g_registry;
}

void SetDefaultRegistryStore(std::shared_ptr<RegistryStore> store) {
    std::lock_guard lock(g_mutex);
    g_registry = std::move(store);
}

EventLog& DefaultEventLog() {
    std::lock_guard lock(g_mutex);
    if (!g_eventLog) g_eventLog = std::make_shared<AbsentEventLog>();
    return *g_eventLog;
}

void SetDefaultEventLog(std::shared_ptr<EventLog> log) {
    std::lock_guard lock(g_mutex);
    g_eventLog = std::move(log);
}

const SystemMessages& DefaultSystemMessages() {
    std::lock_guard lock(g_mutex);
    if (!g_messages) g_messages = std::make_shared<NoMessages>();
    return *g_messages;
}

void SetDefaultSystemMessages(std::shared_ptr<const SystemMessages> messages) {
    std::lock_guard lock(g_mutex);
    g_messages = std::move(messages);
}

std::wstring SystemMessageText(std::int64_t code) { return DefaultSystemMessages().MessageText(code); }

}  // namespace Platform
