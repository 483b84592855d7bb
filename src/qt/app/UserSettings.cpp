/*
 * Keeps the options, the folder list and the exclusion lines in force, and signals changes to them
 * once the new state is in place. The option setters edit a copy of the options and pass it to
 * Apply, which compares it with the old ones, takes it over and emits OptionsChanged. A changed
 * folder list or changed exclusion lines lead to MakeExclusions, which builds the object that
 * Exclusions() hands out. Options reach the settings file through the copy in memory and file_,
 * while the two list files are written directly.
 */
#include "app/UserSettings.h"

#include <utility>

#include "engine/DefaultExclusions.h"
#include "engine/ExclusionList.h"
#include "platform/FileSystem.h"

namespace replivo {

// Members are initialised in the order the header declares them, so defaultExclusions_ must stay
// declared ahead of exclusionLines_, which is copied from it.
UserSettings::UserSettings(Setup setup, LogBuffer& log)
    : settings_(setup.settings),
      folderListPath_(std::move(setup.folderListPath)),
      exclusionListPath_(std::move(setup.exclusionListPath)),
      log_(log),
      defaultExclusions_(DefaultExclusionLines()),
      exclusionLines_(defaultExclusions_),
      file_(setup.settings, log, std::move(setup.clock), std::move(setup.closing)),
      loginStart_(std::move(setup.dataFolderArgument), log) {
  // Exclusions() thus has an object to return before any list is loaded: the default lines over a
  // still empty folder list.
  MakeExclusions();
}

// ---- Options ----

void UserSettings::SetOptions(const EngineOptions& options) { Apply(options, false); }

void UserSettings::Apply(const EngineOptions& options, bool watch) {
  // Compared before options_ is overwritten; after the assignment the two folders would always be
  // equal and the flag never set.
  const OptionsChange change{.storageFolder = options.storageFolder != options_.storageFolder, .watch = watch};
  options_ = options;
  emit OptionsChanged(change);
}

void UserSettings::SetOption(Option option, bool on) {
  EngineOptions options = options_;
  switch (option) {
    case Option::RealTime: options.realTime = on; break;
    case Option::ChangedOnly: options.changedOnly = on; break;
    case Option::ResetMark: options.resetMark = on; break;
    case Option::KeepVersions: options.keepVersions = on; break;
    // The window options are changed in place, outside the copy. Apply then finds the engine
    // options equal and still emits, with both flags false, which is how the window's choice is
    // announced.
    case Option::StartMinimized: windowOptions_.startMinimized = on; break;
    case Option::LogVisible: windowOptions_.logVisible = on; break;
  }
  // Choosing real-time cloning, even as it was, sets up the watch anew.
  Apply(options, option == Option::RealTime);
}

void UserSettings::SetSensitivity(int level) {
  EngineOptions options = options_;
  options.sensitivity = level;
  // The level chosen again sets up the watch anew: the way to watch again a folder that
  // was missing.
  Apply(options, true);
}

void UserSettings::SetVersionMaxAgeDays(int days) {
  EngineOptions options = options_;
  options.versionMaxAgeDays = days;
  SetOptions(options);
}

void UserSettings::SetSizeLimitMB(int megabytes) {
  EngineOptions options = options_;
  // 1048576 is kept as the largest limit; 1048577 and -5 both become 0.
  options.sizeLimitMB = megabytes > 0 && megabytes <= kMostSizeLimitMB ? megabytes : 0;
  SetOptions(options);
}

void UserSettings::SetStorageFolder(const std::string& folder) {
  EngineOptions options = options_;
  options.storageFolder = folder;
  SetOptions(options);
}

bool UserSettings::StorageFolderChosen() const { return platform::IsAbsolutePath(options_.storageFolder); }

bool UserSettings::StorageFolderOnDisk() const {
  // A text that is no absolute path, such as an empty one, is turned down before the disk is
  // asked.
  return StorageFolderChosen() && platform::FolderExists(options_.storageFolder);
}

void UserSettings::CreateStorageFolder() {
  platform::CreateFolderPath(options_.storageFolder);
  // Both flags stay false: the path is the same as before, only the disk has changed.
  emit OptionsChanged({});
}

// ---- The settings file ----

void UserSettings::RestoreOptions() {
  if (settings_ == nullptr) return;
  EngineOptions options = options_;
  WindowOptions window = windowOptions_;
  // Reads into copies that begin as the options in force, so a value left alone by the read keeps
  // its present setting.
  settings_->ReadOptions(options, window);
  // Set before SetOptions, as is the restored mark: a slot run by its signal already finds both up
  // to date.
  windowOptions_ = window;
  optionsRestored_ = true;
  SetOptions(options);
}

void UserSettings::SaveSettings(const WindowPlacement& placement) {
  if (settings_ == nullptr) return;
  settings_->WritePlacement(placement);
  // Defaults that never took the stored options' place are no choice of the user's: they
  // never reach the memory copy, and so neither the file.
  if (optionsRestored_) settings_->WriteOptions(options_, windowOptions_);
  // Armed only after the copy in memory has been written; an exception from those writes leaves
  // before this.
  file_.Arm();
}

std::optional<StoredPlacement> UserSettings::StoredWindowPlacement(const std::string& screenSuffix,
                                                                   std::int64_t pixelsPerInch) const {
  if (settings_ == nullptr) return std::nullopt;
  return settings_->ReadPlacement(screenSuffix, pixelsPerInch);
}

// ---- The folder list ----

void UserSettings::SetFolders(std::vector<std::string> folders) {
  folders_.Assign(std::move(folders));
  FolderListChanged();
}

void UserSettings::TakeLoadedFolders(std::vector<std::string> folders) {
  folders_.AssignSorted(std::move(folders));
  FolderListChanged();
}

void UserSettings::AddFolder(const std::string& folder) {
  if (folders_.Add(folder)) FolderListChanged();
}

void UserSettings::RemoveFolders(const std::vector<std::string>& lines) {
  folders_.Remove(lines);
  // Unlike AddFolder, this rebuilds and signals without asking whether a line was really removed.
  FolderListChanged();
}

void UserSettings::SaveFolderList() const { folders_.Save(folderListPath_); }

void UserSettings::SaveFolderListAs(const std::string& path) const { folders_.Save(path); }

// The file is read before the list is touched, so a failed read leaves the present folders in
// force.
void UserSettings::OpenFolderList(const std::string& path) { TakeLoadedFolders(FolderList::Read(path)); }

void UserSettings::FolderListChanged() {
  // Made before the signal, so that a slot of FoldersChanged that asks for Exclusions() gets the
  // ones for the new list. The compiled rules are reused, as the lines have not changed.
  MakeExclusions();
  emit FoldersChanged();
}

// ---- Exclusions ----

void UserSettings::LoadExclusions() {
  if (exclusionListPath_.empty()) return;
  try {
    exclusionLines_ = LoadExclusionList(exclusionListPath_, defaultExclusions_);
  } catch (const platform::FileError& failure) {
    log_.Log(failure.what());
    // Leaves before the rules are dropped: lines, rules and exclusions stay as they were, and
    // nothing is signalled.
    return;
  }
  // MakeExclusions compiles only when there are no rules; without this reset the old lines would
  // go on deciding.
  exclusionRules_.reset();
  MakeExclusions();
  emit ExclusionsChanged();
}

void UserSettings::SetExclusionLines(std::vector<std::string> lines) {
  // Saved first, while nothing in memory has changed: an exception here leaves the old lines and
  // rules together. With an empty path the lines hold for this run only.
  if (!exclusionListPath_.empty()) SaveExclusionList(lines, exclusionListPath_);
  exclusionLines_ = std::move(lines);
  exclusionRules_.reset();
  MakeExclusions();
  emit ExclusionsChanged();
}

void UserSettings::RestoreDefaultExclusions() { SetExclusionLines(WithDefaultsRestored(exclusionLines_, defaultExclusions_)); }

void UserSettings::MakeExclusions() {
  // The lines are compiled once; each listed folder looks at itself once.
  if (!exclusionRules_) exclusionRules_ = std::make_shared<const ExclusionRules>(exclusionLines_);
  // A new object replaces the old one, which is never altered: a thread still holding the previous
  // pointer goes on with a complete, unchanging set until it lets go.
  exclusions_ = std::make_shared<const FolderExclusions>(exclusionRules_, folders_.Folders());
}

}  // namespace replivo
