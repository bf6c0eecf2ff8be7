/*
 * Runs one sample struct through the field-list reader and writer and checks that the two agree.
 * Sample names its members once, in fields(), and that single list drives writeFields, writeText
 * and readFields. Faults come back through a throwing callback, which readError turns into a short
 * string that the table of bad inputs compares.
 */
#include "dravel/json_fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace dravel::json {
namespace {

struct Inner {
    int n = 0;
    // Self is deduced, so the same list can bind to a const object when writing and to a mutable
    // one when reading.
    template <typename Self, typename F> static void fields(Self& s, F& f) { f("n", s.n); }
    friend bool operator==(const Inner&, const Inner&) = default;
};

struct Sample {
    int a = 0;
    std::optional<int> b;
    bool c = false;
    std::string d;
    std::vector<int> e;
    std::vector<Inner> f;
    // The order of these calls is the order of the keys in the written text. The defaulted
    // operator== compares all six members, so a member left out of this list would come back as
    // its default and break the round trip.
    template <typename Self, typename F> static void fields(Self& s, F& f) {
        f("a", s.a, Range{1, 9});
        f("b", s.b);
        f("c", s.c, Presence::nullable);
        f("d", s.d, Presence::lenient);
        f("e", s.e);
        f("f", s.f, Presence::nullable);
    }
    friend bool operator==(const Sample&, const Sample&) = default;
};

// A fault as "<what> <key> <within>", for comparing.
[[noreturn]] void describe(const Fault& f) {
    throw std::runtime_error(std::to_string(static_cast<int>(f.what)) + " " + std::string(f.key) +
                             " " + std::string(f.within));
}

// Returns the fault text, or an empty string when reading succeeds. Only runtime_error is caught:
// a typo in a table's JSON throws the library's parse error, which escapes and fails the test.
std::string readError(const char* text) {
    try {
        readFields<Sample>(nlohmann::json::parse(text), describe);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(JsonFields, WritesInListOrderAndReadsBack) {
    const Sample s{3, std::nullopt, true, "x", {1, -2}, {{7}}};
    const nlohmann::ordered_json j = writeFields(s);
    EXPECT_EQ(j.dump(), R"({"a":3,"b":null,"c":true,"d":"x","e":[1,-2],"f":[{"n":7}]})");
    EXPECT_EQ(readFields<Sample>(j, describe), s);
}

// writeText is the tree's dump() without the tree: the same bytes for every kind of member and
// every character a string may hold.
TEST(JsonFields, TextIsTheTreesDumpByteForByte) {
    // The string with an embedded nul needs its explicit length, since construction from a plain
    // literal would stop at the nul.
    const std::string texts[] = {
        "",       "plain", "quote \" and \\ backslash", "\b\f\n\r\t", std::string("nul \0 here", 9),
        "\x01\x1f\x7f / slash", "Борис", "mixed \n Борис \"", "emoji \xF0\x9F\x82\xA1",
    };
    for (const std::string& t : texts) {
        const Sample s{3, 4, true, t, {INT_MIN, 0, INT_MAX}, {{-1}, {2}}};
        EXPECT_EQ(writeText(s), writeFields(s).dump()) << t;
    }
    const Sample empty{1, std::nullopt, false, "", {}, {}};
    EXPECT_EQ(writeText(empty), writeFields(empty).dump());
    // Bytes that are not UTF-8 fail as the library fails them.
    EXPECT_THROW(writeText(Sample{1, {}, false, "\xFF", {}, {}}), nlohmann::json::type_error);
}

TEST(JsonFields, StrictReadingAsEachMemberSays) {
    using W = Fault::What;
    const auto fault = [](W w, const char* key, const char* within = "") {
        return std::to_string(static_cast<int>(w)) + " " + key + " " + within;
    };
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give 1, a value inside a's range; the
    // reader has to refuse it before narrowing. The first case also shows that b, c, d and f may
    // be absent.
    const struct {
        const char* text;
        std::string error;
    } cases[] = {
        {R"({"a":1,"e":[],"extra":{"x":1}})", ""},                      // unknown keys ignored
        {R"({"a":1.0,"e":[]})", fault(W::wrongKind, "a")},              // 1.0 is not an integer
        {R"({"a":1e0,"e":[]})", fault(W::wrongKind, "a")},
        {R"({"a":4294967297,"e":[]})", fault(W::wrongKind, "a")},       // beyond an int
        {R"({"e":[]})", fault(W::missing, "a")},
        {R"({"a":10,"e":[]})", fault(W::outOfRange, "a")},
        {R"({"a":1,"b":"2","e":[]})", fault(W::wrongKind, "b")},        // nullable: null or int
        {R"({"a":1,"b":null,"c":null,"e":[],"f":null})", ""},
        {R"({"a":1,"c":1,"e":[]})", fault(W::wrongKind, "c")},
        {R"({"a":1,"d":5,"e":[]})", ""},                                // lenient: default
        {R"({"a":1,"e":[1,"2"]})", fault(W::wrongElement, "e")},
        {R"({"a":1,"e":[],"f":[3]})", fault(W::notAnObject, "", "f")},
        {R"({"a":1,"e":[],"f":[{}]})", fault(W::missing, "n", "f")},
    };
    for (const auto& c : cases) EXPECT_EQ(readError(c.text), c.error) << c.text;
}

} // namespace
} // namespace dravel::json
