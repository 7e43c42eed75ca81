/*
 * Reads the [kea] section of an INI file into KeaSettings. LoadKeaSettings starts from the default
 * settings: a missing file or section returns them unchanged, while a file that cannot be parsed
 * or an invalid value clears ok and fills error. Key names and keywords are compared in lower
 * case.
 */
#include "platform/linux/KeaSettings.h"

#include <algorithm>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cctype>
#include <filesystem>

namespace Platform::Linux {
namespace {

std::string Lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool ParseBool(const std::string& text, bool& value) {
    const std::string t = Lower(text);
    // The comma expression stores the value and then returns true; text that is no known word
    // leaves value as it was.
    if (t == "yes" || t == "true" || t == "1" || t == "on") return value = true, true;
    if (t == "no" || t == "false" || t == "0" || t == "off") return value = false, true;
    return false;
}

bool ParseUnsigned(const std::string& text, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t& value) {
    // At most nine digits: 999999999 still fits 32 bits, so stoul cannot throw and the cast loses
    // nothing. Signs, spaces and empty text are refused.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    const auto number = static_cast<std::uint32_t>(std::stoul(text));
    if (number < minimum || number > maximum) return false;
    value = number;
    return true;
}

}  // namespace

KeaSettingsLoad LoadKeaSettings(const std::string& path) {
    KeaSettingsLoad load;
    std::error_code ec;
    // This overload reports errors through ec and returns false, so a path that cannot be examined
    // counts as a missing file.
    if (!std::filesystem::exists(path, ec)) return load;

    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_ini(path, tree);
    } catch (const std::exception& e) {
        load.ok = false;
        load.error = e.what();
        return load;
    }
    const auto section = tree.get_child_optional("kea");
    if (!section) return load;

    KeaSettings& s = load.settings;
    // One bad value discards the whole section: settings read before it go back to the defaults,
    // so a caller does not get a half-applied file. The message shows the key as written, not
    // lowered.
    auto fail = [&](const std::string& key, const std::string& value) {
        load.ok = false;
        load.error = "invalid value '" + value + "' for " + key + " in [kea] of " + path;
        load.settings = KeaSettings{};
        return load;
    };
    for (const auto& [key, node] : *section) {
        const std::string value = node.get_value<std::string>();
        const std::string name = Lower(key);
        if (name == "port") {
            std::uint32_t port = 0;
            // Port 0 is refused, and the upper bound makes the narrowing to 16 bits lossless.
            if (!ParseUnsigned(value, 1, 65535, port)) return fail(key, value);
            s.port = static_cast<std::uint16_t>(port);
        } else if (name == "scheme") {
            const std::string v = Lower(value);
            if (v == "auto") s.scheme = KeaScheme::Auto;
            else if (v == "http") s.scheme = KeaScheme::Http;
            else if (v == "https") s.scheme = KeaScheme::Https;
            else return fail(key, value);
        } else if (name == "ca-file") {
            s.caFile = value;
        } else if (name == "cert-file") {
            s.certFile = value;
        } else if (name == "key-file") {
            s.keyFile = value;
        } else if (name == "allow-plain-http") {
            if (!ParseBool(value, s.allowPlainHttp)) return fail(key, value);
        } else if (name == "timeout") {
            if (!ParseUnsigned(value, 1, 3600, s.timeoutSeconds)) return fail(key, value);
        }
        // Unknown keys are left for newer versions of the tool.
    }
    return load;
}

}  // namespace Platform::Linux
