/*
 * Parses JSON text into JsonValue trees and checks their shape, with every error naming a byte
 * offset in the text. parseJson runs a recursive-descent Parser over the whole text, recording
 * each value's starting offset so later checks can point at it; syntax faults come back as
 * JsonCode::syntax. jsonNumber, jsonArray and jsonMembers then test a parsed value's kind and
 * members, reporting JsonCode::shape errors through jsonShapeError, with a location built by
 * jsonMemberWhere.
 */
#include "results/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/error_codes.h"

namespace autoframe {

// Names a value's kind for error messages; only booleans show their actual value. The last return
// is reached only for a kind outside the enumerators.
std::string describeJson(const JsonValue& value) {
    switch (value.kind) {
        case JsonValue::Kind::null: return "null";
        case JsonValue::Kind::boolean: return value.boolean ? "true" : "false";
        case JsonValue::Kind::number: return "a number";
        case JsonValue::Kind::string: return "a string";
        case JsonValue::Kind::array: return "an array";
        case JsonValue::Kind::object: return "an object";
    }
    return "a value";
}

namespace {

// Formats an offset into the text as every error shows it, as "byte 12".
std::string at(std::size_t offset) { return "byte " + std::to_string(offset); }

// Recursive descent over the whole text; the first fault stops it.
class Parser {
public:
    // `whole` only names what the text is, in the error for trailing text; parsing starts at byte
    // 0.
    Parser(std::string_view text, std::string_view whole) : text_(text), whole_(whole) {}

    // Parses one value and then allows only whitespace: "[1] x" fails at byte 4, expecting the end
    // of the text and finding 'x'.
    Expected<JsonValue> document() {
        auto value = parseJsonValue(0);
        if (!value) return value;
        skipSpace();
        if (position_ != text_.size()) {
            return expected("the end of the text after the " + std::string(whole_));
        }
        return value;
    }

private:
    // Deeper nesting than this is none of our files; refusing it keeps the stack small.
    static constexpr int maximumDepth = 16;

    // Reports what was expected against the byte at the current position: printable ASCII is shown
    // quoted, anything else by its number, so a tab shows as "byte value 9".
    std::unexpected<Error> expected(std::string_view what) const {
        std::string found = "the end of the text";
        if (position_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[position_]);
            found = c >= 0x20 && c < 0x7f ? "'" + std::string(1, char(c)) + "'"
                                          : "byte value " + std::to_string(int(c));
        }
        return fail(JsonCode::syntax,
                    at(position_) + ": expected " + std::string(what) + ", found " + found);
    }

    std::unexpected<Error> problem(std::size_t offset, const std::string& what) const {
        return fail(JsonCode::syntax, at(offset) + ": " + what);
    }

    // Both checks test the bound first, so looking at the end of the text never reads past it.
    bool atChar(char c) const { return position_ < text_.size() && text_[position_] == c; }
    bool isDigit() const {
        return position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9';
    }

    // Only the four JSON whitespace characters are skipped; anything else, such as a form feed, is
    // left to fail as an unexpected byte.
    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\n' || text_[position_] == '\r')) {
            ++position_;
        }
    }

    // Advances only on a full match; substr stops at the end of the text, so a truncated "tru"
    // does not match.
    bool literal(std::string_view word) {
        if (text_.substr(position_, word.size()) != word) return false;
        position_ += word.size();
        return true;
    }

    // Dispatches on the first byte after whitespace, and value.offset keeps where the value starts
    // for later shape errors. The depth counts open containers: document starts at 0 and a
    // container met at depth 16 is refused, so at most 16 levels nest.
    Expected<JsonValue> parseJsonValue(int depth) {
        skipSpace();
        JsonValue value;
        value.offset = position_;
        if (atChar('[') || atChar('{')) {
            if (depth == maximumDepth) {
                return problem(position_,
                               "nested deeper than " + std::to_string(maximumDepth) + " levels");
            }
            if (atChar('[')) return parseArray(std::move(value), depth + 1);
            return parseObject(std::move(value), depth + 1);
        }
        if (atChar('"')) {
            value.kind = JsonValue::Kind::string;
            auto text = parseString();
            if (!text) return std::unexpected(std::move(text.error()));
            value.text = std::move(*text);
            return value;
        }
        if (atChar('-') || isDigit()) return parseNumber(std::move(value));
        if (literal("true") || literal("false")) {
            value.kind = JsonValue::Kind::boolean;
            // Only one of the two words matched, so its first byte tells which: 't' for true.
            value.boolean = text_[value.offset] == 't';
            return value;
        }
        if (literal("null")) return value;
        return expected("a value");
    }

    // Called with position_ on '['. An empty array ends at once; otherwise each element must be
    // followed by ']' or ',', so a trailing comma as in "[1,]" fails at the ']' expecting a value.
    Expected<JsonValue> parseArray(JsonValue value, int depth) {
        value.kind = JsonValue::Kind::array;
        ++position_;  // '['
        skipSpace();
        if (atChar(']')) {
            ++position_;
            return value;
        }
        while (true) {
            auto item = parseJsonValue(depth);
            if (!item) return item;
            value.items.push_back(std::move(*item));
            skipSpace();
            if (atChar(']')) {
                ++position_;
                return value;
            }
            if (!atChar(',')) return expected("',' or ']' after an array element");
            ++position_;
        }
    }

    // Members keep their order, and a name given twice is kept here too; jsonMembers is what
    // refuses it.
    Expected<JsonValue> parseObject(JsonValue value, int depth) {
        value.kind = JsonValue::Kind::object;
        ++position_;  // '{'
        skipSpace();
        if (atChar('}')) {
            ++position_;
            return value;
        }
        while (true) {
            skipSpace();
            if (!atChar('"')) return expected("a member name in double quotes");
            auto name = parseString();
            if (!name) return std::unexpected(std::move(name.error()));
            skipSpace();
            if (!atChar(':')) return expected("':' after the member name");
            ++position_;
            auto member = parseJsonValue(depth);
            if (!member) return member;
            value.members.emplace_back(std::move(*name), std::move(*member));
            skipSpace();
            if (atChar('}')) {
                ++position_;
                return value;
            }
            if (!atChar(',')) return expected("',' or '}' after an object member");
            ++position_;
        }
    }

    // Reads exactly four hexadecimal digits of either case; from_chars must consume all four, so
    // "12g4" fails, and position_ moves only on success.
    std::optional<unsigned> hex4() {
        if (position_ + 4 > text_.size()) return std::nullopt;
        unsigned code = 0;
        const auto [end, ec] =
            std::from_chars(text_.data() + position_, text_.data() + position_ + 4, code, 16);
        if (ec != std::errc() || end != text_.data() + position_ + 4) return std::nullopt;
        position_ += 4;
        return code;
    }

    // Encodes a code point as UTF-8 by its range: U+00E9 gives 0xC0|3 and 0x80|0x29, the bytes C3
    // A9. Surrogate pairs combine to at most U+10FFFF, so four bytes always suffice.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Called with position_ on the opening quote. Raw bytes below 0x20 are refused; all others,
    // including non-ASCII UTF-8, are copied unchanged.
    Expected<std::string> parseString() {
        ++position_;  // '"'
        std::string out;
        while (true) {
            if (position_ >= text_.size()) return expected("'\"' closing the string");
            const char c = text_[position_];
            if (c == '"') {
                ++position_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return expected("a character of a string (control characters must be escaped)");
            }
            ++position_;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (position_ >= text_.size()) return expected("an escape after '\\'");
            const char e = text_[position_++];
            // The escape letter's index in `from` picks its character at the same index in `to`.
            constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
            if (const auto i = from.find(e); i != std::string_view::npos) {
                out += to[i];
                continue;
            }
            if (e != 'u') {
                // Stepped back so the error points at the bad escape letter, not after it.
                --position_;
                return expected("one of \" \\ / b f n r t u after '\\'");
            }
            const auto code = hex4();
            if (!code) return expected("four hexadecimal digits after '\\u'");
            unsigned point = *code;
            if (point >= 0xD800 && point < 0xDC00) {
                const std::size_t start = position_;
                const auto low = literal("\\u") ? hex4() : std::nullopt;
                if (!low || *low < 0xDC00 || *low >= 0xE000) {
                    // On failure the position returns to just after the high half, where the error
                    // is reported.
                    position_ = start;
                    return expected("'\\u' and the low half of a surrogate pair");
                }
                point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
            } else if (point >= 0xDC00 && point < 0xE000) {
                return problem(position_ - 6, "a low surrogate half without a high one");
            }
            appendUtf8(out, point);
        }
    }

    // The JSON number grammar exactly; from_chars then reads the same characters.
    Expected<JsonValue> parseNumber(JsonValue value) {
        value.kind = JsonValue::Kind::number;
        // The scan refuses what JSON forbids: a leading '+', a bare '.', a lone '-'. "01" reads as
        // 0 and leaves the '1' for the caller, which then fails on it.
        const std::size_t start = position_;
        if (atChar('-')) ++position_;
        if (atChar('0')) {
            ++position_;
        } else if (isDigit()) {
            while (isDigit()) ++position_;
        } else {
            return expected("a digit");
        }
        if (atChar('.')) {
            ++position_;
            if (!isDigit()) return expected("a digit after the decimal point");
            while (isDigit()) ++position_;
        }
        if (atChar('e') || atChar('E')) {
            ++position_;
            if (atChar('+') || atChar('-')) ++position_;
            if (!isDigit()) return expected("a digit of the exponent");
            while (isDigit()) ++position_;
        }
        // from_chars reads exactly the scanned characters; a value out of range, such as 1e400,
        // returns an error code and is refused, as is any non-finite result.
        const auto [end, ec] =
            std::from_chars(text_.data() + start, text_.data() + position_, value.number);
        if (ec != std::errc() || end != text_.data() + position_ || !std::isfinite(value.number)) {
            return problem(start, "the number " +
                                      std::string(text_.substr(start, position_ - start)) +
                                      " is out of the range of a double");
        }
        return value;
    }

    std::string_view text_;
    std::string_view whole_;
    std::size_t position_ = 0;
};

}  // namespace

// Each call uses a new Parser, so nothing carries over between documents.
Expected<JsonValue> parseJson(std::string_view text, std::string_view whole) {
    return Parser(text, whole).document();
}

// Shape errors give the location, then the value's offset, then what is wrong, as "where (byte
// 40): what".
std::unexpected<Error> jsonShapeError(const std::string& where, const JsonValue& value,
                                      const std::string& what) {
    return fail(JsonCode::shape, where + " (" + at(value.offset) + "): " + what);
}

// Extends a location: "sample 3" and the name "time" give: sample 3 member "time".
std::string jsonMemberWhere(const std::string& where, std::string_view name) {
    return where + " member \"" + std::string(name) + "\"";
}

Expected<double> jsonNumber(const JsonValue& value, const std::string& where) {
    if (value.kind != JsonValue::Kind::number) {
        return jsonShapeError(where, value, "expected a number, found " + describeJson(value));
    }
    return value.number;
}

// The pointer is to the items inside `value`, so it stays valid only while `value` lives.
Expected<const std::vector<JsonValue>*> jsonArray(const JsonValue& value, const std::string& where,
                                                  std::string_view items) {
    if (value.kind != JsonValue::Kind::array) {
        return jsonShapeError(
            where, value,
            "expected an array of " + std::string(items) + ", found " + describeJson(value));
    }
    return &value.items;
}

// Matches each member to its name's index in `names` and returns the pointers in that order, null
// where a name is absent. An unknown or repeated name fails, and each of the first `required`
// names must be present, so optional names go after the required ones. A value that is not an
// object fails before any member is looked at.
Expected<std::vector<const JsonValue*>> jsonMembers(const JsonValue& object,
                                                    std::span<const std::string_view> names,
                                                    const std::string& where,
                                                    std::size_t required) {
    std::vector<const JsonValue*> found(names.size(), nullptr);
    if (object.kind != JsonValue::Kind::object) {
        return jsonShapeError(where, object, "expected an object, found " + describeJson(object));
    }
    for (const auto& [name, member] : object.members) {
        std::size_t i = 0;
        while (i < names.size() && names[i] != name) ++i;
        if (i == names.size()) {
            return jsonShapeError(where, member, "unknown member \"" + name + "\"");
        }
        if (found[i]) return jsonShapeError(where, member, "member \"" + name + "\" given twice");
        found[i] = &member;
    }
    // The min lets a `required` count larger than the list of names check every name.
    for (std::size_t i = 0; i < std::min(required, names.size()); ++i) {
        if (!found[i]) {
            return jsonShapeError(where, object,
                                  "missing member \"" + std::string(names[i]) + "\"");
        }
    }
    return found;
}

}  // namespace autoframe
