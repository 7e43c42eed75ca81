// Parsing JSON while leaving out the members a reader declines.

#include "adapters/kea/JsonSubsetParser.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Platform::Linux::JsonMemberFilter;
using Platform::Linux::ParseJsonSubset;

// Puts a slash before each key, so {"c", "keep"} becomes "/c/keep" and an empty path becomes an
// empty text.
std::string Joined(std::span<const std::string> path) {
    std::string text;
    for (const auto& key : path) text += "/" + key;
    return text;
}

// Compares the results as dumped text. nlohmann's default objects sort their keys, so the expected
// strings are in key order whatever the order of the input, as the second case shows.
TEST(JsonSubsetParserTest, LeavesOutDeclinedMembersAndBuildsTheRestAsParseDoes) {
    const JsonMemberFilter all = [](std::span<const std::string>) { return true; };
    // path.back() relies on the filter being asked with at least one key in the path.
    const JsonMemberFilter noDrop = [](std::span<const std::string> path) { return path.back() != "drop"; };
    // Declined: "/b" itself, and "/c/keep" except below it; array levels add no key.
    const JsonMemberFilter byPath = [](std::span<const std::string> path) {
        const std::string text = Joined(path);
        // rfind with position 0 tests for a prefix. "/c/other" starts with "/c/" but not with
        // "/c/keep" and is declined; "/c/keep/x" is kept, and so is "/c", which lacks the second
        // slash.
        return text != "/b" && (text.rfind("/c/", 0) != 0 || text.rfind("/c/keep", 0) == 0);
    };
    struct Case {
        const char* text;
        const JsonMemberFilter* keep;
        const char* expected;  // as json::dump writes it
    };
    const Case cases[] = {
        {R"({"a":1,"drop":{"x":[1,{"drop":2}]},"b":[{"drop":1,"c":"s"},2.5,null,true,false],"n":-3})", &noDrop,
         R"({"a":1,"b":[{"c":"s"},2.5,null,true,false],"n":-3})"},
        {R"({"u":18446744073709551615,"i":-9223372036854775808,"f":1e300,"s":"\u00e9\n","e":{},"l":[]})", &all,
         R"({"e":{},"f":1e+300,"i":-9223372036854775808,"l":[],"s":"é\n","u":18446744073709551615})"},
        {R"({"a":{"b":1},"b":[1,2],"c":[{"keep":{"x":1},"other":[1]},{"other":2}]})", &byPath,
         R"({"a":{"b":1},"c":[{"keep":{"x":1}},{}]})"},
        {R"([{"drop":1},{"drop":[[{"drop":0}]],"k":[[{"drop":0,"z":1}]]}])", &noDrop, R"([{},{"k":[[{"z":1}]]}])"},
        {R"({"a":1,"a":2})", &all, R"({"a":2})"},  // the last of a repeated key, as parse keeps it
        {R"("top")", &all, R"("top")"},
    };
    for (const auto& c : cases) {
        const json parsed = ParseJsonSubset(c.text, *c.keep);
        EXPECT_EQ(parsed.dump(), c.expected) << c.text;
    }
    // Numbers keep the kind parse gives them.
    const json numbers = ParseJsonSubset(R"({"u":1,"i":-1,"f":1.0})", all);
    EXPECT_TRUE(numbers["u"].is_number_unsigned());
    // is_number_integer is true for unsigned numbers too, so the second check is needed to tell a
    // signed one.
    EXPECT_TRUE(numbers["i"].is_number_integer() && !numbers["i"].is_number_unsigned());
    EXPECT_TRUE(numbers["f"].is_number_float());
}

TEST(JsonSubsetParserTest, TextThatIsNotJsonIsDiscarded) {
    const JsonMemberFilter noDrop = [](std::span<const std::string> path) { return path.back() != "drop"; };
    // The fourth text breaks off inside the member the filter declines: leaving a member out must
    // not hide that its text is malformed.
    for (const char* text : {"", "{", R"({"a":1} trailing)", R"({"drop":[1,2)", R"({"a":})", "nul"}) {
        EXPECT_TRUE(ParseJsonSubset(text, noDrop).is_discarded()) << text;
    }
}

}  // namespace
