#pragma once

namespace replivo {

// When the window offers the first full backup: once, as the set-up becomes complete
// (folders listed and a storage folder chosen) for the first time. A set-up that was
// complete when the program started has had its first backup offered, or made, before;
// folders removed and added again later are no first set-up either.
class FirstBackupOffer {
 public:
  // The set-up as the program found it at start, once both the folder list and the
  // options are in; what changed before that was the start-up's own doing. Only the first
  // call counts.
  void Start(bool complete);
  bool Started() const { return started_; }

  // The folders or the storage folder changed; true once, when this change completes the
  // set-up for the first time.
  bool SetUpChanged(bool complete);

 private:
  bool started_ = false;
  bool complete_ = false;
  bool made_ = false;  // the offer was made, or had no reason to be
};

}  // namespace replivo
