/*
 * Answers registry queries from one text file in export format. Opening a key reads, decodes and
 * parses the whole file, then moves that key's values into a table under a new handle. Later
 * queries see only this snapshot, so an edit to the file shows up at the next open and not through
 * a handle already held. Parsing and lookup build their map ids through the same folding and
 * trimming, which is what makes them meet. The mutex guards the handle table and counter; reading
 * and parsing run outside it on local data.
 */
#include "adapters/system/RegistryFileStore.h"

#include <cstring>
#include <optional>
#include <sstream>
#include <variant>

#include "adapters/system/SystemLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/RegularFile.h"
#include "foundation/TextEncoding.h"

namespace Platform::Linux {
namespace {

// Compared exactly, letter case included, after DecodeFile has dropped a byte order mark and the
// line splitter a carriage return.
constexpr wchar_t kHeader[] = L"Windows Registry Editor Version 5.00";
// An agent's export is a few hundred bytes; anything near this is not one.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

// Key and value names compare as Windows compares them: ignoring letter case.
std::wstring Fold(std::wstring_view text) {
    // Folding replaces letters one for one, so the length never changes. ParseData relies on that
    // when it finds a prefix in the folded text and cuts the original at the same offset. Only a
    // to z are folded; other characters must match exactly.
    std::wstring out(text);
    for (auto& c : out)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return out;
}

// Accepts full root names only. A short form such as HKLM gives no root, and Parse then rejects
// the whole file.
std::optional<RegistryRoot> RootFromName(const std::wstring& name) {
    const std::wstring folded = Fold(name);
    if (folded == L"HKEY_LOCAL_MACHINE") return RegistryRoot::LocalMachine;
    if (folded == L"HKEY_CURRENT_USER") return RegistryRoot::CurrentUser;
    if (folded == L"HKEY_CLASSES_ROOT") return RegistryRoot::ClassesRoot;
    if (folded == L"HKEY_USERS") return RegistryRoot::Users;
    if (folded == L"HKEY_CURRENT_CONFIG") return RegistryRoot::CurrentConfig;
    return std::nullopt;
}

// Strips backslashes at both ends but leaves inner ones alone, so "\Software\Foo\" and
// "Software\Foo" name the same key.
std::wstring TrimPath(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    while (!path.empty() && path.front() == L'\\') path.erase(path.begin());
    return path;
}

// The line counts from 1 and goes into the log together with the reason.
struct ParseError {
    std::size_t line;
    std::wstring reason;
};

struct ParsedFile {
    // Key paths as "<root number>\<folded path>".
    std::map<std::wstring, RegistryFileStore::Key> keys;
};

// The root's number leads the id, so equal paths under two roots stay apart. Parse stores under
// this id and OpenKey searches by it, so a change here must serve both.
std::wstring KeyId(RegistryRoot root, const std::wstring& path) {
    return std::to_wstring(static_cast<std::uint32_t>(root)) + L"\\" + Fold(TrimPath(path));
}

// Reads a quoted text starting at text[pos] == '"'; handles \\ and \" escapes.
std::optional<std::wstring> ReadQuoted(const std::wstring& text, std::size_t& pos) {
    // On success pos ends just past the closing quote, where the caller checks what follows. A
    // backslash makes the next character literal, whatever it is. Text that ends before the
    // closing quote gives nullopt.
    if (pos >= text.size() || text[pos] != L'"') return std::nullopt;
    std::wstring out;
    for (++pos; pos < text.size(); ++pos) {
        const wchar_t c = text[pos];
        if (c == L'\\') {
            if (++pos >= text.size()) return std::nullopt;
            out.push_back(text[pos]);
        } else if (c == L'"') {
            ++pos;
            return out;
        } else {
            out.push_back(c);
        }
    }
    return std::nullopt;
}

// Reads two-digit bytes separated by commas, with blanks allowed around each byte. Empty text
// gives an empty vector, not a failure, and one trailing comma is accepted: "0a, ff," yields 0A
// FF. A single digit or a missing comma fails the whole list.
std::optional<std::vector<std::uint8_t>> ReadHexBytes(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    auto hexValue = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    };
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t')) ++pos;
        if (pos >= text.size()) break;
        if (pos + 1 >= text.size()) return std::nullopt;
        const int high = hexValue(text[pos]), low = hexValue(text[pos + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        pos += 2;
        while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t')) ++pos;
        if (pos < text.size()) {
            if (text[pos] != L',') return std::nullopt;
            ++pos;
        }
    }
    return bytes;
}

// The first characters select the form: a quote means text, then "dword:" and "hex" in either
// letter case. Anything else gives nullopt, which Parse turns into an error for the whole file.
std::optional<RegistryFileStore::Value> ParseData(const std::wstring& data) {
    RegistryFileStore::Value value;
    if (!data.empty() && data[0] == L'"') {
        std::size_t pos = 0;
        auto text = ReadQuoted(data, pos);
        // The closing quote must be the last character, so trailing text after it is refused.
        if (!text || pos != data.size()) return std::nullopt;
        value.type = kRegSz;
        value.data = Tessaly::ToUtf16LeBytes(*text, true);
        return value;
    }
    const std::wstring folded = Fold(data);
    if (folded.rfind(L"DWORD:", 0) == 0) {
        const std::wstring digits = data.substr(6);
        // Eight hex digits fill 32 bits exactly, so this limit keeps the sum below from
        // overflowing.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t number = 0;
        for (wchar_t c : digits) {
            int v = (c >= L'0' && c <= L'9')   ? c - L'0'
                    : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                    : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                               : -1;
            if (v < 0) return std::nullopt;
            number = number * 16 + static_cast<std::uint32_t>(v);
        }
        value.type = kRegDword;
        // Stored low byte first: "dword:0000012c" is 300 and becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>((number >> (8 * i)) & 0xFF));
        return value;
    }
    if (folded.rfind(L"HEX", 0) == 0) {
        std::size_t colon = data.find(L':');
        if (colon == std::wstring::npos) return std::nullopt;
        const std::wstring kind = folded.substr(0, colon);
        if (kind == L"HEX") {
            value.type = kRegBinary;
        } else if (kind.size() > 5 && kind.rfind(L"HEX(", 0) == 0 && kind.back() == L')') {
            // Takes the hex digits between the parentheses. "HEX(2)" has six characters, so one is
            // taken from offset 4, giving type 2. The size check above ensures at least one digit.
            const std::wstring number = kind.substr(4, kind.size() - 5);
            std::uint32_t type = 0;
            for (wchar_t c : number) {
                int v = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1;
                if (v < 0) return std::nullopt;
                type = type * 16 + static_cast<std::uint32_t>(v);
            }
            value.type = type;
        } else {
            return std::nullopt;
        }
        auto bytes = ReadHexBytes(data.substr(colon + 1));
        if (!bytes) return std::nullopt;
        value.data = std::move(*bytes);
        return value;
    }
    return std::nullopt;
}

std::wstring DecodeFile(const std::string& raw) {
    // The byte order mark decides the encoding: FF FE means UTF-16LE, and everything else is read
    // as UTF-8. The mark must go, or the header comparison in Parse would fail on the first line.
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE)
        return Tessaly::FromUtf16LeBytes(reinterpret_cast<const std::uint8_t*>(raw.data()) + 2, raw.size() - 2);
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return Tessaly::FromUtf8(raw.substr(3));
    return Tessaly::FromUtf8(raw);
}

// Parses the whole file; any malformed line fails the whole file, so a reader
// never sees part of a value.
std::variant<ParsedFile, ParseError> Parse(const std::wstring& content) {
    std::vector<std::wstring> lines;
    {
        std::wstring current;
        for (wchar_t c : content) {
            if (c == L'\n') {
                if (!current.empty() && current.back() == L'\r') current.pop_back();
                lines.push_back(std::move(current));
                current.clear();
            } else {
                current.push_back(c);
            }
        }
        // Keeps a last line that has no newline after it.
        if (!current.empty()) lines.push_back(std::move(current));
    }
    if (lines.empty() || lines[0] != kHeader)
        return ParseError{1, L"first line is not \"Windows Registry Editor Version 5.00\""};

    ParsedFile parsed;
    RegistryFileStore::Key* currentKey = nullptr;
    bool skippingDeletedKey = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Fixed before continuation lines are joined, so an error in a long hex list is reported
        // at the line where the value starts.
        const std::size_t lineNumber = i + 1;
        std::wstring line = lines[i];
        // A trailing backslash continues a hex list on the next line.
        while (!line.empty() && line.back() == L'\\' && Fold(line).find(L"=HEX") != std::wstring::npos &&
               i + 1 < lines.size()) {
            line.pop_back();
            std::wstring next = lines[++i];
            std::size_t start = next.find_first_not_of(L" \t");
            line += start == std::wstring::npos ? L"" : next.substr(start);
        }
        // Blank lines and ';' comments are passed over before the key check, so they may also
        // stand ahead of the first key.
        const std::size_t first = line.find_first_not_of(L" \t");
        if (first == std::wstring::npos || line[first] == L';') continue;
        line = line.substr(first);
        while (!line.empty() && (line.back() == L' ' || line.back() == L'\t')) line.pop_back();

        if (line[0] == L'[') {
            // A lone "[" fails here too, so the path cut below always has both brackets to remove.
            if (line.back() != L']') return ParseError{lineNumber, L"key line without closing ']'"};
            std::wstring path = line.substr(1, line.size() - 2);
            // A "[-...]" section is skipped up to the next key line. The test comes before the
            // root lookup, so an unknown root inside it is no error.
            skippingDeletedKey = !path.empty() && path[0] == L'-';
            if (skippingDeletedKey) continue;
            const std::size_t slash = path.find(L'\\');
            const auto root = RootFromName(path.substr(0, slash));
            if (!root) return ParseError{lineNumber, L"unknown root key in \"" + path + L"\""};
            // A key listed twice reuses its entry, so the sections merge and a later value
            // replaces an earlier one. The pointer stays valid while further keys are added
            // because std::map does not move its elements.
            currentKey = &parsed.keys[KeyId(*root, slash == std::wstring::npos ? L"" : path.substr(slash + 1))];
            continue;
        }
        if (skippingDeletedKey) continue;
        if (currentKey == nullptr) return ParseError{lineNumber, L"value outside of any key"};

        std::wstring name;
        std::size_t pos = 0;
        // '@' leaves the name empty, which is how the default value is stored.
        if (line[0] == L'@') {
            pos = 1;
        } else {
            auto quoted = ReadQuoted(line, pos);
            if (!quoted) return ParseError{lineNumber, L"value name is not a quoted text"};
            name = *quoted;
        }
        if (pos >= line.size() || line[pos] != L'=')
            return ParseError{lineNumber, L"'=' expected after the value name"};
        const std::wstring data = line.substr(pos + 1);
        // A bare minus removes a value set earlier in the file under the same key; if there is
        // none, nothing happens.
        if (data == L"-") {
            currentKey->erase(Fold(name));
            continue;
        }
        auto value = ParseData(data);
        if (!value) return ParseError{lineNumber, L"value data cannot be read"};
        (*currentKey)[Fold(name)] = std::move(*value);
    }
    return parsed;
}

}  // namespace

RegistryFileStore::RegistryFileStore(std::string path) : path_(std::move(path)) {}

std::int32_t RegistryFileStore::OpenKey(RegistryRoot root, const std::wstring& subKey, std::uint32_t /*options*/,
                                        std::uint32_t /*access*/, RegistryKeyHandle& key) {
    // Handles start at 1, so a failed open leaves the caller with 0, which was not handed out.
    key = 0;
    std::string raw, error;
    switch (Tessaly::ReadRegularFile(path_, kMaxFileBytes, raw, error)) {
        case Tessaly::RegularFileRead::Read:
            break;
        case Tessaly::RegularFileRead::Missing:
            return kErrorFileNotFound;
        case Tessaly::RegularFileRead::Unreadable:
            PrintLog(SystemLogTexts::kRegistryUnreadable, path_, error);
            return kErrorInvalidData;
        case Tessaly::RegularFileRead::NotRegular:
        case Tessaly::RegularFileRead::TooLarge:
            PrintLog(SystemLogTexts::kRegistryUnreadable, path_, error);
            return kErrorBadRegistry;
    }
    auto parsed = Parse(DecodeFile(raw));
    if (auto* error = std::get_if<ParseError>(&parsed)) {
        PrintLog(SystemLogTexts::kRegistryLineUnreadable, path_, static_cast<std::uint32_t>(error->line),
                 error->reason);
        return kErrorBadRegistry;
    }
    auto& keys = std::get<ParsedFile>(parsed).keys;
    const std::wstring id = KeyId(root, subKey);
    auto found = keys.find(id);
    // Stays empty for a key that exists only through its subkeys: the open succeeds and each value
    // query answers "not found".
    Key values;
    if (found != keys.end()) {
        values = std::move(found->second);
    } else {
        // A key also exists when only keys below it are listed.
        const std::wstring prefix = id + L"\\";
        // The map is sorted, so the first id not below the prefix is the only one to check. The
        // closing backslash keeps "SOFTWARE\AB" from counting as a subkey of "SOFTWARE\A".
        auto below = keys.lower_bound(prefix);
        if (below == keys.end() || below->first.compare(0, prefix.size(), prefix) != 0) return kErrorFileNotFound;
    }
    // Taken only now, so a slow file read does not hold up queries on other handles.
    std::lock_guard lock(mutex_);
    key = nextHandle_++;
    openKeys_.emplace(key, std::move(values));
    return kErrorSuccess;
}

std::int32_t RegistryFileStore::QueryValue(RegistryKeyHandle key, const std::wstring& valueName, std::uint32_t* type,
                                           std::uint8_t* data, std::uint32_t* byteCount) {
    std::lock_guard lock(mutex_);
    auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kErrorInvalidHandle;
    auto value = open->second.find(Fold(valueName));
    if (value == open->second.end()) return kErrorFileNotFound;
    if (type) *type = value->second.type;
    const auto size = static_cast<std::uint32_t>(value->second.data.size());
    // A null buffer asks for the size alone. The type has already been written, so one call can
    // fetch both before the caller allocates.
    if (data == nullptr) {
        if (byteCount) *byteCount = size;
        return kErrorSuccess;
    }
    if (byteCount == nullptr) return kErrorNoAccess;  // as Windows answers
    // On a short buffer no data is copied, but the needed size is returned so the caller can
    // retry.
    if (*byteCount < size) {
        *byteCount = size;
        return kErrorMoreData;
    }
    // An empty value (`hex(2):` with no bytes) has no storage to copy from.
    if (size != 0) std::memcpy(data, value->second.data.data(), size);
    *byteCount = size;
    return kErrorSuccess;
}

std::int32_t RegistryFileStore::CloseKey(RegistryKeyHandle key) {
    std::lock_guard lock(mutex_);
    // Erasing drops the snapshot; closing the same handle again finds nothing and reports an
    // invalid handle.
    return openKeys_.erase(key) == 1 ? kErrorSuccess : kErrorInvalidHandle;
}

std::size_t RegistryFileStore::OpenKeyCount() const {
    std::lock_guard lock(mutex_);
    return openKeys_.size();
}

}  // namespace Platform::Linux
