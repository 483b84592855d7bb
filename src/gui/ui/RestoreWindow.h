#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/RestoreService.h"
#include "ui/OneLineLabel.h"
#include "ui/Prompter.h"
#include "ui/RestoreTexts.h"

namespace replivo {

class RestoreProgressPanel;
class StoredFileTree;
class TimePicker;
class VersionsPanel;

// The restore window: what the storage folder holds of the watched folders, as a tree
// loaded a folder at a time, with a search by name; a point in time; the versions of the
// chosen file; and the restore of the selection to its place or to another folder. A view
// of a RestoreService, which does the reading and writing on its own thread and which the
// controller owns, so that restores are ordered against its other work on the storage
// folder: the window wires its parts together and carries their wishes to the service and
// its answers back.
//
// The time in force is the window's own state, not the selection's: it stays until the
// user changes it, and a line beside the restore buttons always says which it is.
class RestoreWindow : public QWidget {
  Q_OBJECT

 public:
  using UrlOpener = std::function<bool(const QUrl&)>;

  // The service outlives the window.
  RestoreWindow(RestoreService& service, Prompter* prompter, QWidget* parent = nullptr);
  ~RestoreWindow() override;

  // Shows what the storage folder holds of these folders, read anew.
  void ShowFolders(const std::string& storageFolder, const std::vector<std::string>& watchedFolders);
  // Opens a read-only copy in the user's default program; the desktop's by default.
  void SetUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

  RestoreService& Service() { return service_; }
  // What the storage folder holds may have changed (a clone run ended): the files restored
  // to their places are read again, so that the copy the backup took of them shows as
  // their newest state.
  void StorageFolderChanged();
  // No answer of the service is awaited.
  bool Idle() const;
  // The item of a source path among those the tree shows; null when it shows none.
  QTreeWidgetItem* ItemOf(const std::string& sourcePath) const;
  // The time restores bring the selection back to; nothing for its newest state.
  std::optional<std::int64_t> ChosenTimeNs() const;

 signals:
  // The user asked, from the tree, to stop backing up a path.
  void ExcludeAsked(const std::string& sourcePath, bool isFolder);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum class Request { Search, Moments, Count, Copy };

  void BuildControls();
  QWidget* BuildFilesPanel();
  QLayout* BuildButtonRow();
  void ConnectParts();
  void ConnectService();
  // Divides the width between the tree and the versions: the versions get what a row of
  // theirs needs, as far as the tree keeps room for its columns and a name.
  void SplitForContents();
  void ShowRoots();
  // In place of everything that shows files, while there are none to show.
  void ShowStorageMissing(bool missing);
  void StartSearch();
  void ShowSearchResult(std::uint64_t request, const SearchResult& result);
  void OnSelectionChanged();
  void ShowSelectedFile();
  void ShowMoments(std::uint64_t request, const std::vector<std::int64_t>& momentsNs);
  // Shows the time in force wherever it shows: the line and the version it brings back.
  void ShowTimeInForce();
  void OnOpen(const std::string& storedPath, const std::string& copyName);
  void OnCopyMade(std::uint64_t request, const QString& path, const QString& error);
  void OnRestore();
  void OnRestoreTo();
  void OnFilesCounted(std::uint64_t request, std::size_t count);
  // In place, the plan of the count the user agreed to; elsewhere, planned as it starts.
  void StartRestore(const std::string& destinationFolder);
  void ShowFinished(const RestoreSummary& summary);
  void AskReplace(const QString& destinationPath);
  // After a restore: the selection as the storage folder and the files' places hold it now.
  void RereadSelection();
  void UpdateButtons();
  // Marks a request as awaited; its answer is taken when it is still the newest of its kind.
  void Await(Request kind, std::uint64_t request);
  bool Take(Request kind, std::uint64_t request);

  RestoreService& service_;
  Prompter* prompter_;
  UrlOpener openUrl_;

  QWidget* missingPanel_;
  QLabel* storageMissingLine_;
  QWidget* filesPanel_;  // the search, the tree, the versions and the time
  QLineEdit* searchBox_;
  QSplitter* filesSplitter_;  // the tree beside the versions
  StoredFileTree* tree_;
  VersionsPanel* versions_;
  RestoreProgressPanel* progress_;
  TimePicker* timePicker_;
  OneLineLabel* timeInForceLine_;  // which state a restore brings back
  QPushButton* restoreButton_;
  QPushButton* restoreToButton_;

  std::string storageFolder_;
  std::vector<std::string> watchedFolders_;
  std::map<Request, std::uint64_t> pending_;  // the newest awaited request of each kind
  QTimer searchTimer_;
  // When the window read what it shows: a file changed after that is replaced only
  // when the user agrees.
  std::int64_t shownAtNs_ = 0;
  bool summaryUnseen_ = false;  // a restore ended while the window was closed
  bool splitDone_ = false;      // the tree and the versions were divided for their contents
  // The selection asked about: its paths, the time, and what the question calls it.
  std::vector<std::string> restoreAsked_;
  std::optional<std::int64_t> restoreAskedAt_;
  std::uint64_t restoreCounted_ = 0;  // the count request whose plan the question is about
  ui::RestoreSubject restoreAskedSubject_;
  bool asking_ = false;  // the question before a restore is open
  // Put back in place since the window was opened: the backup's copies of them come later.
  std::vector<std::string> restoredInPlace_;
};

}  // namespace replivo
