#include "cli/CommandLine.h"

#include <cstdio>
#include <sstream>

#include "cli/Utils.h"

namespace po = boost::program_options;

namespace Cli {

std::optional<int> ParseOptions(const std::vector<std::string>& arguments, po::options_description& options,
                                po::variables_map& values, const std::string& help) {
    bool wantsHelp = false;
    options.add_options()("help,h", po::bool_switch(&wantsHelp), "show this help");
    try {
        po::store(po::command_line_parser(arguments)
                      .options(options)
                      .style(po::command_line_style::default_style & ~po::command_line_style::allow_guessing)
                      .run(), values);
        if (values.count("help") && values["help"].as<bool>()) {
            std::ostringstream text;
            text << help << "\n" << options;
            std::fputs(text.str().c_str(), stdout);
            return kExitSuccess;
        }
        po::notify(values);
    } catch (const po::error& e) {
        return Fail(kExitBadUsage, e.what());
    }
    return std::nullopt;
}

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "imv-pxe-cli: %s\n", message.c_str());
    return status;
}

}  // namespace Cli
