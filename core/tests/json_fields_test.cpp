#include "dravel/json_fields.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace dravel::json {
namespace {

struct Inner {
    int n = 0;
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

TEST(JsonFields, StrictReadingAsEachMemberSays) {
    using W = Fault::What;
    const auto fault = [](W w, const char* key, const char* within = "") {
        return std::to_string(static_cast<int>(w)) + " " + key + " " + within;
    };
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
