#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ExcludedCopiesService.h"
#include "ui/Prompter.h"

namespace replivo {

// After a change of the list of exclusions: finds what the storage folder still holds of
// the paths now excluded (on the service's thread), asks with their number and size
// whether to remove them, and has them removed when the user agrees. Copies the user chose
// to keep are not asked about again while they stay the same.
class ExcludedCopiesOffer : public QObject {
  Q_OBJECT

 public:
  struct Setup {
    Prompter* prompter = nullptr;
    // The storage folder in effect; "" while none is there.
    std::function<std::string()> storageFolder;
    // The list as it applies now.
    std::function<std::shared_ptr<const FolderExclusions>()> exclusions;
    // A line for the activity log.
    std::function<void(const std::string&)> log;
  };

  explicit ExcludedCopiesOffer(Setup setup, QObject* parent = nullptr);

  // The list changed through a window of the program: the question, if any, is asked there.
  void ListChanged(QWidget* askIn);
  // Nothing is being looked for, asked or removed.
  bool Idle() const { return !service_.Busy() && !asking_; }

 signals:
  // What a removal did, in a sentence.
  void Said(const QString& text);

 private:
  void Look();
  void OnFound(std::uint64_t request, const ExcludedCopies& found);
  void OnAnswer(bool remove);
  void OnRemoved(std::uint64_t request, const ExcludedCopiesRemoval& removal);

  Setup setup_;
  ExcludedCopiesService service_;
  QPointer<QWidget> askIn_;
  QMetaObject::Connection askInGone_;
  std::uint64_t awaitedFind_ = 0;
  std::string foundIn_;  // the storage folder the awaited find looks in
  ExcludedCopies asked_;
  bool asking_ = false;
  bool changedWhileAsking_ = false;
  // What the user last chose to keep: the same number and size are not asked about again.
  std::optional<std::pair<std::int64_t, std::int64_t>> kept_;
};

}  // namespace replivo
