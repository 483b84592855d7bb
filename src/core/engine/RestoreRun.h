#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/RestorePlan.h"

namespace replivo {

struct RestoreSummary {
  std::size_t restored = 0;
  std::size_t skipped = 0;  // already as asked, no state at the time, kept by the user, or not the user's
  std::size_t failed = 0;
  std::vector<std::string> failures;  // one line each: the path and the system's reason
  bool cancelled = false;
  // One line for each stored file skipped for a reason the user must hear of: one that
  // another user owns ("Skipped, owned by another user: " and its path in the storage folder).
  std::vector<std::string> skips = {};
};

// What a run asks of whoever runs it, on the thread that runs it.
class RestoreObserver {
 public:
  virtual ~RestoreObserver() = default;
  virtual void Progress(std::size_t done, std::size_t total, const std::string& currentPath) = 0;
  virtual bool Cancelled() = 0;
};

// Writes a plan's files back, one after the other. Never writes outside the destination
// (each file's own folder for a restore in place), never deletes a file, and never reads
// through a link out of the storage folder. A file replaced in place is first kept as an
// earlier version when it differs from every kept one, so that a restore can be undone. A
// stored file that is not the user's (see CopyOwners) is skipped; a restored file never
// gets the set-user, set-group or sticky bit, and gets its executable bits only from a copy
// the user owns. Folders made at the destination get the bits the storage folder holds for
// them.
//
// A file at the destination that changed after the user was shown it is replaced only when
// the user agrees: the run stops at it with the question pending, and holds its place and
// the files written so far until the answer comes. No thread waits for the answer; Go is
// called again once it is given, on any one thread at a time.
class RestoreRun {
 public:
  enum class Step { Finished, QuestionPending };

  // shownAtNs: when the user was shown what is at the destination.
  RestoreRun(std::shared_ptr<const RestorePlan> plan, std::int64_t shownAtNs, RestoreObserver& observer);
  ~RestoreRun();
  RestoreRun(const RestoreRun&) = delete;
  RestoreRun& operator=(const RestoreRun&) = delete;

  // Writes from where the run stands to the end, or to the next question. A cancel (the
  // observer's) ends it at the next file, or between the pieces of a large one; what was
  // written by then is put in place. Once it has returned Finished it does nothing more.
  Step Go();
  // The destination file the pending question is about; "" when none is pending.
  const std::string& Question() const;
  // Replace that file or keep it; the next Go goes on from it. Ignored when no question is
  // pending.
  void Answer(bool replace);
  bool Finished() const;
  // What the run has done; complete once it has finished.
  const RestoreSummary& Summary() const;

 private:
  class Writing;  // the files written so far and what the run holds open
  std::unique_ptr<Writing> writing_;
};

}  // namespace replivo
