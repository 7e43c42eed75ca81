#include "adapters/system/CatalogueSecurityCenter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <nlohmann/json.hpp>

#include "adapters/system/SdBusServiceManager.h"
#include "adapters/system/SystemLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/ErrnoCodes.h"

namespace Platform::Linux {
namespace {

using nlohmann::json;

/// The namespace of the tool's antivirus instance identifiers; never change it, or every
/// product gets a new identifier.
constexpr const char* kInstanceNamespace = "105dcecb-90fd-4567-b841-e6f995891126";

constexpr std::int32_t HresultFromWin32(std::uint32_t code) { return static_cast<std::int32_t>(0x80070000u | code); }

bool PathExists(const std::string& rootDirectory, const std::string& path) {
    std::error_code error;
    const auto underRoot = std::filesystem::path(rootDirectory) / std::filesystem::path(path).relative_path();
    return std::filesystem::exists(std::filesystem::symlink_status(underRoot, error));
}

std::vector<std::string> Strings(const json& entry, const char* field) {
    if (!entry.contains(field)) return {};
    return entry.at(field).get<std::vector<std::string>>();
}

}  // namespace

std::string DefaultAntivirusCataloguePath() {
    std::error_code error;
    // Beside the running program first: an installed program lives in <prefix>/bin or
    // <prefix>/libexec/imv-pxe-tool and its data in <prefix>/share/imv-pxe-tool, whatever
    // prefix the package or an install used; a program in a build tree finds nothing there.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const char* up : {"..", "../.."}) {
            const auto candidate =
                (program.parent_path() / up / "share/imv-pxe-tool/AntivirusCatalogue.json").lexically_normal();
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        }
    }
    if (std::filesystem::exists(IMV_ANTIVIRUS_CATALOGUE_INSTALLED, error)) return IMV_ANTIVIRUS_CATALOGUE_INSTALLED;
    if (std::filesystem::exists(IMV_ANTIVIRUS_CATALOGUE_SOURCE, error)) return IMV_ANTIVIRUS_CATALOGUE_SOURCE;
    return IMV_ANTIVIRUS_CATALOGUE_INSTALLED;
}

std::wstring AntivirusInstanceGuid(const std::string& entryId) {
    const boost::uuids::name_generator_sha1 generate(boost::uuids::string_generator()(kInstanceNamespace));
    std::string text = boost::uuids::to_string(generate(entryId));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return Tessaly::FromUtf8("{" + text + "}");
}

CatalogueSecurityCenter::CatalogueSecurityCenter()
    : CatalogueSecurityCenter(DefaultAntivirusCataloguePath(), "/",
                              [manager = std::make_shared<SdBusServiceManager>()](const std::string& unit) {
                                  return manager->IsUnitKnown(unit);
                              }) {}

CatalogueSecurityCenter::CatalogueSecurityCenter(std::string cataloguePath, std::string rootDirectory,
                                                 UnitKnownQuery unitKnown)
    : cataloguePath_(std::move(cataloguePath)),
      rootDirectory_(std::move(rootDirectory)),
      unitKnown_(std::move(unitKnown)) {}

std::int32_t CatalogueSecurityCenter::QueryAntivirusProducts(std::vector<AntivirusProduct>& products) {
    std::ifstream file(cataloguePath_, std::ios::binary);
    if (!file) {
        const int error = errno;
        PrintErrorLog(SystemLogTexts::kCatalogueUnopenable, cataloguePath_, error);
        return HresultFromWin32(static_cast<std::uint32_t>(WindowsCodeForErrno(error, kErrorFileNotFound)));
    }
    try {
        const json catalogue = json::parse(file);
        std::vector<AntivirusProduct> registered;
        for (const auto& entry : catalogue.at("products")) {
            const auto id = entry.at("id").get<std::string>();
            const auto displayName = entry.at("displayName").get<std::string>();
            const auto paths = Strings(entry, "paths");
            const auto units = Strings(entry, "units");
            if (id.empty()) throw std::invalid_argument("a product without an id");
            // Paths first: they cost nothing, and a machine without systemd has only them.
            const bool present = std::any_of(paths.begin(), paths.end(),
                                             [this](const auto& p) { return PathExists(rootDirectory_, p); }) ||
                                 (unitKnown_ && std::any_of(units.begin(), units.end(),
                                                            [this](const auto& u) { return unitKnown_(u); }));
            if (present) registered.push_back({Tessaly::FromUtf8(displayName), AntivirusInstanceGuid(id)});
        }
        products = std::move(registered);
        return 0;
    } catch (const std::exception& error) {
        PrintErrorLog(SystemLogTexts::kCatalogueNotUnderstood, cataloguePath_, error.what());
        return HresultFromWin32(kErrorInvalidData);
    }
}

}  // namespace Platform::Linux
