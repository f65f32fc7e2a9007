// A small reader for the JSON lines the Python oracles of the item models write: null, booleans, integers,
// strings without escapes, arrays and objects. A malformed text gives a null value and a false `ok`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz::oracle {

// One value of the tree; kind tells which of the other members carries data, and the rest keep
// their defaults. A default-built value is null.
struct Json {
    enum class Kind : uint8_t { Null, Bool, Int, String, Array, Object };
    Kind kind = Kind::Null;
    int64_t number = 0; // Bool and Int
    std::string text;
    std::vector<Json> items;
    // The transparent std::less<> lets a string_view key be looked up without building a
    // std::string.
    std::map<std::string, Json, std::less<>> fields;

    bool isNull() const { return kind == Kind::Null; }
    int32_t asInt() const { return int32_t(number); }
    bool asBool() const { return number != 0; }
    // Throws std::out_of_range past the end, and for any kind but an array, whose items are empty.
    const Json& operator[](size_t i) const { return items.at(i); }
    const Json& operator[](std::string_view key) const {
        // A shared null stands in for an absent key, so lookups can be chained without checks. An
        // absent key and an explicit null look the same to the caller.
        static const Json missing;
        auto it = fields.find(key);
        return it == fields.end() ? missing : it->second;
    }
    // Counts array elements; an object answers 0 however many fields it has.
    size_t size() const { return items.size(); }
};

// Recursive descent over a borrowed text, which must outlive the reader. pos_ only moves forward
// and ok_ never returns to true, so a reader serves one read() call.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    Json read() {
        Json value = readValue();
        skipSpace();
        // The text must hold exactly one value: "[1] 2" fails here.
        if (pos_ != text_.size()) ok_ = false;
        return ok_ ? value : Json{};
    }
    bool ok() const { return ok_; }

private:
    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    bool take(char c) {
        // Blanks stay consumed even when the character does not match.
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool takeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    std::string readString() {
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"')
            out.push_back(text_[pos_++]);
        // Without a closing quote pos_ ends one past the size; ok_ is false by then, so
        // readValue() returns before indexing the text.
        if (pos_ >= text_.size()) ok_ = false;
        ++pos_;
        return out;
    }
    Json readValue() {
        Json v;
        skipSpace();
        if (!ok_ || pos_ >= text_.size()) {
            ok_ = false;
            return v;
        }
        const char c = text_[pos_];
        if (c == '[') {
            ++pos_;
            v.kind = Json::Kind::Array;
            // An empty array must be caught first, as readValue() would take the bracket for a bad
            // number. That is also how "[1,]" fails.
            if (take(']')) return v;
            do
                v.items.push_back(readValue());
            while (ok_ && take(','));
            if (!take(']')) ok_ = false;
        } else if (c == '{') {
            ++pos_;
            v.kind = Json::Kind::Object;
            if (take('}')) return v;
            do {
                if (!take('"')) {
                    ok_ = false;
                    break;
                }
                std::string key = readString();
                if (!take(':')) ok_ = false;
                // A repeated key keeps its last value.
                v.fields[key] = readValue();
            } while (ok_ && take(','));
            if (!take('}')) ok_ = false;
        } else if (c == '"') {
            ++pos_;
            v.kind = Json::Kind::String;
            v.text = readString();
        } else if (takeWord("true") || takeWord("false")) {
            v.kind = Json::Kind::Bool;
            // "true" ends in "ue" and "false" in "se", so the last two letters taken decide.
            v.number = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
        } else if (takeWord("null")) {
            v.kind = Json::Kind::Null;
        } else {
            v.kind = Json::Kind::Int;
            bool negative = false;
            if (text_[pos_] == '-') {
                negative = true;
                ++pos_;
            }
            // Any other character lands here too and fails for want of a digit. "3.5" reads as 3
            // and leaves ".5" for the caller to reject.
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') ok_ = false;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                v.number = v.number * 10 + (text_[pos_++] - '0');
            if (negative) v.number = -v.number;
        }
        return v;
    }

    std::string_view text_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace qz::oracle
