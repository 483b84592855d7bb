#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/RestoreService.h"
#include "engine/StorageCatalog.h"

namespace replivo {

// What the storage folder holds of the watched folders: a tree whose folders are read
// when they are opened, or the files a search found, by their whole paths. Files and
// folders no longer at their places are greyed and say so.
//
// The tree asks for what it shows through the readers it is given, and is handed the
// answers; an answer for an item that has gone since is dropped.
class StoredFileTree : public QTreeWidget {
  Q_OBJECT

 public:
  enum Column { kNameColumn, kSizeColumn, kChangedColumn, kVersionsColumn };
  // Asks for a folder's listing, or for a file's state; gives the request's number.
  using Reader = std::function<std::uint64_t(const std::string& sourcePath)>;

  explicit StoredFileTree(QWidget* parent = nullptr);
  void SetReaders(Reader listFolder, Reader findFile);

  // The watched folders, each open and read.
  void ShowFolders(const std::vector<std::string>& folders);
  // The files a search found, each under its whole path.
  void ShowFound(const std::vector<StoredFile>& files);
  // Shows nothing, and awaits nothing.
  void Clear();

  // The answers to the readers.
  void ShowListing(std::uint64_t request, const ListedFolder& folder);
  void ShowFoundFile(std::uint64_t request, const std::optional<StoredFile>& file);
  // An answer the tree still waits for.
  bool Awaiting() const { return !listings_.empty() || !rereads_.empty(); }

  // Reads the selection again: a file at once, a folder when it is opened (now, when it is open).
  void RereadSelection();
  // Reads again the files shown at or below the paths.
  void RereadFilesAtOrBelow(const std::vector<std::string>& paths);

  // The item of a source path among those shown; null when none shows it.
  QTreeWidgetItem* ItemOf(const std::string& sourcePath) const;
  static std::string PathOf(const QTreeWidgetItem* item);
  // The selected paths, in order.
  std::vector<std::string> SelectedPaths() const;
  // The one file selected; nothing for a folder or more than one item.
  std::optional<StoredFile> SelectedFile() const;
  // The innermost folder that holds everything selected.
  std::string FolderOfSelection() const;
  // What a row needs, to show a name of some length and every column whole.
  int WidthNeeded() const;
  // "Exclude..." for the current item, as its context menu offers it.
  QAction* ExcludeAction() const { return excludeAction_; }

 signals:
  // The user asked to stop backing up the current item's path.
  void ExcludeAsked(const std::string& sourcePath, bool isFolder);
  // A listing found the storage folder gone.
  void StorageFolderGone();
  // The selected file was read again, and may show another state.
  void SelectedFileReread();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QTreeWidgetItem* AddFolderItem(QTreeWidgetItem* parent, const std::string& path, const QString& name, bool there);
  QTreeWidgetItem* AddFileItem(QTreeWidgetItem* parent, const StoredFile& file, const QString& name);
  // Shows a file's state in its item.
  void ShowFile(QTreeWidgetItem* item, const StoredFile& file, const QString& name);
  void LoadFolder(QTreeWidgetItem* item);
  void ForgetAwaited(const QTreeWidgetItem* item);
  static bool IsFolder(const QTreeWidgetItem* item);

  QAction* excludeAction_;
  Reader listFolder_;
  Reader findFile_;
  // What the tree shows of each file, by source path.
  std::map<std::string, StoredFile> files_;
  std::map<std::uint64_t, QTreeWidgetItem*> listings_;  // folder listings awaited
  std::map<std::uint64_t, QTreeWidgetItem*> rereads_;   // files read again
};

}  // namespace replivo
