#pragma once
// Credentials for the Kea Control Agent. The password is wiped from memory when
// the object goes, so it lives no longer than the session that needs it.

#include <string>

#include "foundation/SecretText.h"

namespace Platform::Linux {

/// A user name and a password whose bytes are overwritten on destruction and on Clear().
class KeaCredentials {
public:
    KeaCredentials() = default;
    KeaCredentials(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {
        // A short text moves by copying its bytes: the parameter would keep them.
        Tessaly::WipeSecret(password);
    }
    KeaCredentials(const KeaCredentials& other) : user_(other.user_), password_(other.password_) {}
    KeaCredentials& operator=(const KeaCredentials& other) {
        if (this != &other) {
            Clear();
            user_ = other.user_;
            password_ = other.password_;
        }
        return *this;
    }
    ~KeaCredentials() { Clear(); }

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    bool empty() const { return user_.empty(); }

    /// Overwrites and forgets both texts.
    void Clear() {
        Tessaly::WipeSecret(password_);
        password_.shrink_to_fit();
        user_.clear();
    }

private:
    std::string user_;
    std::string password_;
};

}  // namespace Platform::Linux
