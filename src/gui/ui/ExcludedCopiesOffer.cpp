#include "ui/ExcludedCopiesOffer.h"

#include <utility>

#include "ui/ExclusionTexts.h"

namespace replivo {

ExcludedCopiesOffer::ExcludedCopiesOffer(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
  connect(&service_, &ExcludedCopiesService::Found, this, &ExcludedCopiesOffer::OnFound);
  connect(&service_, &ExcludedCopiesService::Removed, this, &ExcludedCopiesOffer::OnRemoved);
}

void ExcludedCopiesOffer::ListChanged(QWidget* askIn) {
  askIn_ = askIn;
  // One question at a time: the list as it is once the open one is answered is looked at then.
  if (asking_) {
    changedWhileAsking_ = true;
    return;
  }
  Look();
}

void ExcludedCopiesOffer::Look() {
  foundIn_ = setup_.storageFolder();
  if (foundIn_.empty()) return;
  awaitedFind_ = service_.Find(foundIn_, setup_.exclusions());
}

void ExcludedCopiesOffer::OnFound(std::uint64_t request, const ExcludedCopies& found) {
  // A newer look is on its way, or the window to ask in has gone.
  if (request != awaitedFind_ || askIn_ == nullptr || setup_.prompter == nullptr) return;
  if (found.Empty() || kept_ == std::pair(found.files, found.bytes)) return;
  asked_ = found;
  asking_ = true;
  // Asked in the window whose change it follows; should that window go unanswered, the
  // question goes with it.
  QWidget* askIn = askIn_;
  disconnect(askInGone_);
  askInGone_ = connect(askIn, &QObject::destroyed, this, [this] { asking_ = false; });
  setup_.prompter->Ask(askIn, ui::RemoveExcludedCopiesQuestion(found.files, found.bytes), [this](bool remove) {
    OnAnswer(remove);
  });
}

void ExcludedCopiesOffer::OnAnswer(bool remove) {
  asking_ = false;
  if (remove) {
    kept_.reset();
    // Judged again by the list as it is now: what was taken back in meanwhile stays.
    service_.Remove(foundIn_, std::move(asked_), setup_.exclusions());
  } else {
    kept_ = std::pair(asked_.files, asked_.bytes);
  }
  asked_ = {};
  if (changedWhileAsking_) {
    changedWhileAsking_ = false;
    Look();
  }
}

void ExcludedCopiesOffer::OnRemoved(std::uint64_t, const ExcludedCopiesRemoval& removal) {
  const QString text = ui::ExcludedCopiesRemovedText(removal);
  if (setup_.log) {
    setup_.log(text.toStdString());
    for (const std::string& failure : removal.failures) setup_.log(failure);
  }
  emit Said(text);
}

}  // namespace replivo
