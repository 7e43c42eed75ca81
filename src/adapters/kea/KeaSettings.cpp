#include "adapters/kea/KeaSettings.h"

#include <algorithm>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cctype>
#include <sstream>

#include "foundation/RegularFile.h"

namespace Platform::Linux {
namespace {

// A settings file is a few lines; this bound only keeps a wrong path from filling memory.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool ParseBool(const std::string& text, bool& value) {
    const std::string t = Lower(text);
    if (t == "yes" || t == "true" || t == "1" || t == "on") return value = true, true;
    if (t == "no" || t == "false" || t == "0" || t == "off") return value = false, true;
    return false;
}

bool ParseUnsigned(const std::string& text, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t& value) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    const auto number = static_cast<std::uint32_t>(std::stoul(text));
    if (number < minimum || number > maximum) return false;
    value = number;
    return true;
}

}  // namespace

KeaSettingsLoad LoadKeaSettings(const std::string& path) {
    KeaSettingsLoad load;
    auto refuse = [&](const std::string& why) {
        load.ok = false;
        load.error = why;
        load.settings = KeaSettings{};
        return load;
    };
    std::string content, readError;
    switch (Tessaly::ReadRegularFile(path, kMaxSettingsBytes, content, readError)) {
        case Tessaly::RegularFileRead::Read:
            break;
        case Tessaly::RegularFileRead::Missing:
            return load;
        default:
            return refuse("cannot read " + path + ": " + readError);
    }
    // Editors on other systems save with a byte order mark; it is not part of the first line.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);

    boost::property_tree::ptree tree;
    try {
        std::istringstream in(content);
        boost::property_tree::read_ini(in, tree);
    } catch (const boost::property_tree::ini_parser_error& e) {
        // The parser names the line by number only; quote it, so a duplicate says which key.
        std::istringstream lines(content);
        std::string line;
        for (unsigned long n = 0; n < e.line() && std::getline(lines, line); ++n) {
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return refuse(path + ", line " + std::to_string(e.line()) + ": " + e.message() + ": '" + line + "'");
    } catch (const std::exception& e) {
        return refuse(path + ": " + e.what());
    }
    // A misspelt key or section would silently leave the defaults in force and reach
    // another agent than the one meant: anything the tool does not know is refused.
    for (const auto& [name, node] : tree) {
        if (name == "kea") continue;
        if (node.empty() && !node.data().empty())
            return refuse("unknown key '" + name + "' outside of any section in " + path);
        return refuse("unknown section [" + name + "] in " + path + " (the tool reads only [kea])");
    }
    const auto section = tree.get_child_optional("kea");
    if (!section) return load;

    KeaSettings& s = load.settings;
    auto fail = [&](const std::string& key, const std::string& value) {
        return refuse("invalid value '" + value + "' for " + key + " in [kea] of " + path);
    };
    for (const auto& [key, node] : *section) {
        const std::string value = node.get_value<std::string>();
        const std::string name = Lower(key);
        if (name == "port") {
            std::uint32_t port = 0;
            if (!ParseUnsigned(value, 1, 65535, port)) return fail(key, value);
            s.port = static_cast<std::uint16_t>(port);
        } else if (name == "scheme") {
            const std::string v = Lower(value);
            if (v == "auto")
                s.scheme = KeaScheme::Auto;
            else if (v == "http")
                s.scheme = KeaScheme::Http;
            else if (v == "https")
                s.scheme = KeaScheme::Https;
            else
                return fail(key, value);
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
        } else if (name == "max-answer-mib") {
            std::uint32_t mebibytes = 0;
            if (!ParseUnsigned(value, 1, 4096, mebibytes)) return fail(key, value);
            s.maxAnswerBytes = std::uint64_t{mebibytes} * 1024 * 1024;
        } else {
            return refuse("unknown key '" + key + "' in [kea] of " + path);
        }
    }
    return load;
}

}  // namespace Platform::Linux
