/*
 * Writes a diagnostic store as one JSON document and reads it back, with both directions driven by
 * the table of DiagnosticStoreSections. For writing, the store walk calls JsonPrinter, which adds
 * a member for each section beside the format, version and product state. Reading checks the
 * syntax, then the format, then the version, and only after that turns the sections into records
 * for FillDiagnosticStore. The helpers report a bad member by throwing, and the reader turns that
 * into an error text and an empty store.
 */
#include "frontend/DiagnosticJson.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticStoreWalk.h"

namespace Frontend {

using namespace Diagnostics;
namespace {

using nlohmann::json;
using Tessaly::FromUtf8;
using Tessaly::ToUtf8;

/// A member that is missing or has the wrong type: the reason names the member's path.
class MemberError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns a reference into the document, so the document must outlive its use. The path joins
// where and key: "results[2]" and "code" give "results[2].code", while an empty where leaves the
// key alone. If object is not a JSON object, the search finds nothing and the member counts as
// missing.
const json& Member(const json& object, const char* key, json::value_t type, const std::string& where) {
    const std::string path = where.empty() ? key : where + "." + key;
    const auto found = object.find(key);
    if (found == object.end()) throw MemberError("member \"" + path + "\" is missing");
    // The parser stores 5 as an unsigned number and -5 as a signed one, so comparing type() with
    // number_integer would refuse 5. is_number_integer takes both and still refuses 5.0.
    const bool numberWanted = type == json::value_t::number_integer;
    if (numberWanted ? !found->is_number_integer() : found->type() != type)
        throw MemberError("member \"" + path + "\" has the wrong type");
    return *found;
}

std::wstring Text(const json& object, const char* key, const std::string& where) {
    return FromUtf8(Member(object, key, json::value_t::string, where).get<std::string>());
}

const json& Array(const json& object, const char* key) { return Member(object, key, json::value_t::array, ""); }

// Gives the path of one array entry for error texts: "results" and 2 become "results[2]".
std::string Item(const char* key, std::size_t index) { return std::string(key) + "[" + std::to_string(index) + "]"; }

/// A field's value as the document holds it.
json ValueToJson(const StoreValue& value) {
    if (const auto* text = std::get_if<std::wstring>(&value)) return ToUtf8(*text);
    if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
    // A verdict is written as a word, which ValueFromJson maps back with VerdictKindOfText. A
    // further alternative in StoreValue would also land here and make std::get throw.
    return ToUtf8(VerdictKindText(std::get<VerdictKind>(value)));
}

// The field's type decides which alternative the value holds; FillDiagnosticStore later takes it
// out by that same type.
StoreValue ValueFromJson(const json& object, const StoreField& field, const std::string& where) {
    const std::string path = where + "." + field.key;
    switch (field.type) {
        case StoreValueType::Text:
            return Text(object, field.key, where);
        case StoreValueType::Number: {
            // Read as 64 bits so that 2147483648, one above INT32_MAX, is still seen as itself and
            // refused rather than narrowed to a negative number.
            const auto number = Member(object, field.key, json::value_t::number_integer, where).get<std::int64_t>();
            if (number < INT32_MIN || number > INT32_MAX) throw MemberError("member \"" + path + "\" is out of range");
            return static_cast<std::int32_t>(number);
        }
        case StoreValueType::Verdict: {
            const std::string word = Member(object, field.key, json::value_t::string, where).get<std::string>();
            const std::optional<VerdictKind> kind = VerdictKindOfText(FromUtf8(word));
            if (!kind) throw MemberError("member \"" + path + "\" has the unknown value \"" + word + "\"");
            return *kind;
        }
    }
    throw MemberError("member \"" + path + "\" has the wrong type");
}

// Values follow the order of section.fields, whatever the order in the JSON object, because
// FillDiagnosticStore picks them by position. Members the table does not name are ignored.
StoreRecord RecordFromJson(const json& object, const StoreSection& section, const std::string& where) {
    StoreRecord record;
    for (const StoreField& field : section.fields) record.push_back(ValueFromJson(object, field, where));
    return record;
}

/// Writes each section as a member of the document: a List as an array of objects, a
/// Record as one object.
class JsonPrinter final : public DiagnosticStorePrinter {
public:
    explicit JsonPrinter(json& document) : document_(document) {}

    void BeginSection(const StoreSection& section) override {
        section_ = &section;
        // Created before any record arrives, so an empty list is written as [] and not left out;
        // the reader refuses a document where the member is missing.
        if (section.shape == SectionShape::List) document_[section.key] = json::array();
    }
    // Pairs values with keys by position, so it needs the section set by BeginSection. A record
    // shorter than the field list makes at() throw.
    void Record(const StoreRecord& values) override {
        json object = json::object();
        for (std::size_t i = 0; i < section_->fields.size(); ++i)
            object[section_->fields[i].key] = ValueToJson(values.at(i));
        if (section_->shape == SectionShape::List)
            document_[section_->key].push_back(std::move(object));
        else
            document_[section_->key] = std::move(object);
    }
    void EndSection() override { section_ = nullptr; }

private:
    json& document_;
    const StoreSection* section_ = nullptr;
};

}  // namespace

std::string DiagnosticStoreToJson(const DiagnosticStore& store, ServerProductState state, JsonLayout layout) {
    json document = json::object();
    document["format"] = kDiagnosticDocumentFormat;
    document["version"] = kDiagnosticDocumentVersion;
    // Stored as a number, so the order of the enumerators is part of the document format.
    document["serverProductState"] = static_cast<int>(state);
    JsonPrinter printer(document);
    WalkDiagnosticStore(store, printer);
    // Texts from the system (rule names, program paths) may hold bytes that are not UTF-8:
    // they are replaced rather than failing the whole report.
    return document.dump(layout == JsonLayout::Indented ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

DiagnosticStoreRead DiagnosticStoreFromJson(std::string_view text) {
    DiagnosticStoreRead read;
    // With exceptions switched off, bad input gives a discarded value instead of a throw. Text
    // left over after the document counts as bad input too.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        read.error = L"The diagnostic report is not complete JSON (truncated or damaged)";
        return read;
    }
    // An array or a bare number is valid JSON and gets this far; end() then stands for "no
    // format", and the test below refuses it before format is dereferenced.
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (!document.is_object() || format == document.end() || *format != kDiagnosticDocumentFormat) {
        read.error = L"The document is not a diagnostic report of this tool";
        return read;
    }
    const auto version = document.find("version");
    // The integer test is needed beside the comparison, because 2.0 would compare equal to 2.
    if (version == document.end() || !version->is_number_integer() || *version != kDiagnosticDocumentVersion) {
        read.error = FromUtf8("The diagnostic report has version " +
                              (version == document.end() ? std::string("(none)") : version->dump()) +
                              ", this program reads version " + std::to_string(kDiagnosticDocumentVersion));
        return read;
    }
    try {
        const auto state =
            Member(document, "serverProductState", json::value_t::number_integer, "").get<std::int64_t>();
        // Checked before the cast, so the enum receives nothing outside 0 to SeveralRunning.
        if (state < 0 || state > static_cast<std::int64_t>(ServerProductState::SeveralRunning))
            throw MemberError("member \"serverProductState\" is out of range");
        read.serverProductState = static_cast<ServerProductState>(state);
        // Sections reach the store one by one, so an error in a later one finds earlier ones
        // already filled in; the handler below therefore resets the store and the state.
        for (const StoreSection& section : DiagnosticStoreSections()) {
            std::vector<StoreRecord> records;
            if (section.shape == SectionShape::Record) {
                records.push_back(
                    RecordFromJson(Member(document, section.key, json::value_t::object, ""), section, section.key));
            } else {
                const json& array = Array(document, section.key);
                // A short "results" array must be stopped here: FillDiagnosticStore would accept
                // it and leave the remaining categories at their defaults.
                if (section.fixedCount != 0 && array.size() != section.fixedCount)
                    throw MemberError("member \"" + std::string(section.key) + "\" has " +
                                      std::to_string(array.size()) + " entries, " + std::to_string(section.fixedCount) +
                                      " wanted");
                for (std::size_t i = 0; i < array.size(); ++i)
                    records.push_back(RecordFromJson(array[i], section, Item(section.key, i)));
            }
            FillDiagnosticStore(read.store, section, records);
        }
    } catch (const std::exception& e) {
        // MemberError, or a detail row that is not an object.
        read.store = DiagnosticStore();
        read.serverProductState = ServerProductState::None;
        read.error = FromUtf8(std::string("The diagnostic report is not valid: ") + e.what());
        return read;
    }
    // Set last; each earlier return leaves ok at false.
    read.ok = true;
    return read;
}

}  // namespace Frontend
