#include "engine/NamePattern.h"

#include <algorithm>
#include <limits>

namespace replivo {
namespace {

constexpr std::size_t kNoMatch = std::numeric_limits<std::size_t>::max();

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::pair<char32_t, std::size_t> CharacterAt(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  char32_t value = first;
  if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    value = first & 0x07;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    value = first & 0x0F;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    value = first & 0x1F;
  }
  if (first < 0x80 || length == 1 || length > text.size()) return {first, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(byte)) return {first, 1};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length};
}

namespace {

// Reads one character of a set at the start of the text, "\" taking the next one as it
// is; returns it and the bytes used, or a length of 0 at the text's end.
std::pair<char32_t, std::size_t> SetCharacterAt(std::string_view text) {
  if (text.empty()) return {0, 0};
  if (text[0] == '\\' && text.size() > 1) {
    const auto [value, length] = CharacterAt(text.substr(1));
    return {value, length + 1};
  }
  return CharacterAt(text);
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) {
  auto appendText = [this](std::string_view text) {
    if (pieces_.empty() || pieces_.back().kind != Piece::Kind::Text) pieces_.push_back({Piece::Kind::Text, {}, {}, false});
    pieces_.back().text.append(text);
  };
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == '\\' && at + 1 < pattern.size()) {
      // The escaped character whole, so that an escaped letter beyond ASCII stays one text.
      const std::size_t length = CharacterAt(pattern.substr(at + 1)).second;
      appendText(pattern.substr(at + 1, length));
      at += 1 + length;
    } else if (c == '*') {
      if (pieces_.empty() || pieces_.back().kind != Piece::Kind::AnyRun) pieces_.push_back({Piece::Kind::AnyRun, {}, {}, false});
      ++at;
    } else if (c == '?') {
      pieces_.push_back({Piece::Kind::OneCharacter, {}, {}, false});
      ++at;
    } else if (c == '[') {
      Piece set{Piece::Kind::OneOfSet, {}, {}, false};
      std::size_t next = at + 1;
      if (next < pattern.size() && (pattern[next] == '!' || pattern[next] == '^')) {
        set.negated = true;
        ++next;
      }
      bool closed = false;
      bool first = true;
      while (next < pattern.size()) {
        if (pattern[next] == ']' && !first) {
          closed = true;
          ++next;
          break;
        }
        first = false;
        const auto [low, lowLength] = SetCharacterAt(pattern.substr(next));
        next += lowLength;
        char32_t high = low;
        // "a-z"; a "-" before the closing "]" is a member itself.
        if (next + 1 < pattern.size() && pattern[next] == '-' && pattern[next + 1] != ']') {
          const auto [end, endLength] = SetCharacterAt(pattern.substr(next + 1));
          high = end;
          next += 1 + endLength;
        }
        set.ranges.emplace_back(low, high);
      }
      if (closed) {
        pieces_.push_back(std::move(set));
        at = next;
      } else {
        appendText("[");
        ++at;
      }
    } else {
      appendText(pattern.substr(at, 1));
      ++at;
    }
  }

  using Kind = Piece::Kind;
  auto kindAt = [this](std::size_t i) { return pieces_[i].kind; };
  if (pieces_.empty()) {
    shape_ = Shape::PlainText;
  } else if (pieces_.size() == 1 && kindAt(0) == Kind::Text) {
    shape_ = Shape::PlainText;
    text_ = pieces_[0].text;
  } else if (pieces_.size() == 1 && kindAt(0) == Kind::AnyRun) {
    shape_ = Shape::Anything;
  } else if (pieces_.size() == 2 && kindAt(0) == Kind::AnyRun && kindAt(1) == Kind::Text) {
    shape_ = Shape::Suffix;
    text_ = pieces_[1].text;
  } else if (pieces_.size() == 2 && kindAt(0) == Kind::Text && kindAt(1) == Kind::AnyRun) {
    shape_ = Shape::Prefix;
    text_ = pieces_[0].text;
  } else {
    shape_ = Shape::General;
  }
  if (!pieces_.empty() && pieces_.front().kind == Kind::Text) firstByte_ = static_cast<unsigned char>(pieces_.front().text.front());
  NoteLastBytes();
}

void NamePattern::NoteLastBytes() {
  if (pieces_.empty()) return;  // matches only the empty name, which no path has
  const Piece& last = pieces_.back();
  if (last.kind == Piece::Kind::Text) {
    lastBytes_.set(static_cast<unsigned char>(last.text.back()));
    return;
  }
  if (last.kind != Piece::Kind::OneOfSet || last.negated) {
    lastBytes_.set();
    return;
  }
  for (const auto& [low, high] : last.ranges) {
    if (low > high) continue;
    // A character beyond ASCII ends with a continuation byte, whichever it is.
    for (char32_t c = low; c <= std::min<char32_t>(high, 0x7F); ++c) lastBytes_.set(c);
    if (high >= 0x80) {
      for (int byte = 0x80; byte <= 0xFF; ++byte) lastBytes_.set(static_cast<std::size_t>(byte));
    }
  }
}

bool NamePattern::Matches(std::string_view name) const {
  switch (shape_) {
    case Shape::PlainText:
      return name == text_;
    case Shape::Prefix:
      return name.starts_with(text_);
    case Shape::Suffix:
      return name.ends_with(text_);
    case Shape::Anything:
      return true;
    case Shape::General:
      break;
  }
  return MatchesGeneral(name);
}

std::size_t NamePattern::MatchPiece(const Piece& piece, std::string_view rest) {
  switch (piece.kind) {
    case Piece::Kind::Text:
      return rest.starts_with(piece.text) ? piece.text.size() : kNoMatch;
    case Piece::Kind::OneCharacter:
      return rest.empty() ? kNoMatch : CharacterAt(rest).second;
    case Piece::Kind::OneOfSet: {
      if (rest.empty()) return kNoMatch;
      const auto [value, length] = CharacterAt(rest);
      bool member = false;
      for (const auto& [low, high] : piece.ranges) member = member || (value >= low && value <= high);
      return member != piece.negated ? length : kNoMatch;
    }
    case Piece::Kind::AnyRun:
      break;
  }
  return kNoMatch;
}

// Left to right; at a mismatch the last "*" takes one more character and the rest is tried
// again from there. Each other piece matches a fixed text or one character, so going back
// to the last "*" alone finds every match.
bool NamePattern::MatchesGeneral(std::string_view name) const {
  std::size_t piece = 0;
  std::size_t at = 0;
  std::size_t starPiece = kNoMatch;  // the piece after the last "*" met
  std::size_t starAt = 0;            // where the text that "*" does not take begins
  while (at < name.size() || piece < pieces_.size()) {
    if (piece < pieces_.size()) {
      if (pieces_[piece].kind == Piece::Kind::AnyRun) {
        starPiece = ++piece;
        starAt = at;
        continue;
      }
      const std::size_t length = MatchPiece(pieces_[piece], name.substr(at));
      if (length != kNoMatch) {
        ++piece;
        at += length;
        continue;
      }
    }
    if (starPiece == kNoMatch || starAt >= name.size()) return false;
    starAt += CharacterAt(name.substr(starAt)).second;
    piece = starPiece;
    at = starAt;
  }
  return true;
}

}  // namespace replivo
