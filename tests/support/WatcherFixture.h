// Starts a change watcher and keeps what it reports, as an owner does: woken by the
// watcher's thread, taking the reports on its own. Shared by the watcher tests of both
// platforms.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ChangeWatcher.h"
#include "support/TempFolder.h"

namespace replivo::testing {

inline const TShellNotifyEvents kEveryKind = TShellNotifyEvents::FromMask(0xFFFFFFFF);

inline platform::WatchReport Change(TShellNotifyEvent kind, const std::string& path1,
                                    const std::string& path2 = {}) {
  return {platform::WatchReport::Type::Change, kind, path1, path2};
}

inline platform::WatchReport Gone(const std::string& folder) {
  return {platform::WatchReport::Type::FolderGone, neOther, folder, {}};
}

inline platform::WatchReport Back(const std::string& folder) {
  return {platform::WatchReport::Type::FolderBack, neOther, folder, {}};
}

inline std::string Describe(const std::vector<platform::WatchReport>& reports) {
  using Type = platform::WatchReport::Type;
  std::string text;
  for (const platform::WatchReport& report : reports) {
    switch (report.type) {
      case Type::Change: text += EventName(report.kind); break;
      case Type::Overflow: text += "<overflow>"; break;
      case Type::Warning: text += "<warning>"; break;
      case Type::FolderGone: text += "<gone>"; break;
      case Type::FolderBack: text += "<back>"; break;
    }
    text += " " + report.path1 + (report.path2.empty() ? "" : " -> " + report.path2) + "\n";
  }
  return text;
}

class WatcherFixture : public ::testing::Test {
 protected:
  // How long a test waits for a report; it only bounds a failing test.
  explicit WatcherFixture(std::chrono::seconds patience) : patience_(patience) {}

  void Start(const std::vector<std::string>& folders, TShellNotifyEvents events = kEveryKind,
             const std::vector<std::string>& skipped = {}) {
    watcher_ = platform::StartChangeWatcher(folders, events, [this] { Wake(); }, skipped);
  }
  // A test that failed while holding must not leave the watcher's thread blocked.
  void TearDown() override { Release(); }

  // Takes reports until one matches, or the patience runs out.
  bool WaitFor(const std::function<bool(const platform::WatchReport&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (std::size_t checked = 0;;) {
      while (auto report = watcher_->TakeReport()) reports_.push_back(std::move(*report));
      for (; checked < reports_.size(); ++checked) {
        if (wanted(reports_[checked])) return true;
      }
      std::unique_lock lock(mutex_);
      if (!woken_ && !wakeUp_.wait_until(lock, deadline, [this] { return woken_; })) return false;
      woken_ = false;
    }
  }
  bool WaitFor(const platform::WatchReport& wanted) {
    return WaitFor([&](const platform::WatchReport& report) { return report == wanted; });
  }

  // A file created in a watched folder after the changes under test: once its report is
  // in, every report of those changes is in too, since reports keep their order.
  void CreateSentinelIn(const std::string& folder, const std::string& separator) {
    const std::string sentinel = folder + separator + "sentinel-" + std::to_string(sentinels_++);
    WriteFile(sentinel, "");
    ASSERT_TRUE(WaitFor(Change(neCreate, sentinel))) << Describe(reports_);
  }

  // The expected reports arrived in this order, others possibly in between.
  void ExpectInOrder(const std::vector<platform::WatchReport>& expected) {
    ASSERT_TRUE(WaitFor(expected.back())) << Describe(reports_);
    auto from = reports_.begin();
    for (const platform::WatchReport& report : expected) {
      from = std::find(from, reports_.end(), report);
      ASSERT_NE(from, reports_.end()) << "missing or out of order: " << Describe({report}) << "got:\n"
                                      << Describe(reports_);
    }
  }

  // Holding makes the next wake-up block the watcher's thread until Release, as a stuck
  // owner would if the wake-up waited for it.
  void HoldWakeUps() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(wakeUp_.wait_for(lock, patience_, [this] { return held_; }));
  }
  void Release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    wakeUp_.notify_all();
  }

  TempFolder root_;
  std::vector<platform::WatchReport> reports_;

 private:
  void Wake() {
    std::unique_lock lock(mutex_);
    woken_ = true;
    held_ = holding_;
    wakeUp_.notify_all();
    wakeUp_.wait(lock, [this] { return !holding_; });
  }

  std::chrono::seconds patience_;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  bool woken_ = false;
  bool holding_ = false;
  bool held_ = false;
  int sentinels_ = 0;

 protected:
  // Declared last, so it stops before the folders and the wake-up's state go.
  std::unique_ptr<platform::ChangeWatcher> watcher_;
};

}  // namespace replivo::testing
