#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/LoginStart.h"
#include "app/ProgramSettings.h"
#include "app/SettingsFileKeeper.h"
#include "app/UserOptions.h"
#include "engine/FolderExclusions.h"
#include "engine/FolderList.h"
#include "engine/LogBuffer.h"

namespace replivo {

// What the user chose: the options, the list of watched folders and its file, the settings
// file that keeps the options and the window's placement, and the entry that starts the
// program at login. Each change takes effect at once and is signalled; the controller
// follows it for the engine, the window shows it. Used on the UI thread only.
class UserSettings : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  struct Setup {
    // The settings file held in memory; null: nothing is read or stored.
    ProgramSettings* settings = nullptr;
    std::string folderListPath{};
    // The list of exclusions, "exclusions.dat"; without the file, the defaults.
    std::string exclusionListPath{};
    // See LoginStart.
    std::string dataFolderArgument{};
    std::function<Clock::time_point()> clock{};
    // The close has begun: from then on the end writes the settings file.
    std::function<bool()> closing{};
  };

  enum class Option { RealTime, ChangedOnly, ResetMark, KeepVersions, StartMinimized, LogVisible };

  // What a change of the options touched, for those who follow only some of them.
  struct OptionsChange {
    bool storageFolder = false;
    // Real-time cloning or the sensitivity: the watch is to be set up anew.
    bool watch = false;
  };

  UserSettings(Setup setup, LogBuffer& log);

  // ---- Options ----
  const EngineOptions& Options() const { return options_; }
  const WindowOptions& OptionsOfWindow() const { return windowOptions_; }
  // All at once, as the settings file or a test gives them; the watch stays as it is until
  // the next set-up.
  void SetOptions(const EngineOptions& options);
  // Real-time cloning chosen (on or off) and a sensitivity chosen set up the watch anew,
  // even when they are as they were.
  void SetOption(Option option, bool on);
  void SetSensitivity(int level);
  void SetVersionMaxAgeDays(int days);
  // Files larger than this many MiB are not copied; 0 for no limit. Out of range: no limit.
  void SetSizeLimitMB(int megabytes);
  // A finished text: the next file copied goes to the folder it names.
  void SetStorageFolder(const std::string& folder);
  // A full path was chosen (the folder need not exist).
  bool StorageFolderChosen() const;
  // Chosen, and a folder there now.
  bool StorageFolderOnDisk() const;
  // Creates the chosen storage folder and the folders above it; the change is signalled so
  // that what waits for it looks again. Throws platform::FileError.
  void CreateStorageFolder();

  // ---- The settings file ----
  bool HasSettingsFile() const { return settings_ != nullptr; }
  // The stored options have been read into the ones in force.
  bool OptionsRestored() const { return optionsRestored_; }
  // The options become those last stored (each one that cannot be read keeps its value)
  // and take effect. Until the first restore no save writes options.
  void RestoreOptions();
  // Puts the window's placement and the options in effect into the settings held in
  // memory; what that changed reaches the file a moment later (SaveTick), off the UI
  // thread. Throws SettingsError for a value the file cannot hold.
  void SaveSettings(const WindowPlacement& placement);
  // The placement as stored for this screen; see ProgramSettings::ReadPlacement. Nothing
  // also when there is no settings file.
  std::optional<StoredPlacement> StoredWindowPlacement(const std::string& screenSuffix, std::int64_t pixelsPerInch) const;
  // What the timer runs, callable at any time: true when it started a write.
  bool SaveTick() { return file_.Tick(); }
  // Writes the settings held in memory to the file, on this thread, after any write under
  // way; false when that failed (it was logged).
  bool Flush() { return file_.Flush(); }
  // The close writes the file from now on.
  void StopSaveTimer() { file_.StopTimer(); }
  // Waits for a write under way; once, at the end.
  void EndWriter() { file_.EndWriter(); }

  // ---- The folder list ----
  // Changes to the list are signalled (FoldersChanged); none of them writes "folders.dat":
  // SaveFolderList does.
  const std::vector<std::string>& Folders() const { return folders_.Folders(); }
  bool NoFolders() const { return folders_.Empty(); }
  void SetFolders(std::vector<std::string> folders);
  // A list in the order the queue keeps, as the data files hold it.
  void TakeLoadedFolders(std::vector<std::string> folders);
  // See FolderList::Add; signalled only when the list changed.
  void AddFolder(const std::string& folder);
  void RemoveFolders(const std::vector<std::string>& lines);
  // Writes the list to "folders.dat". Throws platform::FileError.
  void SaveFolderList() const;
  // The list in a file of the user's: written, or read in place of the list. Throws
  // platform::FileError.
  void SaveFolderListAs(const std::string& path) const;
  void OpenFolderList(const std::string& path);
  const std::string& FolderListPath() const { return folderListPath_; }

  // ---- Exclusions ----
  // The list as the user left it (the defaults until the user changes it), one line each.
  const std::vector<std::string>& ExclusionLines() const { return exclusionLines_; }
  // Reads the list; a file that cannot be read leaves the defaults in force, logged, and
  // is not written over until the user changes the list.
  void LoadExclusions();
  // Writes the list and puts it in force at once (ExclusionsChanged). Throws
  // platform::FileError; the list in force stays as it was then.
  void SetExclusionLines(std::vector<std::string> lines);
  // The default lines the list lacks put back, then as SetExclusionLines.
  void RestoreDefaultExclusions();
  const std::vector<std::string>& DefaultExclusions() const { return defaultExclusions_; }
  // The list as it applies to the listed folders now, shared with the engine's threads.
  std::shared_ptr<const FolderExclusions> Exclusions() const { return exclusions_; }

  // ---- Start at login ----
  bool StartsAtLogin() const { return loginStart_.Exists(); }
  // Writes or removes the entry; a failure is logged, and the next start shows whether
  // the entry exists.
  void SetStartAtLogin(bool on) { loginStart_.Set(on); }

 signals:
  void OptionsChanged(replivo::UserSettings::OptionsChange change);
  void FoldersChanged();
  // The list of exclusions, or the folders it applies to, changed.
  void ExclusionsChanged();

 private:
  void Apply(const EngineOptions& options, bool watch);
  // The folder list changed: shown, and the exclusions made anew for it.
  void FolderListChanged();
  void MakeExclusions();

  ProgramSettings* settings_;
  std::string folderListPath_;
  EngineOptions options_;
  WindowOptions windowOptions_;
  bool optionsRestored_ = false;
  FolderList folders_;
  std::string exclusionListPath_;
  LogBuffer& log_;
  std::vector<std::string> defaultExclusions_;
  std::vector<std::string> exclusionLines_;
  std::shared_ptr<const ExclusionRules> exclusionRules_;
  std::shared_ptr<const FolderExclusions> exclusions_;
  SettingsFileKeeper file_;
  LoginStart loginStart_;
};

}  // namespace replivo
