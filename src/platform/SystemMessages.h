#pragma once
// Port: the system's message table, which turns a Windows error code into text.

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

/// Looks up the text of an error code in the user's language.
class SystemMessages {
public:
    virtual ~SystemMessages() = default;

    /// The text for the code, at most 255 characters; empty when the system has none.
    virtual std::wstring MessageText(std::int64_t code) const = 0;
};

/// The message table of the process; without one set, no code has a text.
const SystemMessages& DefaultSystemMessages();
void SetDefaultSystemMessages(std::shared_ptr<const SystemMessages> messages);

/// Shorthand for DefaultSystemMessages().MessageText(code).
std::wstring SystemMessageText(std::int64_t code);

}  // namespace Platform
