#include "app/ExcludedCopiesService.h"

#include <utility>

#include "app/ThreadHandOver.h"

namespace replivo {

ExcludedCopiesService::ExcludedCopiesService(QObject* parent) : QObject(parent) {
  thread_.setObjectName("excluded copies");
}

ExcludedCopiesService::~ExcludedCopiesService() {
  if (worker_ == nullptr) return;
  thread_.requestInterruption();
  thread_.quit();
  thread_.wait();
  // The answers the worker posted here go with this object.
  handover::Take(this);
}

void ExcludedCopiesService::OnWorker(std::function<std::function<void()>()> work) {
  // Started at the first job: a program whose list never changes has no thread for it.
  if (worker_ == nullptr) {
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(QThread::LowPriority);
  }
  InvokeOnThreadOf(
      worker_,
      [this, work = std::move(work)] {
        // A service on its way out begins nothing more.
        if (thread_.isInterruptionRequested()) return;
        std::function<void()> answer = work();
        // Posted to the service itself: Qt drops it when the service is gone.
        InvokeOnThreadOf(this, std::move(answer), Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

std::uint64_t ExcludedCopiesService::Find(const std::string& storageFolder,
                                          std::shared_ptr<const FolderExclusions> exclusions) {
  const std::uint64_t request = ++lastRequest_;
  OnWorker([this, request, storageFolder, exclusions = std::move(exclusions)] {
    ExcludedCopies found = FindExcludedCopies(storageFolder, *exclusions);
    return std::function<void()>([this, request, found = std::move(found)] {
      answered_ = request;
      emit Found(request, found);
    });
  });
  return request;
}

std::uint64_t ExcludedCopiesService::Remove(const std::string& storageFolder, ExcludedCopies found,
                                            std::shared_ptr<const FolderExclusions> exclusions) {
  const std::uint64_t request = ++lastRequest_;
  OnWorker([this, request, storageFolder, found = std::move(found), exclusions = std::move(exclusions)] {
    ExcludedCopiesRemoval removal = RemoveExcludedCopies(storageFolder, found, *exclusions);
    return std::function<void()>([this, request, removal = std::move(removal)] {
      answered_ = request;
      emit Removed(request, removal);
    });
  });
  return request;
}

}  // namespace replivo
