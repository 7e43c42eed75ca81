/*
 * Turns a command's argument list into option values, and stops the command early for help or a
 * usage error. ParseOptions adds its own help switch to the caller's options, then parses, stores
 * and only last notifies, which is when bound variables are filled. UsageLine reads the same
 * option descriptions to write the synopsis, and errors leave through Fail, which passes the exit
 * status back.
 */
#include "cli/CommandLine.h"

#include <cstdio>
#include <sstream>

#include "cli/Command.h"
#include "cli/Utils.h"

namespace po = boost::program_options;

namespace Cli {

std::optional<int> ParseOptions(const std::vector<std::string>& arguments, po::options_description& options,
                                po::variables_map& values, const std::string& help) {
    bool wantsHelp = false;
    options.add_options()("help,h", po::bool_switch(&wantsHelp), "show this help");
    try {
        const po::parsed_options parsed =
            po::command_line_parser(arguments)
                .options(options)
                .style(po::command_line_style::default_style & ~po::command_line_style::allow_guessing)
                .run();
        // No command takes bare words: one left over is a value the user meant for an
        // option ("--mode legacy uefi-x64") and must not be dropped silently.
        for (const auto& option : parsed.options) {
            if (option.position_key >= 0 || option.string_key.empty()) {
                const std::string word = option.original_tokens.empty() ? "" : option.original_tokens.front();
                return Fail(kExitBadUsage, "unexpected argument '" + word + "': every value follows its option");
            }
        }
        // Storing comes before notify because notify throws for a missing required option: in
        // between, --help alone can still print and return 0.
        po::store(parsed, values);
        // The switch defaults to false and so is counted even when not typed; its stored value
        // tells the difference. wantsHelp itself is not filled until notify.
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

std::string UsageLine(const std::string& command, const po::options_description& options) {
    std::vector<std::string> items;
    for (const auto& option : options.options()) {
        const std::string name = "--" + option->long_name();
        const auto& semantic = *option->semantic();
        if (semantic.max_tokens() == 0) {
            items.push_back("[" + name + "]");
            continue;
        }
        const std::string withValue = name + " " + semantic.name();
        if (semantic.is_required()) {
            items.push_back(withValue);
            if (semantic.is_composing()) items.push_back("[" + name + " ...]");
        } else {
            items.push_back("[" + withValue + "]");
        }
    }
    const std::string head = "Usage: imv-pxe-cli " + command;
    constexpr std::size_t kWidth = 79;
    std::string text = head, line = head;
    const std::string indent(head.size(), ' ');
    for (const auto& item : items) {
        // With a head of 25 characters, as for scopes, an item of up to 53 fits beside it (25 + 1
        // + 53 = 79). The second test keeps an item too long for the width from leaving an empty
        // line before it.
        if (line.size() + 1 + item.size() > kWidth && line.size() > head.size()) {
            text += "\n" + indent;
            line = indent;
        }
        text += " " + item;
        line += " " + item;
    }
    return text;
}

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "imv-pxe-cli: %s\n", Printable(message).c_str());
    return status;
}

}  // namespace Cli
