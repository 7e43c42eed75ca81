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

// The instance set for a port, or a stand-in that answers "not there" when none was set.
template <typename StandIn, typename Port>
Port& InstanceOr(std::shared_ptr<Port>& slot) {
    std::lock_guard lock(g_mutex);
    if (!slot) slot = std::make_shared<StandIn>();
    return *slot;
}

template <typename Port>
void Replace(std::shared_ptr<Port>& slot, std::shared_ptr<Port> instance) {
    std::lock_guard lock(g_mutex);
    slot = std::move(instance);
}

}  // namespace

RegistryStore& DefaultRegistryStore() { return InstanceOr<AbsentRegistry>(g_registry); }

void SetDefaultRegistryStore(std::shared_ptr<RegistryStore> store) { Replace(g_registry, std::move(store)); }

EventLog& DefaultEventLog() { return InstanceOr<AbsentEventLog>(g_eventLog); }

void SetDefaultEventLog(std::shared_ptr<EventLog> log) { Replace(g_eventLog, std::move(log)); }

const SystemMessages& DefaultSystemMessages() { return InstanceOr<NoMessages>(g_messages); }

void SetDefaultSystemMessages(std::shared_ptr<const SystemMessages> messages) {
    Replace(g_messages, std::move(messages));
}

std::wstring SystemMessageText(std::int64_t code) { return DefaultSystemMessages().MessageText(code); }

}  // namespace Platform
