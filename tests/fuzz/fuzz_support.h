// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every fuzz target shares: a property check that stops the run with a clear word, the
// splitting of one input into fields, and reference checks written apart from the rules under
// test (UTF-8 and the JSON grammar), so that a target compares the rule against a second opinion.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu::fuzz {

// Stops the run when a property does not hold; libFuzzer then keeps the input as a crash.
inline void expect(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "\nproperty broken: %s\n", property);
  std::abort();
}

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first `count - 1` NUL bytes; the last field keeps any further NULs. Fields
// that come from places where a NUL cannot occur (a command line, a C string from the engine) are
// separated this way, so every seed stays a readable text.
inline std::vector<std::string> fields(std::string_view input, size_t count) {
  std::vector<std::string> out;
  while (out.size() + 1 < count) {
    size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    out.emplace_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  out.emplace_back(input);
  out.resize(count);
  return out;
}

// The length of the well-formed UTF-8 sequence (RFC 3629) at `at`, or 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
inline size_t utf8SequenceLength(std::string_view text, size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    auto byte = static_cast<unsigned char>(text[at + k]);
    if ((byte & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  if (length == 3 && code < 0x800) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

inline bool isUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// Whether the text is exactly one JSON text of RFC 8259 (optional whitespace, one value, optional
// whitespace, nothing else), with strings of well-formed UTF-8. It walks with a stack of its own
// instead of recursing, so deep nesting costs no call stack.
class JsonTextCheck {
 public:
  static bool isOneJsonText(std::string_view text) { return JsonTextCheck(text).run(); }

 private:
  explicit JsonTextCheck(std::string_view text) : text_(text) {}

  bool more() const { return at_ < text_.size(); }
  char peek() const { return text_[at_]; }
  bool isDigit() const { return more() && peek() >= '0' && peek() <= '9'; }
  void whitespace() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool word(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  void digits() {
    while (isDigit()) ++at_;
  }
  bool number() {
    if (more() && peek() == '-') ++at_;
    if (!isDigit()) return false;
    if (peek() == '0') {
      ++at_;
    } else {
      digits();
    }
    if (more() && peek() == '.') {
      ++at_;
      if (!isDigit()) return false;
      digits();
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (more() && (peek() == '+' || peek() == '-')) ++at_;
      if (!isDigit()) return false;
      digits();
    }
    return true;
  }
  bool string() {
    if (!more() || peek() != '"') return false;
    ++at_;
    while (more()) {
      auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (!more()) return false;
        char escape = peek();
        ++at_;
        if (std::string_view("\"\\/bfnrt").find(escape) != std::string_view::npos) continue;
        if (escape != 'u') return false;
        for (int k = 0; k < 4; ++k, ++at_) {
          if (!more() ||
              std::string_view("0123456789abcdefABCDEF").find(peek()) == std::string_view::npos)
            return false;
        }
        continue;
      }
      size_t length = utf8SequenceLength(text_, at_);
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }
  // A member's name and its colon.
  bool name() {
    whitespace();
    if (!string()) return false;
    whitespace();
    if (!more() || peek() != ':') return false;
    ++at_;
    return true;
  }

  bool run() {
    std::vector<char> open;  // the closing characters still owed, innermost last
    for (;;) {
      // One value.
      whitespace();
      if (!more()) return false;
      char c = peek();
      bool done = true;
      if (c == '{' || c == '[') {
        ++at_;
        whitespace();
        char close = c == '{' ? '}' : ']';
        if (more() && peek() == close) {
          ++at_;
        } else {
          open.push_back(close);
          if (close == '}' && !name()) return false;
          done = false;
        }
      } else if (c == '"') {
        if (!string()) return false;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!word("true") && !word("false") && !word("null")) return false;
      } else if (!number()) {
        return false;
      }
      if (!done) continue;
      // What follows a complete value: a separator, the end of containers, or the end.
      for (;;) {
        whitespace();
        if (open.empty()) return !more();
        if (!more()) return false;
        if (peek() == ',') {
          ++at_;
          if (open.back() == '}' && !name()) return false;
          break;
        }
        if (peek() != open.back()) return false;
        ++at_;
        open.pop_back();
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

inline bool isOneJsonText(std::string_view text) {
  return JsonTextCheck::isOneJsonText(text);
}

}  // namespace tarnu::fuzz
