#pragma once
// Option parsing shared by the commands: --help, errors as one line, exit status 2.

#include <boost/program_options.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Cli {

/// Parses arguments against options. Returns an exit status when the command must stop
/// here: 0 after printing help, 2 after printing a usage error (an unknown option, a bad
/// value, or a word that belongs to no option); nullopt to go on.
std::optional<int> ParseOptions(const std::vector<std::string>& arguments,
                                boost::program_options::options_description& options,
                                boost::program_options::variables_map& values, const std::string& help);

/// "Usage: imv-pxe-cli <command> ..." built from the command's options, so the synopsis
/// names every option: required ones plain, the others in brackets, a repeatable one
/// followed by "[--name ...]". Wrapped below 80 columns.
std::string UsageLine(const std::string& command, const boost::program_options::options_description& options);

/// Prints "imv-pxe-cli: <message>" on standard error (control characters escaped) and
/// returns status.
int Fail(int status, const std::string& message);

}  // namespace Cli
