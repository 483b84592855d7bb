#pragma once

#include <absl/container/btree_set.h>

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathCollation.h"
#include "engine/QueueEntry.h"

namespace replivo {

// The files waiting to be copied, in the user's locale order with letter case ignored
// (paths that tie are ordered by their bytes). On Linux only byte-identical paths are the
// same entry: on a file system that tells case apart, "a.txt" and "A.txt" are two files.
// On Windows, whose file systems do not, paths that collate equal are one entry.
// Adding, removing and finding cost O(log n); the head is at hand in O(1).
// Not thread-safe: the engine guards it with its lock.
class FileQueue {
 public:
  // Paths gathered for Assign, keyed as they arrive, so that a large queue file is never
  // held in memory twice.
  class Batch {
   public:
    // waitingSince: the second (since 1970, the program's clock) the path began to wait.
    void Add(std::string_view path, std::int64_t waitingSince = 0);
    std::size_t Count() const { return entries_.size(); }
    // Puts the paths in queue order; Assign does it when it was not done before.
    void Sort();

   private:
    friend class FileQueue;
    explicit Batch(const platform::PathCollation& collation) : collation_(&collation) {}
    const platform::PathCollation* collation_;
    std::vector<QueueEntry> entries_;
    std::string key_;
    bool sorted_ = true;
  };

  // An empty locale name selects the root collation.
  explicit FileQueue(const std::string& collationLocale);

  bool Contains(std::string_view path) const;
  // False when the same path is queued already; the queue is then unchanged, and the path
  // keeps the time it began to wait. waitingSince: seconds since 1970 on the program's clock.
  bool Add(std::string_view path, std::int64_t waitingSince = 0);
  // False when the path is not queued.
  bool Remove(std::string_view path);
  void Clear();

  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // The first path in order; the queue must not be empty.
  std::string_view First() const { return entries_.begin()->path(); }
  // The second the longest-waiting entry began to wait; nullopt when the queue is empty.
  std::optional<std::int64_t> OldestWaitingSince() const;

  // The first path in order (or the last, from the end) for which skip is false; nullopt
  // when there is none.
  template <class Skip>
  std::optional<std::string_view> FirstFrom(bool fromEnd, Skip&& skip) const {
    if (fromEnd) {
      for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!skip(std::string_view(it->path()))) return std::string_view(it->path());
      }
    } else {
      for (const QueueEntry& entry : entries_) {
        if (!skip(std::string_view(entry.path()))) return std::string_view(entry.path());
      }
    }
    return std::nullopt;
  }

  // As above, starting just past the entry of the path `after` (just before it, from the
  // end); from the first (or the last) entry when that path is not queued.
  template <class Skip>
  std::optional<std::string_view> FirstFrom(bool fromEnd, std::string_view after, Skip&& skip) const {
    const auto at = Find(after);
    if (at == entries_.end()) return FirstFrom(fromEnd, skip);
    if (fromEnd) {
      for (auto it = std::make_reverse_iterator(at); it != entries_.rend(); ++it) {
        if (!skip(std::string_view(it->path()))) return std::string_view(it->path());
      }
    } else {
      for (auto it = std::next(at); it != entries_.end(); ++it) {
        if (!skip(std::string_view(it->path()))) return std::string_view(it->path());
      }
    }
    return std::nullopt;
  }
  // The path as queued of the entry the path names (on Windows it may differ in letter
  // case); nullopt when it is not queued.
  std::optional<std::string_view> QueuedPathOf(std::string_view path) const;

  // Calls visit(std::string_view) for each path, in order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const QueueEntry& entry : entries_) visit(std::string_view(entry.path()));
  }
  std::vector<std::string> Paths() const;

  // Where a walk through the queue in several goes stopped: just after the last entry it
  // visited, which need not be queued any more when the walk goes on.
  class Resume {
   private:
    friend class FileQueue;
    std::optional<QueueEntry> after_;
  };
  // Calls visit(std::string_view) for each path after where the walk stopped, in order,
  // until visit returns false; the walk then stops after that path. True when it reached
  // the end of the queue.
  template <class Visit>
  bool ForEachFrom(Resume& resume, Visit&& visit) const {
    auto it = resume.after_ ? entries_.upper_bound(*resume.after_) : entries_.begin();
    for (; it != entries_.end(); ++it) {
      if (!visit(std::string_view(it->path()))) {
        resume.after_.emplace(it->copy());
        return std::next(it) == entries_.end();
      }
    }
    return true;
  }

  Batch NewBatch() const { return Batch(*collation_); }
  // Replaces the whole contents with the batch's paths, each once.
  void Assign(Batch&& batch);

 private:
  QueueEntry::View LookupView(std::string_view path, std::string& keyAndPath) const;
  absl::btree_set<QueueEntry, QueueEntryOrder>::const_iterator Find(std::string_view path) const;

  void CountWaiting(std::int64_t since);
  void UncountWaiting(std::int64_t since);

  std::unique_ptr<platform::PathCollation> collation_;
  absl::btree_set<QueueEntry, QueueEntryOrder> entries_;
  // How many entries began to wait in each second: the oldest is at hand without a walk
  // through the queue, and the map stays small, as entries that arrive together share a key.
  std::map<std::int64_t, std::size_t> waitingBySecond_;
};

}  // namespace replivo
