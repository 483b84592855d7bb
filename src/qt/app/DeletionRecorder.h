#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/LogBuffer.h"

namespace replivo {

// Records in the storage folder's history the files and folders the watch saw deleted or
// moved away (engine/DeletionRecord.h), on the thread it lives on: the UI thread hands them
// over and never waits for a disk. Whatever waits when it gets to it is written at once, so
// the deletions of a whole `rm -rf` go in a few passes, each folder's record once a pass.
// While the storage folder is missing (its drive unplugged, say) they wait for it, up to
// a bound; those beyond are left to the next scan of the folders, which finds what the
// storage folder still holds and the source no longer has.
class DeletionRecorder : public QObject {
  Q_OBJECT

 public:
  // How often deletions that wait for a missing storage folder look for it.
  static constexpr int kStorageLookMs = 2000;
  // At most this many deletions wait for a missing storage folder.
  static constexpr std::size_t kMostWaiting = 200000;

  // The storage folder is the one in the options as each pass begins; while it is missing
  // it is looked for every storageLook (a test makes that short rather than wait).
  DeletionRecorder(ChangeMarks& index, const SharedCloneOptions& options, LogBuffer& log,
                   std::chrono::milliseconds storageLook = std::chrono::milliseconds(kStorageLookMs));

  // From any thread: the paths were deleted at the source at atNs (nanoseconds since 1970,
  // UTC, to the millisecond).
  void Hand(std::vector<std::string> paths, std::int64_t atNs);
  // On its own thread: writes what waits, or keeps it waiting for the storage folder.
  void RecordWaiting();
  // On its own thread, the last call before it ends: writes what waits if the storage
  // folder is there; the rest is left to the next scan.
  void RecordBeforeTheEnd();

 private:
  struct Deletions {
    std::vector<std::string> paths;
    std::int64_t atNs = 0;
  };
  // False when they must wait for the storage folder; failures to write are logged.
  bool Record(const std::vector<Deletions>& batches);
  // Back at the front, before what was handed meanwhile; beyond the bound they are dropped.
  void KeepWaiting(std::vector<Deletions> batches);

  ChangeMarks& index_;
  const SharedCloneOptions& options_;
  LogBuffer& log_;
  QTimer storageLook_;

  std::mutex mutex_;  // guards what follows
  std::vector<Deletions> waiting_;
  bool passAsked_ = false;    // a pass is queued on this object's thread
  bool dropsLogged_ = false;  // since the storage folder was last there
};

}  // namespace replivo
