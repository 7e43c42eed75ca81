#include "adapters/kea/JsonSubsetParser.h"

#include <utility>
#include <vector>

namespace Platform::Linux {
namespace {

using nlohmann::json;

/// Builds the document from nlohmann's SAX events as its own DOM parser does, skipping a
/// declined member's value whole instead of building it to throw it away.
class SubsetBuilder final : public nlohmann::json_sax<json> {
public:
    SubsetBuilder(json& root, const JsonMemberFilter& keep) : root_(root), keep_(keep) {}

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t& value) override { return Add(std::move(value)); }

    bool start_object(std::size_t) override { return Open(json::object()); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& key) override {
        if (skipDepth_ != 0) return true;
        // The path's strings keep their room from member to member: most members of a Kea
        // configuration are declined, and copying their keys would cost more than reading them.
        if (pathDepth_ == path_.size()) path_.emplace_back();
        path_[pathDepth_++].swap(key);
        skipNext_ = !keep_(std::span<const std::string>(path_.data(), pathDepth_));
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Open_ {
        json* value;
        bool inObject;  // its members pushed a key onto path_
    };

    /// Where the next value goes: the root, the end of an array, or the member just named.
    json* Slot(json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *stack_.back().value;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& member = parent[path_[pathDepth_ - 1]];
        member = std::move(value);
        return &member;
    }

    /// A member's value is complete: its key leaves the path.
    void EndMember() {
        if (!stack_.empty() && stack_.back().inObject) --pathDepth_;
    }

    template <typename Value>
    bool Add(Value&& value) {
        if (skipDepth_ != 0) return true;
        if (skipNext_) {
            skipNext_ = false;
        } else {
            Slot(json(std::forward<Value>(value)));
        }
        EndMember();
        return true;
    }

    bool Open(json&& empty) {
        if (skipDepth_ != 0 || skipNext_) {
            skipNext_ = false;
            ++skipDepth_;
            return true;
        }
        const bool isObject = empty.is_object();
        stack_.push_back({Slot(std::move(empty)), isObject});
        return true;
    }

    bool Close() {
        if (skipDepth_ != 0) {
            if (--skipDepth_ == 0) EndMember();
            return true;
        }
        stack_.pop_back();
        EndMember();
        return true;
    }

    json& root_;
    const JsonMemberFilter& keep_;
    std::vector<Open_> stack_;
    std::vector<std::string> path_;  // its first pathDepth_ entries are the path
    std::size_t pathDepth_ = 0;
    bool skipNext_ = false;
    int skipDepth_ = 0;
};

}  // namespace

json ParseJsonSubset(std::string_view text, const JsonMemberFilter& keep) {
    json root;
    SubsetBuilder builder(root, keep);
    if (!json::sax_parse(text, &builder)) return json(json::value_t::discarded);
    return root;
}

}  // namespace Platform::Linux
