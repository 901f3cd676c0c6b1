#include "engine/scene/JsonDoc.h"

#include "engine/core/TextFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace ip {

// Escapes one key for use in a JSON pointer, where '/' separates the parts: "a/b~c" becomes
// "a~1b~0c". Working character by character keeps the '~' of a new "~1" from being escaped again.
std::string pointerKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Returns the position of the nearest recorded ancestor when the pointer itself is unknown: for a
// missing "/a/b/c" it tries "/a/b", then "/a", then "". Parsed documents have an entry for "", so
// the search ends there at the latest. A non-empty pointer must contain a '/', which is where it
// is cut.
SourcePos JsonDoc::at(std::string_view pointer) const {
    std::string p(pointer);
    for (;;) {
        auto it = positions.find(p);
        if (it != positions.end()) return it->second;
        if (p.empty()) return {};
        p.erase(p.rfind('/'));
    }
}

std::string JsonDoc::where(std::string_view pointer) const {
    SourcePos pos = at(pointer);
    return printable(file) + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
}

namespace {

// Depth-first search by address, not by value, so equal nodes in different places are told apart.
// out holds the path to the current node; each failed branch cuts it back to mark, so on false it
// is as it was on entry.
bool findPointer(const nlohmann::json& at, const nlohmann::json* node, std::string& out) {
    if (&at == node) return true;
    const std::size_t mark = out.size();
    if (at.is_object()) {
        for (auto& [key, value] : at.items()) {
            out += '/';
            out += pointerKey(key);
            if (findPointer(value, node, out)) return true;
            out.resize(mark);
        }
    } else if (at.is_array()) {
        for (std::size_t i = 0; i < at.size(); ++i) {
            out += '/';
            out += std::to_string(i);
            if (findPointer(at[i], node, out)) return true;
            out.resize(mark);
        }
    }
    return false;
}

} // namespace

// The node must live in this document's own tree; a copy has another address and is not found. An
// empty result stands both for the root and for a node that was not found. Each call may walk the
// whole tree.
std::string JsonDoc::pointerOf(const nlohmann::json& node) const {
    std::string out;
    if (!findPointer(root, &node, out)) out.clear();
    return out;
}

namespace {

// Holds one pass over the text. Each parsing method starts at i_ and, on success, leaves it just
// past what it consumed. The text is only viewed, so it must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, JsonDoc& doc) : s_(text), doc_(doc) {}

    // Comments and blanks are allowed before and after the single root value; anything else after
    // it is an error.
    bool parseDocument(std::string& error) {
        skip();
        if (!value(doc_.root, "")) return fail(error);
        skip();
        if (!problem_.empty()) return fail(error); // a comment left open at the end
        if (i_ < s_.size()) {
            problem_ = "unexpected text after the end of the document";
            return fail(error);
        }
        return true;
    }

private:
    bool fail(std::string& error) {
        if (problemPos_.line == 0) problemPos_ = pos();
        error = printable(doc_.file) + ":" + std::to_string(problemPos_.line) + ":" +
                std::to_string(problemPos_.column) + ": " + problem_;
        return false;
    }
    // Columns count bytes from 1: in "{\n  x" the x is at index 4 and its line starts at 2, so its
    // column is 3.
    SourcePos pos() const { return {line_, static_cast<int>(i_ - lineStart_) + 1}; }
    // Keeps the first problem only. Callers further out may report again while the recursion
    // unwinds, but the earliest and most exact message stays. It returns false so that callers can
    // write return err(...).
    bool err(std::string what) {
        if (problem_.empty()) {
            problem_ = std::move(what);
            problemPos_ = pos();
        }
        return false;
    }
    // The only step that moves i_ over text while keeping line_ and lineStart_ right; it must not
    // be called at the end of the text.
    void advance() {
        if (s_[i_] == '\n') {
            ++line_;
            lineStart_ = i_ + 1;
        }
        ++i_;
    }
    void skip() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                advance();
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                while (i_ < s_.size() && s_[i_] != '\n')
                    advance();
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                SourcePos start = pos();
                advance();
                advance();
                while (i_ + 1 < s_.size() && !(s_[i_] == '*' && s_[i_ + 1] == '/'))
                    advance();
                if (i_ + 1 >= s_.size()) {
                    problem_ = "comment is never closed";
                    // The error points at the start of the comment, as the end of the text would
                    // say little. Moving i_ to the end makes every caller stop, and err() will not
                    // replace the problem.
                    problemPos_ = start;
                    i_ = s_.size();
                    return;
                }
                advance();
                advance();
            } else {
                break;
            }
        }
    }
    // Picks the parser by the first character and writes the result into out. The caller must have
    // skipped blanks. pointer is the path of this value, from which objects and arrays build their
    // children's paths.
    bool value(nlohmann::json& out, const std::string& pointer) {
        if (!problem_.empty()) return false;
        // Bounds the recursion so that deep nesting gives an error instead of exhausting the
        // stack. The root counts as 1, so a number can sit inside at most 255 containers.
        if (++depth_ > 256) return err("nesting is too deep");
        // Lowers the depth again on every way out of the function, the early returns included.
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};
        if (i_ >= s_.size()) return err("unexpected end of the document");
        char c = s_[i_];
        if (c == '{') return object(out, pointer);
        if (c == '[') return array(out, pointer);
        if (c == '"') {
            std::string str;
            if (!string(str)) return false;
            out = std::move(str);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        if (literal("true")) return out = true, true;
        if (literal("false")) return out = false, true;
        if (literal("null")) return out = nullptr, true;
        return err("unexpected character '" + printable(std::string_view(&c, 1)) + "'");
    }
    // Consumes the word only when all of it matches. What follows is not looked at, so "truex"
    // reads as true and the caller then complains about the x.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            advance();
        return true;
    }
    // After a comma the loop asks for another name, so a trailing comma as in {"a": 1,} is
    // refused.
    bool object(nlohmann::json& out, const std::string& pointer) {
        out = nlohmann::json::object();
        advance();
        skip();
        if (i_ < s_.size() && s_[i_] == '}') return advance(), true;
        for (;;) {
            skip();
            if (i_ >= s_.size() || s_[i_] != '"') return err("expected a quoted member name");
            SourcePos keyPos = pos();
            std::string key;
            if (!string(key)) return false;
            // Checked before out[key] is used, which would otherwise return the existing member
            // and let the second value overwrite the first. The error points at the repeated name.
            if (out.contains(key)) {
                problemPos_ = keyPos;
                problem_ = "member " + inQuotes(key) + " appears twice";
                return false;
            }
            skip();
            if (i_ >= s_.size() || s_[i_] != ':') return err("expected ':' after the member name");
            advance();
            skip();
            std::string child = pointer + "/" + pointerKey(key);
            // A member's position is that of its name, not of its value.
            doc_.positions[child] = keyPos;
            if (!value(out[key], child)) return false;
            skip();
            if (i_ < s_.size() && s_[i_] == ',') {
                advance();
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') return advance(), true;
            return err("expected ',' or '}'");
        }
    }
    bool array(nlohmann::json& out, const std::string& pointer) {
        out = nlohmann::json::array();
        advance();
        skip();
        if (i_ < s_.size() && s_[i_] == ']') return advance(), true;
        for (std::size_t index = 0;; ++index) {
            skip();
            std::string child = pointer + "/" + std::to_string(index);
            doc_.positions[child] = pos();
            // A null placeholder is added first so that the element is parsed in place. The
            // reference stays valid, since nothing else is appended to this array until value()
            // returns.
            out.push_back(nullptr);
            if (!value(out.back(), child)) return false;
            skip();
            if (i_ < s_.size() && s_[i_] == ',') {
                advance();
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') return advance(), true;
            return err("expected ',' or ']'");
        }
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Reads exactly four hex digits, high digit first: "00e9" gives 0xE9.
    bool hex4(unsigned& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size() || hex(s_[i_]) < 0) return err("bad \\u escape");
            out = out * 16 + static_cast<unsigned>(hex(s_[i_]));
            advance();
        }
        return true;
    }
    // Appends a code point as one to four bytes. 0xE9 takes two: 0xC0 | 3 and 0x80 | 0x29, that is
    // C3 A9.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Starts on the opening quote and appends the decoded text to out, so callers pass an empty
    // string.
    bool string(std::string& out) {
        advance(); // opening quote
        for (;;) {
            if (i_ >= s_.size()) return err("string is never closed");
            char c = s_[i_];
            if (c == '"') return advance(), true;
            // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
            // negative there and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return err("control character inside a string");
            if (c != '\\') {
                out += c;
                advance();
                continue;
            }
            advance();
            if (i_ >= s_.size()) return err("string is never closed");
            char e = s_[i_];
            advance();
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned lo;
                    // If hex4 fails, its own message stays, because err() keeps the first one.
                    if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo >= 0xE000)
                        return err("unpaired surrogate in \\u escape");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                utf8(out, cp);
                break;
            }
            default:
                return err("unknown escape \\" + printable(std::string_view(&e, 1)));
            }
        }
    }
    bool number(nlohmann::json& out) {
        std::size_t start = i_;
        if (s_[i_] == '-') advance();
        if (i_ >= s_.size() || !(s_[i_] >= '0' && s_[i_] <= '9')) return err("bad number");
        // A leading zero ends the integer part, so 012 reads as 0 and the caller then rejects the
        // 1.
        if (s_[i_] == '0')
            advance();
        else
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                advance();
        bool isFloat = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            isFloat = true;
            advance();
            if (i_ >= s_.size() || !(s_[i_] >= '0' && s_[i_] <= '9')) return err("bad number");
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                advance();
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            isFloat = true;
            advance();
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) advance();
            if (i_ >= s_.size() || !(s_[i_] >= '0' && s_[i_] <= '9')) return err("bad number");
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                advance();
        }
        // strtoll and strtod need a terminated string, which a view into the text is not.
        std::string text(s_.substr(start, i_ - start));
        if (!isFloat) {
            // strtoll reports overflow only by setting errno, so it must be cleared first. An
            // integer too large for 64 bits, such as 9223372036854775808, falls through and is
            // kept as a double.
            errno = 0;
            char* end = nullptr;
            long long v = std::strtoll(text.c_str(), &end, 10);
            if (errno == 0) return out = static_cast<std::int64_t>(v), true;
        }
        double d = std::strtod(text.c_str(), nullptr);
        // Overflow such as 1e999 gives infinity, which JSON cannot express, so it is refused here.
        if (!std::isfinite(d)) return err("number out of range");
        out = d;
        return true;
    }

    std::string_view s_;
    JsonDoc& doc_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::size_t lineStart_ = 0;
    int depth_ = 0;
    std::string problem_;
    SourcePos problemPos_{0, 0};
};

} // namespace

// The file name is set before parsing because error messages use it, and the "" entry gives the
// root a position that at() can fall back on. error is written only on failure.
std::optional<JsonDoc> parseJsonDoc(std::string_view text, std::string file, std::string& error) {
    JsonDoc doc;
    doc.file = std::move(file);
    doc.positions[""] = {1, 1};
    Parser p(text, doc);
    if (!p.parseDocument(error)) return std::nullopt;
    return doc;
}

// shownName is the name used in messages and kept in the document. When it differs from path, a
// read failure gives both, the path in brackets.
std::optional<JsonDoc> loadJsonDoc(const std::string& path, std::string shownName, std::string& error) {
    std::string why;
    auto text = readTextFile(path, why);
    if (!text) {
        error = printable(shownName) + ": cannot be read" +
                (shownName == path ? "" : " (" + printable(path) + ")") + ": " + why;
        return std::nullopt;
    }
    return parseJsonDoc(*text, std::move(shownName), error);
}

} // namespace ip
