#pragma once

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ExcludedCopies.h"
#include "engine/FolderExclusions.h"

namespace replivo {

// Finds and removes what the storage folder still holds of excluded paths, on a thread of
// its own: the walk of a large storage folder, or of one on a slow or sleeping drive, never
// holds up the window. The jobs run one after the other, in the order asked; each answer
// comes back as a signal on the thread that made the service, with the number of the
// request it answers, so that a view can drop answers it no longer waits for.
class ExcludedCopiesService : public QObject {
  Q_OBJECT

 public:
  explicit ExcludedCopiesService(QObject* parent = nullptr);
  // Waits for the job in hand; the jobs not begun are dropped.
  ~ExcludedCopiesService() override;

  // Each returns the number of its request. The list as it applies now goes with the job:
  // the list in force may change while it runs.
  std::uint64_t Find(const std::string& storageFolder, std::shared_ptr<const FolderExclusions> exclusions);
  std::uint64_t Remove(const std::string& storageFolder, ExcludedCopies found,
                       std::shared_ptr<const FolderExclusions> exclusions);
  // A job asked for has not answered yet.
  bool Busy() const { return answered_ < lastRequest_; }

 signals:
  void Found(std::uint64_t request, const replivo::ExcludedCopies& found);
  void Removed(std::uint64_t request, const replivo::ExcludedCopiesRemoval& removal);

 private:
  // Runs work on the service's thread, then its answer back on this one.
  void OnWorker(std::function<std::function<void()>()> work);

  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_, from the first job on
  std::uint64_t lastRequest_ = 0;
  std::uint64_t answered_ = 0;
};

}  // namespace replivo
