/*
 * Describes the diagnostic store as a table of sections and fields, and moves data between the
 * store and flat records laid out by that table. WalkDiagnosticStore builds records and hands them
 * to a printer, while FillDiagnosticStore puts records back. Both go by position: the fields in
 * the table, the values in the functions that build records and the indexes that read them must
 * change together.
 */
#include "frontend/DiagnosticStoreWalk.h"

#include <string_view>

namespace Frontend {

using namespace Diagnostics;
namespace {

// Positions in the table of DiagnosticStoreSections, from 0 for kResults to 5 for kMedia. A
// section added or moved there needs the same change here, or the walk would announce one section
// and send the records of another.
enum SectionIndex : std::size_t {
    kResults,
    kPxeServerDetails,
    kAntivirusProducts,
    kBlockingRules,
    kAllowingRules,
    kMedia
};

using Type = StoreValueType;

// Shared by the blocking and allowing rules. The section table copies it on its first use, so that
// use must come after this file's globals are initialised.
const std::vector<StoreField> kRuleFields = {
    {"name", "Name", Type::Text, TextUse::Column},
    {"protocol", "Protocol", Type::Text, TextUse::Column},
    {"profiles", "Profiles", Type::Text, TextUse::Column},
    {"localPorts", "Local Ports", Type::Text, TextUse::Column},
    {"remotePorts", "Remote Ports", Type::Text, TextUse::Column},
    {"direction", "Direction", Type::Text, TextUse::Column},
};

// The order is that of the "results" fields: name 0, code 1, kind 2, status 3, remarks 4, action
// 5. ResultOf reads by these numbers.
StoreRecord ResultRecord(const DiagnosticResult& r) { return {r.name, r.code, r.kind, r.status, r.remarks, r.action}; }

StoreRecord DetailRecord(const DetailPair& p) { return {p.name, p.value}; }

StoreRecord ProductRecord(const AntivirusEntry& a) { return {a.displayName, a.instanceGuid}; }

StoreRecord RuleRecord(const FirewallRuleRecord& r) {
    return {r.name, r.protocol, r.profiles, r.localPorts, r.remotePorts, r.direction};
}

// Returns a reference into the record, valid as long as the record is. A missing position or a
// value that is not text throws instead of being misread.
const std::wstring& Text(const StoreRecord& record, std::size_t i) { return std::get<std::wstring>(record.at(i)); }

DiagnosticResult ResultOf(const StoreRecord& r) {
    return {Text(r, 0), std::get<std::int32_t>(r.at(1)), std::get<VerdictKind>(r.at(2)), Text(r, 3), Text(r, 4),
            Text(r, 5)};
}

FirewallRuleRecord RuleOf(const StoreRecord& r) {
    return {Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3), Text(r, 4), Text(r, 5)};
}

// An empty list still gets its BeginSection and EndSection, which lets the JSON writer put out an
// empty array.
template <typename Item, typename ToRecord>
void Section(const StoreSection& section, const std::vector<Item>& items, ToRecord toRecord,
             DiagnosticStorePrinter& printer) {
    printer.BeginSection(section);
    for (const Item& item : items) printer.Record(toRecord(item));
    printer.EndSection();
}

}  // namespace

const std::vector<StoreSection>& DiagnosticStoreSections() {
    // Built once, on the first call, and kept until the program ends, so printers may hold
    // pointers to a section between calls.
    static const std::vector<StoreSection> sections = {
        {"results",
         "",
         SectionShape::List,
         true,
         kDiagnosticCategoryCount,
         {{"name", "Check", Type::Text, TextUse::Column},
          {"code", "", Type::Number, TextUse::Hidden},
          {"kind", "", Type::Verdict, TextUse::Hidden},
          {"status", "Status", Type::Text, TextUse::Painted},
          {"remarks", "Remarks", Type::Text, TextUse::Column},
          {"action", "", Type::Text, TextUse::Note}}},
        {"pxeServerDetails",
         "PXE Server",
         SectionShape::List,
         true,
         0,
         {{"name", "Name", Type::Text, TextUse::Column}, {"value", "Value", Type::Text, TextUse::Column}}},
        {"antivirusProducts",
         "Antivirus",
         SectionShape::List,
         true,
         0,
         {{"displayName", "Product", Type::Text, TextUse::Column},
          {"instanceGuid", "Instance", Type::Text, TextUse::Column}}},
        {"blockingRules", "Firewall rules blocking PXE ports", SectionShape::List, true, 0, kRuleFields},
        // What the firewall check weighed the blocking rules against: the window's helper
        // report carries it, the text has no place for it.
        {"allowingRules", "", SectionShape::List, false, 0, kRuleFields},
        {"mediaDetails",
         "PXE Media",
         SectionShape::Record,
         true,
         0,
         {{"mediaName", "Media", Type::Text, TextUse::Column},
          {"remoteOffice", "Office", Type::Text, TextUse::Column}}},
    };
    return sections;
}

void WalkDiagnosticStore(const DiagnosticStore& store, DiagnosticStorePrinter& printer) {
    const std::vector<StoreSection>& sections = DiagnosticStoreSections();
    printer.BeginSection(sections[kResults]);
    // The store gives results by category, not as a list, so they need a loop of their own. The
    // position is the category number: the record at index 2 is category 2 again on reading,
    // whatever its name says.
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i)
        printer.Record(ResultRecord(store.Result(static_cast<DiagnosticCategory>(i))));
    printer.EndSection();
    Section(sections[kPxeServerDetails], store.pxeServerDetails, DetailRecord, printer);
    Section(sections[kAntivirusProducts], store.antivirusProducts, ProductRecord, printer);
    Section(sections[kBlockingRules], store.blockingRules, RuleRecord, printer);
    Section(sections[kAllowingRules], store.allowingRules, RuleRecord, printer);
    printer.BeginSection(sections[kMedia]);
    // Sent even when both texts are empty, because the JSON reader insists on this member.
    printer.Record({store.mediaDetails.mediaName, store.mediaDetails.remoteOffice});
    printer.EndSection();
}

void FillDiagnosticStore(DiagnosticStore& store, const StoreSection& section, const std::vector<StoreRecord>& records) {
    const std::vector<StoreSection>& sections = DiagnosticStoreSections();
    // As a string_view the key is compared by its characters, not its address, so a copy of a
    // section works too. A key that matches none of the sections changes nothing.
    const std::string_view key = section.key;
    if (key == sections[kResults].key) {
        // Stops at the shorter of the two counts: missing records leave their categories as they
        // were, and surplus ones are ignored.
        for (std::size_t i = 0; i < kDiagnosticCategoryCount && i < records.size(); ++i)
            store.Result(static_cast<DiagnosticCategory>(i)) = ResultOf(records[i]);
    } else if (key == sections[kPxeServerDetails].key) {
        // Cleared first so that the records replace the old rows; an empty set of records empties
        // the list.
        store.pxeServerDetails.clear();
        for (const StoreRecord& r : records) store.pxeServerDetails.push_back({Text(r, 0), Text(r, 1)});
    } else if (key == sections[kAntivirusProducts].key) {
        store.antivirusProducts.clear();
        for (const StoreRecord& r : records) store.antivirusProducts.push_back({Text(r, 0), Text(r, 1)});
    } else if (key == sections[kBlockingRules].key || key == sections[kAllowingRules].key) {
        // Must be a reference, or the rules would go into a copy and the store would stay
        // unchanged.
        auto& rules = key == sections[kBlockingRules].key ? store.blockingRules : store.allowingRules;
        rules.clear();
        for (const StoreRecord& r : records) rules.push_back(RuleOf(r));
    } else if (key == sections[kMedia].key && !records.empty()) {
        // The test for empty records above protects this access; records after the first are
        // ignored.
        store.mediaDetails = {Text(records[0], 0), Text(records[0], 1)};
    }
}

}  // namespace Frontend
