/*
 * Turns a diagnostic store into JSON text and back. Writing puts the results under one key per
 * category and the detail rows into arrays. Reading checks in stages: first the syntax, then
 * format and version, then each expected member through Member, which throws with the member's
 * path. The reader catches that, clears the half-filled store and returns the message as the
 * error, so its caller gets either a whole store or a reason. Writer and reader share the key and
 * kind tables, but the other member names are spelled out on both sides and must be changed
 * together.
 */
#include "frontend/DiagnosticJson.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "foundation/TextEncoding.h"

namespace Frontend {

using namespace Diagnostics;
namespace {

using nlohmann::json;
using Tessaly::FromUtf8;
using Tessaly::ToUtf8;

/// The verdict kinds' words in the document; the index is the kind's value.
constexpr const char* kKindWords[] = {"none", "success", "failure", "warning"};

/// The category keys of the "results" object, in category order.
constexpr const char* kCategoryKeys[kDiagnosticCategoryCount] = {"pxeServer", "antivirus", "firewall", "pxeMedia"};

/// A member that is missing or has the wrong type: the reason names the member's path.
class MemberError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks up one member and insists on its type. The returned reference points into the given
// object, so that object must outlive it. On a value that is not an object, find gives end(), so a
// row such as 5 is reported as having a missing member.
const json& Member(const json& object, const char* key, json::value_t type, const std::string& where) {
    // With where "results.firewall" and key "code" the path is "results.firewall.code"; an empty
    // where stands for the top level.
    const std::string path = where.empty() ? key : where + "." + key;
    const auto found = object.find(key);
    if (found == object.end()) throw MemberError("member \"" + path + "\" is missing");
    // The parser stores 5 as an unsigned number and -5 as a signed one, so comparing the type with
    // number_integer would refuse 5. is_number_integer accepts both and still refuses 5.0.
    const bool numberWanted = type == json::value_t::number_integer;
    if (numberWanted ? !found->is_number_integer() : found->type() != type)
        throw MemberError("member \"" + path + "\" has the wrong type");
    return *found;
}

std::wstring Text(const json& object, const char* key, const std::string& where) {
    return FromUtf8(Member(object, key, json::value_t::string, where).get<std::string>());
}

const json& Array(const json& object, const char* key) { return Member(object, key, json::value_t::array, ""); }

// Item("blockingRules", 2) gives "blockingRules[2]", which Member extends to
// "blockingRules[2].name" in a message.
std::string Item(const char* key, std::size_t index) { return std::string(key) + "[" + std::to_string(index) + "]"; }

json ResultToJson(const DiagnosticResult& result) {
    // The kind serves as an index into the word table, so a value beyond its end is written as
    // "none" instead of reading past the array.
    const auto kind = static_cast<std::size_t>(result.kind);
    return {{"name", ToUtf8(result.name)},
            {"code", result.code},
            {"kind", kind < std::size(kKindWords) ? kKindWords[kind] : "none"},
            {"status", ToUtf8(result.status)},
            {"remarks", ToUtf8(result.remarks)},
            {"action", ToUtf8(result.action)}};
}

// Throws at the first bad member; where is the path of this object and only serves the messages.
DiagnosticResult ResultFromJson(const json& object, const std::string& where) {
    DiagnosticResult result;
    result.name = Text(object, "name", where);
    const auto code = Member(object, "code", json::value_t::number_integer, where).get<std::int64_t>();
    // The check runs on the 64-bit value, before the narrowing: 4294967296 is refused here, where
    // the cast alone would turn it into 0.
    if (code < INT32_MIN || code > INT32_MAX) throw MemberError("member \"" + where + ".code\" is out of range");
    result.code = static_cast<std::int32_t>(code);
    const std::string kind = Member(object, "kind", json::value_t::string, where).get<std::string>();
    // The position of the word is the enum value: "warning" stops at 3, and an unknown word runs
    // to 4, the table's size. Reordering the table would therefore change what a document means.
    std::size_t k = 0;
    while (k < std::size(kKindWords) && kind != kKindWords[k]) ++k;
    if (k == std::size(kKindWords))
        throw MemberError("member \"" + where + ".kind\" has the unknown value \"" + kind + "\"");
    result.kind = static_cast<VerdictKind>(k);
    result.status = Text(object, "status", where);
    result.remarks = Text(object, "remarks", where);
    result.action = Text(object, "action", where);
    return result;
}

json RuleToJson(const FirewallRuleRecord& rule) {
    return {{"name", ToUtf8(rule.name)},
            {"protocol", ToUtf8(rule.protocol)},
            {"profiles", ToUtf8(rule.profiles)},
            {"localPorts", ToUtf8(rule.localPorts)},
            {"remotePorts", ToUtf8(rule.remotePorts)},
            {"direction", ToUtf8(rule.direction)}};
}

// A missing key throws, while an empty array is valid and gives no rules. The rows keep the
// document's order.
std::vector<FirewallRuleRecord> RulesFromJson(const json& document, const char* key) {
    std::vector<FirewallRuleRecord> rules;
    const json& array = Array(document, key);
    for (std::size_t i = 0; i < array.size(); ++i) {
        const std::string where = Item(key, i);
        // The braces fill FirewallRuleRecord by position, so these values must stay in the order
        // of its fields.
        rules.push_back({Text(array[i], "name", where), Text(array[i], "protocol", where),
                         Text(array[i], "profiles", where), Text(array[i], "localPorts", where),
                         Text(array[i], "remotePorts", where), Text(array[i], "direction", where)});
    }
    return rules;
}

}  // namespace

std::string DiagnosticStoreToJson(const DiagnosticStore& store) {
    json document;
    document["format"] = kDiagnosticDocumentFormat;
    document["version"] = kDiagnosticDocumentVersion;
    // The reference is bound to the member just stored, so the loop fills the document in place.
    json& results = document["results"] = json::object();
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i)
        results[kCategoryKeys[i]] = ResultToJson(store.Result(static_cast<DiagnosticCategory>(i)));
    // Each list starts as an explicit array. Without it an empty list would be written as null,
    // which Array refuses when the document is read back.
    json& details = document["pxeServerDetails"] = json::array();
    for (const DetailPair& pair : store.pxeServerDetails)
        details.push_back({{"name", ToUtf8(pair.name)}, {"value", ToUtf8(pair.value)}});
    json& products = document["antivirusProducts"] = json::array();
    for (const AntivirusEntry& product : store.antivirusProducts)
        products.push_back(
            {{"displayName", ToUtf8(product.displayName)}, {"instanceGuid", ToUtf8(product.instanceGuid)}});
    json& blocking = document["blockingRules"] = json::array();
    for (const FirewallRuleRecord& rule : store.blockingRules) blocking.push_back(RuleToJson(rule));
    json& allowing = document["allowingRules"] = json::array();
    for (const FirewallRuleRecord& rule : store.allowingRules) allowing.push_back(RuleToJson(rule));
    document["mediaDetails"] = {{"mediaName", ToUtf8(store.mediaDetails.mediaName)},
                                {"remoteOffice", ToUtf8(store.mediaDetails.remoteOffice)}};
    // Texts from the system (rule names, program paths) may hold bytes that are not UTF-8:
    // they are replaced rather than failing the whole report.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Problems with the document are returned in error, not thrown. Members the reader does not ask
// for are ignored.
DiagnosticStoreRead DiagnosticStoreFromJson(std::string_view text) {
    DiagnosticStoreRead read;
    // The last argument turns parse exceptions off; bad text then gives a discarded value, tested
    // next.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        read.error = L"The diagnostic report is not complete JSON (truncated or damaged)";
        return read;
    }
    // A top-level array or number has no members to look up, so it gets the same refusal as a
    // document with another format.
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (!document.is_object() || format == document.end() || *format != kDiagnosticDocumentFormat) {
        read.error = L"The document is not a diagnostic report of this tool";
        return read;
    }
    const auto version = document.find("version");
    // The version must be an integer and match exactly, so 1.0 and "1" are refused too. The
    // message shows the value as it stands in the JSON, with the quotes of a string.
    if (version == document.end() || !version->is_number_integer() || *version != kDiagnosticDocumentVersion) {
        read.error = FromUtf8("The diagnostic report has version " +
                              (version == document.end() ? std::string("(none)") : version->dump()) +
                              ", this program reads version " + std::to_string(kDiagnosticDocumentVersion));
        return read;
    }
    // The rows go straight into read.store while later members are still unchecked, so the handler
    // has to reset the store before it returns.
    try {
        DiagnosticStore& store = read.store;
        const json& results = Member(document, "results", json::value_t::object, "");
        for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
            const std::string where = std::string("results.") + kCategoryKeys[i];
            // The keys are visited in category order, so entry i of the key table must belong to
            // category i, here as in the writer.
            store.Result(static_cast<DiagnosticCategory>(i)) =
                ResultFromJson(Member(results, kCategoryKeys[i], json::value_t::object, "results"), where);
        }
        const json& details = Array(document, "pxeServerDetails");
        for (std::size_t i = 0; i < details.size(); ++i) {
            const std::string where = Item("pxeServerDetails", i);
            store.pxeServerDetails.push_back({Text(details[i], "name", where), Text(details[i], "value", where)});
        }
        const json& products = Array(document, "antivirusProducts");
        for (std::size_t i = 0; i < products.size(); ++i) {
            const std::string where = Item("antivirusProducts", i);
            store.antivirusProducts.push_back(
                {Text(products[i], "displayName", where), Text(products[i], "instanceGuid", where)});
        }
        store.blockingRules = RulesFromJson(document, "blockingRules");
        store.allowingRules = RulesFromJson(document, "allowingRules");
        const json& media = Member(document, "mediaDetails", json::value_t::object, "");
        store.mediaDetails = {Text(media, "mediaName", "mediaDetails"), Text(media, "remoteOffice", "mediaDetails")};
    } catch (const std::exception& e) {
        // MemberError, or a detail row that is not an object.
        read.store = DiagnosticStore();
        read.error = FromUtf8(std::string("The diagnostic report is not valid: ") + e.what());
        return read;
    }
    // Set only after the last member has been read; each earlier return leaves ok at its default
    // of false.
    read.ok = true;
    return read;
}

}  // namespace Frontend
