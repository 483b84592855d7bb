#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/PathIdentity.h"

namespace replivo {

// One path of the queue with its sort key, kept in a single block so that a million
// queued paths stay small: [key length][waiting since][sort key, 0][path, 0]. "Waiting
// since" is the second (on the program's clock, since 1970; unsigned 32 bits, which last
// until 2106) at which the path began to wait, which a later report of the same path leaves
// as it is; inside the block it takes no room of its own, as allocations are rounded up.
class QueueEntry {
 public:
  // A path and its key as they are compared; points into an entry or into a lookup key.
  struct View {
    const char* key;
    const char* path;
  };

  QueueEntry(std::string_view sortKey, std::string_view path, std::int64_t waitingSince = 0) {
    const auto keyLength = static_cast<std::uint32_t>(sortKey.size());
    const auto since = static_cast<std::uint32_t>(waitingSince < 0 ? 0 : waitingSince);
    block_ = std::make_unique_for_overwrite<char[]>(kHeader + keyLength + path.size() + 1);
    std::memcpy(block_.get(), &keyLength, sizeof keyLength);
    std::memcpy(block_.get() + sizeof keyLength, &since, sizeof since);
    std::memcpy(block_.get() + kHeader, sortKey.data(), keyLength);
    std::memcpy(block_.get() + kHeader + keyLength, path.data(), path.size());
    block_[kHeader + keyLength + path.size()] = '\0';
  }

  QueueEntry copy() const { return QueueEntry(std::string_view(key(), KeyLength()), path(), waitingSince()); }

  std::int64_t waitingSince() const {
    std::uint32_t since;
    std::memcpy(&since, block_.get() + sizeof(std::uint32_t), sizeof since);
    return since;
  }

  View view() const { return View{key(), path()}; }
  const char* key() const { return block_.get() + kHeader; }
  const char* path() const { return key() + KeyLength(); }

 private:
  static constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);

  std::uint32_t KeyLength() const {
    std::uint32_t keyLength;
    std::memcpy(&keyLength, block_.get(), sizeof keyLength);
    return keyLength;
  }

  std::unique_ptr<char[]> block_;
};

// The queue's order: by sort key, then by the path's bytes, so that paths that differ
// only in letter case are neighbours but still distinct where letter case tells files
// apart; where it does not (Windows), paths with one key are one entry.
struct QueueEntryOrder {
  using is_transparent = void;

  static bool Less(QueueEntry::View a, QueueEntry::View b) {
    const int byKey = std::strcmp(a.key, b.key);
    if (byKey != 0) return byKey < 0;
    static const bool byBytes = platform::LetterCaseTellsPathsApart();
    return byBytes && std::strcmp(a.path, b.path) < 0;
  }
  bool operator()(const QueueEntry& a, const QueueEntry& b) const { return Less(a.view(), b.view()); }
  bool operator()(const QueueEntry& a, QueueEntry::View b) const { return Less(a.view(), b); }
  bool operator()(QueueEntry::View a, const QueueEntry& b) const { return Less(a, b.view()); }
  bool operator()(QueueEntry::View a, QueueEntry::View b) const { return Less(a, b); }
};

}  // namespace replivo
