#pragma once
// Records kept as JSON objects, each member listed once.
//
// A record names its members, in their JSON order, in one function template:
//
//     template <typename Self, typename Fields> static void fields(Self& self, Fields& f) {
//         f("seat", self.seat);
//         f("isOpen", self.isOpen, Presence::lenient);
//     }
//
// and both directions walk that list: writeFields() appends the members to an ordered_json in
// that order (the order is part of the wire and saved formats), readFields() reads them back.
// writeText() gives the same text as writeFields(record).dump() without building the tree: the
// form every frame and stored room is written in, on the server's hot path.
// Reading is strict, the same rules for every record kept as JSON:
//   - an integer is a JSON number written without fraction or exponent that fits an int (1.0,
//     1e0 and 4294967297 are not integers);
//   - members the list does not name are ignored;
//   - an absent member reads as its Presence says.
// A failure is a Fault; each format turns it into its own words and exception (a Fail function).
//
// Member kinds: int (with an optional Range), std::optional<int> (null or absent: none),
// std::string, bool, std::vector<int>, std::array<int, N> (at least N entries, the first N
// count), a record, a std::vector of records, and an enumeration with EnumNames (by name; with
// std::optional, lenient: an unknown name reads as none).

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dravel::json {

enum class Presence {
    required, // absent or of another kind: a fault
    nullable, // absent or null: the default; another kind: a fault
    lenient,  // anything but the right kind: the default
};

// An integer member that must lie in [lo, hi].
struct Range {
    int lo;
    int hi;
};

// The members of every element of a list of records must be present, also those the record
// lists as nullable (a stored card must name its holder).
struct EveryMember {};

enum class Kind { integer, string, boolean, list, integerList, object };

struct Fault {
    enum class What { missing, wrongKind, wrongElement, notAnObject, unknownName, tooFew, outOfRange };
    What what;
    std::string_view key;    // the member ("" for an element that is not an object)
    Kind kind;               // what it should have been
    std::string_view within; // the list whose element is being read; "" at the top
    std::string name;        // unknownName: the name read
    long long value = 0;     // tooFew: the entries found; outOfRange: the value
    long long lo = 0, hi = 0;
};

using Fail = void (*)(const Fault& fault); // throws; never returns

// The names an enumeration is written with: specialise with
//   static std::string name(E); static std::optional<E> find(std::string_view);
template <typename E> struct EnumNames;

namespace detail {

struct AnyField {
    template <typename... T> void operator()(std::string_view, T&&...) {}
};

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e, std::string_view s) {
    { EnumNames<E>::name(e) } -> std::convertible_to<std::string>;
    { EnumNames<E>::find(s) } -> std::same_as<std::optional<E>>;
};

template <typename J> bool fitsInt(const J& v) {
    if (v.is_number_unsigned()) return v.template get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX);
    if (v.is_number_integer()) {
        const auto n = v.template get<std::int64_t>();
        return n >= INT_MIN && n <= INT_MAX;
    }
    return false;
}

} // namespace detail

template <typename R>
concept Record = requires(R& r, detail::AnyField& f) { R::fields(r, f); };

// ---- writing -------------------------------------------------------------------------------

class FieldWriter {
public:
    explicit FieldWriter(nlohmann::ordered_json& out) : _out(out) {}

    template <typename T, typename... Options>
    void operator()(std::string_view key, const T& value, Options...) {
        _out[std::string(key)] = toJson(value);
    }

    template <typename T> static nlohmann::ordered_json toJson(const T& value) {
        if constexpr (Record<T>) {
            nlohmann::ordered_json j = nlohmann::ordered_json::object();
            FieldWriter w(j);
            T::fields(value, w);
            return j;
        } else if constexpr (detail::NamedEnum<T>) {
            return EnumNames<T>::name(value);
        } else if constexpr (requires { typename T::value_type; value.has_value(); }) {
            return value ? toJson(*value) : nlohmann::ordered_json(nullptr);
        } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const auto& e : value) list.push_back(toJson(e));
            return list;
        } else {
            return value;
        }
    }

private:
    nlohmann::ordered_json& _out;
};

// The record's members in list order, as one JSON object.
template <Record R> nlohmann::ordered_json writeFields(const R& record) {
    return FieldWriter::toJson(record);
}

// ---- writing as text -----------------------------------------------------------------------

// Appends JSON text to a string, byte for byte as the library's compact dump() writes the same
// value. Strings of plain ASCII are escaped here as the library escapes them; any other string
// goes through the library, which checks its UTF-8 as `invalidUtf8` says.
class TextWriter {
public:
    using InvalidUtf8 = nlohmann::ordered_json::error_handler_t;
    explicit TextWriter(std::string& out, InvalidUtf8 invalidUtf8 = InvalidUtf8::strict)
        : _out(out), _invalidUtf8(invalidUtf8) {}

    template <typename T> void value(const T& v) {
        if constexpr (Record<T>) {
            _out += '{';
            members(v, true);
            _out += '}';
        } else if constexpr (detail::NamedEnum<T>) {
            string(EnumNames<T>::name(v));
        } else if constexpr (requires { typename T::value_type; v.has_value(); }) {
            if (v) value(*v);
            else _out += "null";
        } else if constexpr (std::is_same_v<T, std::string>) {
            string(v);
        } else if constexpr (requires { typename T::value_type; v.begin(); }) {
            _out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) _out += ',';
                first = false;
                value(e);
            }
            _out += ']';
        } else if constexpr (std::is_same_v<T, bool>) {
            _out += v ? "true" : "false";
        } else {
            static_assert(std::is_integral_v<T>, "a member kind json_fields.h does not list");
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
            _out.append(digits, end);
        }
    }

    // The record's members as `"key":value` pairs, after a comma unless `first`.
    template <Record R> void members(const R& record, bool first) {
        Members m{*this, first};
        R::fields(record, m);
    }

    void string(std::string_view s) {
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) {
                _out += nlohmann::ordered_json(s).dump(-1, ' ', false, _invalidUtf8);
                return;
            }
        _out += '"';
        for (const char c : s) {
            switch (c) {
            case '"': _out += "\\\""; break;
            case '\\': _out += "\\\\"; break;
            case '\b': _out += "\\b"; break;
            case '\f': _out += "\\f"; break;
            case '\n': _out += "\\n"; break;
            case '\r': _out += "\\r"; break;
            case '\t': _out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    _out += "\\u00";
                    _out += hex[(c >> 4) & 0xf];
                    _out += hex[c & 0xf];
                } else {
                    _out += c;
                }
            }
        }
        _out += '"';
    }

private:
    struct Members {
        TextWriter& w;
        bool first;
        template <typename T, typename... Options> void operator()(std::string_view key, const T& v, Options...) {
            if (!first) w._out += ',';
            first = false;
            w.string(key);
            w._out += ':';
            w.value(v);
        }
    };

    std::string& _out;
    InvalidUtf8 _invalidUtf8;
};

// The record as compact JSON text: the same as writeFields(record).dump().
template <Record R> std::string writeText(const R& record) {
    std::string out;
    TextWriter(out).value(record);
    return out;
}

// ---- reading -------------------------------------------------------------------------------

template <typename Json> class FieldReader {
public:
    FieldReader(const Json& object, Fail fail, std::string_view within = {},
                bool everyMember = false)
        : _object(object), _fail(fail), _within(within), _everyMember(everyMember) {}

    void operator()(std::string_view key, int& v, Presence p = Presence::required) {
        if (const Json* j = present(key, p, Kind::integer, [](const Json& x) { return detail::fitsInt(x); }))
            v = j->template get<int>();
    }
    void operator()(std::string_view key, int& v, Range r) {
        (*this)(key, v);
        if (v < r.lo || v > r.hi) {
            Fault f = fault(Fault::What::outOfRange, key, Kind::integer);
            f.value = v;
            f.lo = r.lo;
            f.hi = r.hi;
            _fail(f);
        }
    }
    void operator()(std::string_view key, int& v, Range r, Presence p) {
        const Json* j = member(key);
        if (p != Presence::required && (!j || j->is_null())) return;
        (*this)(key, v, r);
    }
    void operator()(std::string_view key, std::optional<int>& v, Presence p = Presence::nullable) {
        v.reset();
        if (const Json* j = present(key, p, Kind::integer, [](const Json& x) { return detail::fitsInt(x); }))
            v = j->template get<int>();
    }
    void operator()(std::string_view key, std::string& v, Presence p = Presence::required) {
        if (const Json* j = present(key, p, Kind::string, [](const Json& x) { return x.is_string(); }))
            v = j->template get<std::string>();
    }
    void operator()(std::string_view key, bool& v, Presence p = Presence::required) {
        if (const Json* j = present(key, p, Kind::boolean, [](const Json& x) { return x.is_boolean(); }))
            v = j->template get<bool>();
    }
    void operator()(std::string_view key, std::vector<int>& v, Presence p = Presence::required) {
        v.clear();
        const Json* j = present(key, p, Kind::integerList, [](const Json& x) { return x.is_array(); });
        if (!j) return;
        v.reserve(j->size());
        for (const Json& e : *j) {
            if (!detail::fitsInt(e)) _fail(fault(Fault::What::wrongElement, key, Kind::integer));
            v.push_back(e.template get<int>());
        }
    }
    template <std::size_t N> void operator()(std::string_view key, std::array<int, N>& v) {
        std::vector<int> all;
        (*this)(key, all);
        if (all.size() < N) {
            Fault f = fault(Fault::What::tooFew, key, Kind::integerList);
            f.value = static_cast<long long>(all.size());
            f.lo = static_cast<long long>(N);
            _fail(f);
        }
        for (std::size_t i = 0; i < N; ++i) v[i] = all[i];
    }
    template <Record R> void operator()(std::string_view key, R& v) {
        const Json* j = member(key);
        if (!j || !j->is_object()) _fail(fault(Fault::What::notAnObject, key, Kind::object));
        FieldReader inner(*j, _fail, _within);
        R::fields(v, inner);
    }
    template <Record R>
    void operator()(std::string_view key, std::vector<R>& v, Presence p = Presence::required) {
        readRecords(key, v, p, false);
    }
    template <Record R>
    void operator()(std::string_view key, std::vector<R>& v, Presence p, EveryMember) {
        readRecords(key, v, p, true);
    }
    template <detail::NamedEnum E> void operator()(std::string_view key, E& v) {
        std::string name;
        (*this)(key, name);
        const std::optional<E> found = EnumNames<E>::find(name);
        if (!found) {
            Fault f = fault(Fault::What::unknownName, key, Kind::string);
            f.name = name;
            _fail(f);
        }
        v = *found;
    }
    // Lenient: absent, not a string or not a name all read as none.
    template <detail::NamedEnum E> void operator()(std::string_view key, std::optional<E>& v) {
        const Json* j = member(key);
        v = (j && j->is_string()) ? EnumNames<E>::find(j->template get<std::string>()) : std::nullopt;
    }

private:
    const Json* member(std::string_view key) const {
        const auto it = _object.find(key);
        return it == _object.end() ? nullptr : &*it;
    }
    Fault fault(Fault::What what, std::string_view key, Kind kind) const {
        return Fault{what, key, kind, _within, {}, 0, 0, 0};
    }
    // The member when it is there and of the right kind; null when it reads as its default.
    template <typename Accepts>
    const Json* present(std::string_view key, Presence p, Kind kind, Accepts accepts) {
        if (_everyMember && p == Presence::nullable) p = Presence::required;
        const Json* j = member(key);
        if (j && accepts(*j)) return j;
        if (p == Presence::lenient) return nullptr;
        if (p == Presence::nullable && (!j || j->is_null())) return nullptr;
        _fail(fault(j ? Fault::What::wrongKind : Fault::What::missing, key, kind));
        return nullptr;
    }
    template <Record R>
    void readRecords(std::string_view key, std::vector<R>& v, Presence p, bool everyMember) {
        v.clear();
        const Json* j = present(key, p, Kind::list, [](const Json& x) { return x.is_array(); });
        if (!j) return;
        v.reserve(j->size());
        for (const Json& e : *j) {
            if (!e.is_object()) {
                Fault f = fault(Fault::What::notAnObject, {}, Kind::object);
                f.within = key;
                _fail(f);
            }
            FieldReader inner(e, _fail, key, everyMember);
            R::fields(v.emplace_back(), inner);
        }
    }

    const Json& _object;
    Fail _fail;
    std::string_view _within;
    bool _everyMember;
};

// Reads a record from a JSON object; `fail` is called for the first fault.
template <Record R, typename Json> R readFields(const Json& object, Fail fail) {
    R record{};
    FieldReader<Json> reader(object, fail);
    R::fields(record, reader);
    return record;
}

} // namespace dravel::json
