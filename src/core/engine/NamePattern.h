#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace replivo {

// A pattern for one name (a text without "/"), in the syntax users know from .gitignore:
// "*" stands for any run of characters, "?" for one character, "[...]" for one character of
// a set ("a-z" a range; "!" or "^" first: any character but those; "]" first is a member),
// and "\" takes the next character as it is. "**" inside a name is one "*". A "[" without
// its "]" is a plain "[". Characters are UTF-8; a byte that begins no UTF-8 character counts
// as one character. Dots are not special: "*" matches ".bashrc".
//
// Compiled once into its shape: most patterns are plain text, a prefix or a suffix
// ("*.part" is a test of the name's end), and are matched without the general matcher.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);

  bool Matches(std::string_view name) const;
  // True when the pattern holds no wildcard: it matches only its text.
  bool IsPlainText() const { return shape_ == Shape::PlainText; }
  // The text without its escapes, for a pattern that is plain text.
  const std::string& PlainText() const { return text_; }
  // The byte every name it matches begins with, -1 when there is none; the bytes a name
  // it matches may end with. A list of patterns is sorted by these, so that a name is
  // tried against few of them.
  int FirstByte() const { return firstByte_; }
  const std::bitset<256>& LastBytes() const { return lastBytes_; }

 private:
  enum class Shape { PlainText, Prefix, Suffix, Anything, General };
  struct Piece {
    enum class Kind { Text, OneCharacter, AnyRun, OneOfSet };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // OneOfSet: inclusive ranges
    bool negated = false;                               // OneOfSet: any character but these
  };

  // The length of what the piece matches at the start of the rest of the name, or
  // kNoMatch. Never called for AnyRun.
  static std::size_t MatchPiece(const Piece& piece, std::string_view rest);
  bool MatchesGeneral(std::string_view name) const;
  void NoteLastBytes();

  Shape shape_ = Shape::PlainText;
  std::string text_;  // PlainText, Prefix, Suffix: the text to compare
  std::vector<Piece> pieces_;
  int firstByte_ = -1;
  std::bitset<256> lastBytes_;
};

// The character at the start of the text (which is not empty) and its length in bytes. A
// byte that begins no valid UTF-8 sequence is a character of its own, of its byte value.
std::pair<char32_t, std::size_t> CharacterAt(std::string_view text);

}  // namespace replivo
