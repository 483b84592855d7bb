#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/RestorePlan.h"
#include "engine/RestoreRun.h"
#include "engine/StorageCatalog.h"

namespace replivo {

// One folder's listing as the restore window shows it.
struct ListedFolder {
  std::string sourceFolder;
  bool storageFolderThere = true;
  StoredFolder contents;
  std::vector<bool> folderThereAtSource;  // per contents.folderNames: false for a folder deleted since
};

// What a search by name found below the watched folders.
struct SearchResult {
  std::vector<StoredFile> files;  // in path order
  bool cut = false;               // more matched than are listed
};

// Whoever orders a restore against the other work on the storage folder (see JobOrder).
class RestoreGate {
 public:
  virtual ~RestoreGate() = default;
  // A restore is asked for: `begin` is to be called, on the service's thread, once nothing
  // that must not overlap it runs: at once, or later.
  virtual void RestoreAsked(std::function<void()> begin) = 0;
  // The restore asked for has ended, or was cancelled before it began.
  virtual void RestoreEnded() = 0;
};

// Reads the storage folder and writes files back for the restore window, on a thread of
// its own: a storage folder on a slow or sleeping drive never holds up the window. Every
// answer comes back as a signal on the thread that made the service, with the number of
// the request it answers, so that a view can drop answers it no longer waits for.
//
// A restore is a RestorePlan and a RestoreRun, each a job on that thread. The run stops at
// a file that changed since the window showed it; the question goes to the window as
// ReplaceAsked, and the answer comes back as a new job that takes the run on from there.
// Nothing waits for the answer meanwhile: the thread goes on reading for the window.
class RestoreService : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMostSearchResults = 2000;

  explicit RestoreService(QObject* parent = nullptr);
  // As Stop.
  ~RestoreService() override;

  // Each restore begins when the gate lets it; without one, at once. The gate outlives the
  // service, or is taken away (null) before it goes.
  void SetGate(RestoreGate* gate) { gate_ = gate; }
  // Something else wrote to the storage folder (a clone run or a thinning pass ended): a
  // plan made before is read anew before it is written.
  void StorageFolderWritten() { ++storageWrites_; }
  // Ends a restore that goes, as a cancel would and a No to its open question, so that
  // what it wrote is put in place; then ends the thread. No request is taken after it.
  void Stop();

  void SetStorageFolder(const std::string& storageFolder);
  const std::string& StorageFolder() const { return storageFolder_; }

  // Each returns the number of its request; the answer carries it.
  std::uint64_t ListFolder(const std::string& sourceFolder);
  std::uint64_t FindFile(const std::string& sourcePath);
  // Files below the folders whose names contain the text, letter case ignored.
  std::uint64_t Search(const std::vector<std::string>& sourceFolders, const QString& text);
  // The times at which any file below the paths got a new state, newest first.
  std::uint64_t ListMoments(const std::vector<std::string>& sourcePaths);
  // How many files a restore of the paths at the time to their places would write: the
  // size of its plan, which is kept for StartPlannedRestore with this request's number.
  std::uint64_t CountFiles(const std::vector<std::string>& sourcePaths, std::optional<std::int64_t> atNs);
  // A read-only copy of a stored file in a temporary folder, named so that it opens in
  // the program that made it.
  std::uint64_t MakeReadOnlyCopy(const std::string& storedPath, const std::string& fileName);

  // One restore at a time; false when one goes already. Plans the request and runs it.
  bool StartRestore(const RestoreRequest& request);
  // Runs the plan made for the count the window asked the user about, so that what the
  // user agreed to is what is written and the storage folder is read once for both. A plan
  // that something else may have changed the storage folder under since (see
  // StorageFolderWritten) is made anew first. False when one goes already, or when the
  // count's plan is not the newest one made.
  bool StartPlannedRestore(std::uint64_t countRequest, std::int64_t shownAtNs);
  // A restore waiting to begin ends at once; one that goes ends at its next file, and one
  // at its question ends as if it were answered No.
  void CancelRestore();
  // From the start of a restore until its RestoreFinished.
  bool Restoring() const { return restoring_; }
  // The answer to the ReplaceAsked that is open; ignored when none is.
  void AnswerReplace(bool replace);

 signals:
  void FolderListed(std::uint64_t request, const replivo::ListedFolder& folder);
  void FileFound(std::uint64_t request, const std::string& sourcePath, const std::optional<replivo::StoredFile>& file);
  void SearchDone(std::uint64_t request, const replivo::SearchResult& result);
  void MomentsListed(std::uint64_t request, const std::vector<std::int64_t>& momentsNs);
  void FilesCounted(std::uint64_t request, std::size_t count);
  // path empty and error set when the copy could not be made.
  void ReadOnlyCopyMade(std::uint64_t request, const QString& path, const QString& error);
  void RestoreProgress(std::size_t done, std::size_t total, const QString& currentPath);
  // The file at the destination changed after the window showed it: the restore stands
  // still, holding up no thread, until AnswerReplace says whether to replace it. A cancel
  // answers No.
  void ReplaceAsked(const QString& destinationPath);
  void RestoreFinished(const replivo::RestoreSummary& summary);

 private:
  class Handler;
  // The plan made for a count, and how many writes of others the storage folder had seen
  // when it was asked for.
  struct KeptPlan {
    std::uint64_t request = 0;
    std::shared_ptr<const RestorePlan> plan;
    std::uint64_t storageWrites = 0;
  };

  // Runs work on the service's thread.
  void OnWorker(std::function<void()> work);
  // Runs a step back on the service's own thread, unless the service has gone by then.
  void OnOwnThread(std::function<void()> step);
  bool Begin(RestoreRequest request, std::shared_ptr<const RestorePlan> plan);
  // On this thread, once the gate lets the restore begin.
  void BeginNow(RestoreRequest request, std::shared_ptr<const RestorePlan> plan);
  // On the worker: the run from where it stands to its end or its next question.
  void GoOn();
  // On this thread: the question the run stopped at, and the answer taken back to it.
  void OpenQuestion(const QString& destinationPath);
  void TakeOn(bool replace);
  void Finish(const RestoreSummary& summary);
  // On the worker: a run held at its question ends as a No for the rest.
  void EndHeldRun();

  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_, from the first request until Stop
  bool stopped_ = false;
  std::string storageFolder_;
  std::uint64_t lastRequest_ = 0;
  RestoreGate* gate_ = nullptr;
  std::uint64_t storageWrites_ = 0;
  std::optional<KeptPlan> keptPlan_;

  // On this thread.
  std::uint64_t restoreNumber_ = 0;  // of the newest restore asked for
  bool restoring_ = false;
  bool begun_ = false;         // the gate let the restore that goes begin
  bool questionOpen_ = false;  // a ReplaceAsked waits for its answer
  std::atomic<bool> cancelled_{false};

  // On the worker.
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<RestoreRun> run_;

  // The newest progress, handed over once per trip to the service's thread.
  std::mutex progressMutex_;
  bool progressPosted_ = false;
  std::size_t progressDone_ = 0;
  std::size_t progressTotal_ = 0;
  std::string progressPath_;
};

}  // namespace replivo

