/*
 * Gives DHCP scopes as JSON in two ways and turns mode words into boot modes. ScopeToJson builds
 * one scope as an nlohmann object, while WriteScopesDocument writes the whole document as text
 * through DocumentText, a buffer that reaches the stream in blocks, with WriteScope for each
 * scope. The text path sorts nothing at run time except the mode words: its calls stand in key
 * order by hand. A member added to a scope therefore goes into both ScopeToJson and WriteScope, in
 * the latter at its alphabetical place.
 */
#include "cli/JsonReport.h"

#include <algorithm>

#include "foundation/TextEncoding.h"

using namespace Dhcp;

using Tessaly::ToUtf8;

namespace Cli {

nlohmann::json ScopeToJson(const ScopeConfiguration& scope, const ScopeNextServerMap& nextServers) {
    // Member by member rather than from an initializer list, which builds every pair as a small
    // array first: a list of thousands of scopes is made of these.
    nlohmann::json nextServer = nlohmann::json::object();
    const auto known = nextServers.find(scope.scopeAddress);
    for (const BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}) {
        // A scope or mode without a next server keeps an empty string, so the object has its three
        // keys for every scope.
        std::wstring address;
        if (known != nextServers.end()) {
            if (const auto it = known->second.find(mode); it != known->second.end()) address = it->second;
        }
        nextServer[ToUtf8(BootModeWord(mode))] = ToUtf8(address);
    }
    nlohmann::json json = nlohmann::json::object();
    json["scopeAddress"] = ToUtf8(scope.scopeAddress);
    json["tftpServerText"] = ToUtf8(scope.tftpServerText);
    json["bootConfigurationsText"] = ToUtf8(scope.bootConfigurationsText);
    json["legacyBootFile"] = ToUtf8(scope.legacyBootFile);
    json["uefiX86BootFile"] = ToUtf8(scope.uefiX86BootFile);
    json["uefiX64BootFile"] = ToUtf8(scope.uefiX64BootFile);
    json["legacyTftpServer"] = ToUtf8(scope.legacyTftpServer);
    json["uefiX86TftpServer"] = ToUtf8(scope.uefiX86TftpServer);
    json["uefiX64TftpServer"] = ToUtf8(scope.uefiX64TftpServer);
    json["status"] = ToUtf8(ConfigurationStatusText(scope.status));
    json["legacyConfigured"] = scope.legacyConfigured != 0;
    json["uefiX86Configured"] = scope.uefiX86Configured != 0;
    json["uefiX64Configured"] = scope.uefiX64Configured != 0;
    json["isServerScope"] = scope.isServerScope != 0;
    json["nextServer"] = std::move(nextServer);
    return json;
}

ScopesSummary SummaryOf(Dhcp::DhcpSession& session) {
    ScopesSummary summary;
    summary.dhcpServer = session.Core().GetDhcpServerIp();
    summary.pxeServer = session.Core().GetPxeIpAddress();
    summary.user = session.UserName();
    summary.fullyConfigured = session.FullyConfiguredCount();
    summary.partiallyConfigured = session.PartiallyConfiguredCount();
    summary.notConfigured = session.NotConfiguredCount();
    return summary;
}

namespace {

/// The document's text, handed to the stream a block at a time.
class DocumentText {
public:
    // The 4096 bytes of room let text run past the block without a new allocation: only Raw checks
    // the size, so names and strings written since the last Raw call can push the buffer beyond
    // 65536.
    explicit DocumentText(std::ostream& out) : out_(out) { text_.reserve(kBlock + 4096); }
    // The rest of the text reaches the stream here, so the document is complete only once this
    // object is gone, and the stream must outlive it.
    ~DocumentText() { Flush(); }
    // A copy would hold the same unflushed text and write it a second time.
    DocumentText(const DocumentText&) = delete;
    DocumentText& operator=(const DocumentText&) = delete;

    void Raw(std::string_view text) {
        text_ += text;
        if (text_.size() >= kBlock) Flush();
    }

    /// A member's name at the given depth: a line of its own, indented two spaces a level.
    void Name(int depth, std::string_view name, bool first) {
        // The comma belongs to the member before, so it is written only when this is not the
        // first: Name(2, "notConfigured", false) gives a comma, a new line, four spaces, then the
        // quoted name and a colon.
        text_ += first ? "\n" : ",\n";
        text_.append(static_cast<std::size_t>(2 * depth), ' ');
        String(name);
        text_ += ": ";
    }

    void Close(int depth, char bracket) {
        text_ += '\n';
        text_.append(static_cast<std::size_t>(2 * depth), ' ');
        text_ += bracket;
    }

    /// A string as nlohmann::json writes one: quotes, backslashes and control characters escaped,
    /// everything else as its UTF-8 bytes.
    void String(std::string_view utf8) {
        text_ += '"';
        for (const char c : utf8) {
            switch (c) {
                case '"':
                    text_ += "\\\"";
                    break;
                case '\\':
                    text_ += "\\\\";
                    break;
                case '\b':
                    text_ += "\\b";
                    break;
                case '\f':
                    text_ += "\\f";
                    break;
                case '\n':
                    text_ += "\\n";
                    break;
                case '\r':
                    text_ += "\\r";
                    break;
                case '\t':
                    text_ += "\\t";
                    break;
                default:
                    // The cast matters where char is signed: a UTF-8 byte from 0x80 up would be
                    // negative, pass as below 0x20 and be escaped.
                    if (static_cast<unsigned char>(c) < 0x20) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        text_ += "\\u00";
                        text_ += kHex[static_cast<unsigned char>(c) >> 4];
                        text_ += kHex[static_cast<unsigned char>(c) & 0xF];
                    } else {
                        text_ += c;
                    }
            }
        }
        text_ += '"';
    }

    void String(std::wstring_view text) {
        // utf8_ is a member so that its memory serves one string after another; AppendUtf8 adds to
        // the end, so the last string has to go first.
        utf8_.clear();
        Tessaly::AppendUtf8(utf8_, text);
        String(std::string_view(utf8_));
    }

    void Bool(bool value) { text_ += value ? "true" : "false"; }
    void Number(int value) { text_ += std::to_string(value); }

    void Flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::ostream& out_;
    std::string text_;
    std::string utf8_;
};

/// One scope, at depth 2 (an element of "scopes"): the members of ScopeToJson, in key order.
void WriteScope(DocumentText& text, const ScopeConfiguration& scope, const ScopeNextServerMap& nextServers) {
    // The document's members are at depth 1 and the array's elements at 2, so a scope's members
    // are at 3, six spaces in, and its closing brace at 2.
    constexpr int kDepth = 3;
    text.Raw("{");
    text.Name(kDepth, "bootConfigurationsText", true);
    text.String(scope.bootConfigurationsText);
    text.Name(kDepth, "isServerScope", false);
    text.Bool(scope.isServerScope != 0);
    text.Name(kDepth, "legacyBootFile", false);
    text.String(scope.legacyBootFile);
    text.Name(kDepth, "legacyConfigured", false);
    text.Bool(scope.legacyConfigured != 0);
    text.Name(kDepth, "legacyTftpServer", false);
    text.String(scope.legacyTftpServer);
    text.Name(kDepth, "nextServer", false);
    {
        // The modes by their words, in the words' order, as a JSON object keeps its members.
        static const std::vector<std::pair<std::string, BootMode>> kModesByWord = [] {
            std::vector<std::pair<std::string, BootMode>> modes;
            for (const BootMode mode : {BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64})
                modes.emplace_back(ToUtf8(BootModeWord(mode)), mode);
            // Pairs compare by word first, so the keys come out in alphabetical order whatever
            // order BootMode has. The list is built once, on the first call.
            std::sort(modes.begin(), modes.end());
            return modes;
        }();
        const auto known = nextServers.find(scope.scopeAddress);
        text.Raw("{");
        bool first = true;
        for (const auto& [word, mode] : kModesByWord) {
            text.Name(kDepth + 1, word, first);
            const std::wstring* address = nullptr;
            if (known != nextServers.end()) {
                if (const auto it = known->second.find(mode); it != known->second.end()) address = &it->second;
            }
            text.String(address != nullptr ? std::wstring_view(*address) : std::wstring_view());
            first = false;
        }
        text.Close(kDepth, '}');
    }
    text.Name(kDepth, "scopeAddress", false);
    text.String(scope.scopeAddress);
    text.Name(kDepth, "status", false);
    text.String(ConfigurationStatusText(scope.status));
    text.Name(kDepth, "tftpServerText", false);
    text.String(scope.tftpServerText);
    // uefiX64 goes before uefiX86 because 6 sorts before 8.
    text.Name(kDepth, "uefiX64BootFile", false);
    text.String(scope.uefiX64BootFile);
    text.Name(kDepth, "uefiX64Configured", false);
    text.Bool(scope.uefiX64Configured != 0);
    text.Name(kDepth, "uefiX64TftpServer", false);
    text.String(scope.uefiX64TftpServer);
    text.Name(kDepth, "uefiX86BootFile", false);
    text.String(scope.uefiX86BootFile);
    text.Name(kDepth, "uefiX86Configured", false);
    text.Bool(scope.uefiX86Configured != 0);
    text.Name(kDepth, "uefiX86TftpServer", false);
    text.String(scope.uefiX86TftpServer);
    text.Close(kDepth - 1, '}');
}

}  // namespace

// The text ends with the closing brace, without a newline, and its last block is written as the
// function returns.
void WriteScopesDocument(std::ostream& out, const ScopesSummary& summary, const ScopeConfigurationMap& scopes,
                         const ScopeNextServerMap& nextServers) {
    DocumentText text(out);
    text.Raw("{");
    text.Name(1, "counts", true);
    text.Raw("{");
    text.Name(2, "fullyConfigured", true);
    text.Number(summary.fullyConfigured);
    text.Name(2, "notConfigured", false);
    text.Number(summary.notConfigured);
    text.Name(2, "partiallyConfigured", false);
    text.Number(summary.partiallyConfigured);
    text.Close(1, '}');
    text.Name(1, "dhcpServer", false);
    text.String(summary.dhcpServer);
    text.Name(1, "pxeServer", false);
    text.String(summary.pxeServer);
    text.Name(1, "scopes", false);
    // An empty array stays on one line as []; the other branch would put the closing bracket on a
    // line of its own.
    if (scopes.empty()) {
        text.Raw("[]");
    } else {
        text.Raw("[");
        bool first = true;
        for (const auto& [address, scope] : scopes) {
            // Array elements have no name, so the comma, line break and four spaces of depth 2 are
            // written here instead of by Name.
            text.Raw(first ? "\n    " : ",\n    ");
            WriteScope(text, scope, nextServers);
            first = false;
        }
        text.Close(1, ']');
    }
    text.Name(1, "user", false);
    text.String(summary.user);
    text.Close(0, '}');
}

// An unknown word ends the search and is handed back through unknown, which is otherwise left
// alone. Repeats are dropped after their first place: legacy, uefi-x64, legacy gives legacy,
// uefi-x64. An empty list gives an empty result, not nullopt.
std::optional<std::vector<BootMode>> BootModesOf(const std::vector<std::string>& words, std::string& unknown) {
    std::vector<BootMode> modes;
    for (const auto& word : words) {
        const auto mode = BootModeOfWord(Tessaly::FromUtf8(word));
        if (!mode) {
            unknown = word;
            return std::nullopt;
        }
        if (std::find(modes.begin(), modes.end(), *mode) == modes.end()) modes.push_back(*mode);
    }
    return modes;
}

// The accepted words are spelled out here, so a change to those BootModeOfWord knows has to be
// made in this text as well.
std::string UnknownModeText(const std::string& word) {
    return "unknown mode '" + word + "': use legacy, uefi-x86 or uefi-x64";
}

}  // namespace Cli
