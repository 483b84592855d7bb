#include "ui/StoredFileTree.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QStyle>

#include <algorithm>

#include "engine/ChildPath.h"
#include "engine/PathMapping.h"
#include "ui/RestoreTexts.h"

namespace replivo {
namespace {

constexpr int kPathRole = Qt::UserRole;        // the source path's bytes
constexpr int kFolderRole = Qt::UserRole + 1;  // a folder rather than a file
constexpr int kLoadedRole = Qt::UserRole + 2;  // a folder whose listing was asked for

QString FromBytes(const std::string& text) { return QString::fromStdString(text); }

bool IsSeparator(char c) { return kNativePathRules.folderSeparators.find(c) != std::string_view::npos; }

// The path with its last name taken off: the folder that holds it.
std::string FolderAbove(const std::string& path) {
  std::string folder = path.substr(0, path.size() - FileNameOf(path).size());
  // "/a/b" gives "/a", and "/b" gives "/".
  if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || (!folder.empty() && IsSeparator(folder.back())) || IsSeparator(path[folder.size()]);
}

// The innermost folder that holds every one of the folders.
std::string CommonFolder(const std::vector<std::string>& folders) {
  if (folders.empty()) return {};
  std::string common = folders.front();
  for (const std::string& folder : folders) {
    while (!IsAtOrBelow(folder, common)) {
      const std::string above = FolderAbove(common);
      if (above == common || above.empty()) return above;
      common = above;
    }
  }
  return common;
}

}  // namespace

StoredFileTree::StoredFileTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderLabels({"Name", "Size", "Last changed", "Versions"});
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setAccessibleName("Backed up files");
  // Every column stays in view, also for the long paths a search lists: a name too long
  // for its column is cut (see ShowFolders and ShowFound), and its tooltip holds it whole.
  setTextElideMode(Qt::ElideMiddle);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  for (int column : {kSizeColumn, kChangedColumn, kVersionsColumn})
    header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  // Numbers and their headings line up on the right.
  for (int column : {kSizeColumn, kVersionsColumn}) headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QTreeWidget::itemExpanded, this, &StoredFileTree::LoadFolder);
  excludeAction_ = new QAction("Exclude...", this);
  excludeAction_->setToolTip("Stop backing up this file or folder");
  connect(excludeAction_, &QAction::triggered, this, [this] {
    if (const QTreeWidgetItem* item = currentItem()) emit ExcludeAsked(PathOf(item), IsFolder(item));
  });
}

void StoredFileTree::contextMenuEvent(QContextMenuEvent* event) {
  // About the item under the pointer; from the keyboard, about the current one.
  if (event->reason() == QContextMenuEvent::Mouse) {
    // The scroll area hands on the viewport's event: its place is the viewport's.
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item == nullptr) return;
    if (!item->isSelected()) setCurrentItem(item);
    else setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  }
  if (currentItem() == nullptr) return;
  QMenu menu(this);
  menu.addAction(excludeAction_);
  menu.exec(event->globalPos());
}

void StoredFileTree::SetReaders(Reader listFolder, Reader findFile) {
  listFolder_ = std::move(listFolder);
  findFile_ = std::move(findFile);
}

void StoredFileTree::Clear() {
  clear();
  files_.clear();
  listings_.clear();
  rereads_.clear();
}

void StoredFileTree::ShowFolders(const std::vector<std::string>& folders) {
  Clear();
  // Names, below their folders: cut in the middle, where a name keeps its start and its
  // extension.
  setTextElideMode(Qt::ElideMiddle);
  for (const std::string& folder : folders) {
    QTreeWidgetItem* item = AddFolderItem(nullptr, folder, FromBytes(folder), true);
    item->setExpanded(true);  // loads it
  }
}

void StoredFileTree::ShowFound(const std::vector<StoredFile>& files) {
  Clear();
  // Whole paths: cut at their start, so that the file's name and its folder's stay.
  setTextElideMode(Qt::ElideLeft);
  for (const StoredFile& file : files) AddFileItem(nullptr, file, FromBytes(file.sourcePath));
}

QTreeWidgetItem* StoredFileTree::AddFolderItem(QTreeWidgetItem* parent, const std::string& path, const QString& name,
                                               bool there) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(kNameColumn, there ? name : name + ui::kDeletedMark);
  item->setToolTip(kNameColumn, FromBytes(path));
  item->setIcon(kNameColumn, style()->standardIcon(QStyle::SP_DirIcon));
  item->setData(kNameColumn, kPathRole, QByteArray::fromStdString(path));
  item->setData(kNameColumn, kFolderRole, true);
  item->setData(kNameColumn, kLoadedRole, false);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (!there) item->setForeground(kNameColumn, palette().brush(QPalette::Disabled, QPalette::Text));
  return item;
}

QTreeWidgetItem* StoredFileTree::AddFileItem(QTreeWidgetItem* parent, const StoredFile& file, const QString& name) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  ShowFile(item, file, name);
  return item;
}

void StoredFileTree::ShowFile(QTreeWidgetItem* item, const StoredFile& file, const QString& name) {
  item->setText(kNameColumn, file.deletedAtSource ? name + ui::kDeletedMark : name);
  item->setIcon(kNameColumn, style()->standardIcon(file.deletedAtSource ? QStyle::SP_TrashIcon : QStyle::SP_FileIcon));
  item->setData(kNameColumn, kPathRole, QByteArray::fromStdString(file.sourcePath));
  item->setData(kNameColumn, kFolderRole, false);
  item->setText(kSizeColumn, {});
  item->setText(kChangedColumn, {});
  if (!file.versions.empty()) {
    const StoredVersion& newest = file.versions.front();
    item->setText(kSizeColumn, ui::SizeText(newest.size));
    item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    // A deletion the storage folder recorded is the file's last change.
    item->setText(kChangedColumn, ui::TimeText(file.DeletedAtNs().value_or(newest.heldFromNs)));
  }
  item->setText(kVersionsColumn, QLocale().toString(static_cast<qulonglong>(file.versions.size())));
  item->setTextAlignment(kVersionsColumn, Qt::AlignRight | Qt::AlignVCenter);
  const QBrush text = palette().brush(file.deletedAtSource ? QPalette::Disabled : QPalette::Active, QPalette::Text);
  for (int column = 0; column < columnCount(); ++column) item->setForeground(column, text);
  item->setToolTip(kNameColumn, file.deletedAtSource ? ui::DeletedText(file) + " from " + FromBytes(file.sourcePath)
                                                    : FromBytes(file.sourcePath));
  files_[file.sourcePath] = file;
}

void StoredFileTree::LoadFolder(QTreeWidgetItem* item) {
  if (!IsFolder(item) || item->data(kNameColumn, kLoadedRole).toBool()) return;
  item->setData(kNameColumn, kLoadedRole, true);
  listings_[listFolder_(PathOf(item))] = item;
}

void StoredFileTree::ShowListing(std::uint64_t request, const ListedFolder& folder) {
  const auto found = listings_.find(request);
  if (found == listings_.end()) return;  // the tree was read anew since
  QTreeWidgetItem* item = found->second;
  listings_.erase(found);
  if (!folder.storageFolderThere) {
    emit StorageFolderGone();
    return;
  }
  for (std::size_t index = 0; index < folder.contents.folderNames.size(); ++index) {
    const std::string& name = folder.contents.folderNames[index];
    const bool there = index < folder.folderThereAtSource.size() && folder.folderThereAtSource[index];
    AddFolderItem(item, ChildPath(folder.sourceFolder, name), FromBytes(name), there);
  }
  for (const StoredFile& file : folder.contents.files) AddFileItem(item, file, FromBytes(FileNameOf(file.sourcePath)));
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void StoredFileTree::ShowFoundFile(std::uint64_t request, const std::optional<StoredFile>& file) {
  const auto found = rereads_.find(request);
  if (found == rereads_.end()) return;
  QTreeWidgetItem* item = found->second;
  rereads_.erase(found);
  if (!file) return;
  // At the top a search's result, under its whole path.
  ShowFile(item, *file, item->parent() != nullptr ? FromBytes(FileNameOf(file->sourcePath)) : FromBytes(file->sourcePath));
  if (item->isSelected()) emit SelectedFileReread();
}

void StoredFileTree::RereadSelection() {
  // An item below a selected folder goes with the folder's children, and is not read on its own.
  std::vector<QTreeWidgetItem*> outermost;
  for (QTreeWidgetItem* item : selectedItems()) {
    bool below = false;
    for (const QTreeWidgetItem* above = item->parent(); above != nullptr && !below; above = above->parent())
      below = above->isSelected();
    if (!below) outermost.push_back(item);
  }
  for (QTreeWidgetItem* item : outermost) {
    if (!IsFolder(item)) {
      rereads_[findFile_(PathOf(item))] = item;
      continue;
    }
    // Read again when it is opened, or now when it is open.
    for (QTreeWidgetItem* child : item->takeChildren()) {
      ForgetAwaited(child);
      delete child;
    }
    item->setData(kNameColumn, kLoadedRole, false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (item->isExpanded()) LoadFolder(item);
  }
}

void StoredFileTree::RereadFilesAtOrBelow(const std::vector<std::string>& paths) {
  // Only the files the tree shows; their folders keep what is open in them.
  for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
    if (IsFolder(*it)) continue;
    const std::string path = PathOf(*it);
    if (std::any_of(paths.begin(), paths.end(), [&](const std::string& restored) { return IsAtOrBelow(path, restored); }))
      rereads_[findFile_(path)] = *it;
  }
}

void StoredFileTree::ForgetAwaited(const QTreeWidgetItem* item) {
  // Answers for an item that is gone, or for one below it, are dropped.
  auto below = [item](const QTreeWidgetItem* awaited) {
    for (; awaited != nullptr; awaited = awaited->parent())
      if (awaited == item) return true;
    return false;
  };
  for (auto* awaited : {&listings_, &rereads_}) std::erase_if(*awaited, [&](const auto& entry) { return below(entry.second); });
}

QTreeWidgetItem* StoredFileTree::ItemOf(const std::string& sourcePath) const {
  if (topLevelItemCount() == 0) return nullptr;
  // From the first item on, through every item below and after it.
  for (QTreeWidgetItemIterator it(topLevelItem(0)); *it != nullptr; ++it) {
    if (PathOf(*it) == sourcePath) return *it;
  }
  return nullptr;
}

std::string StoredFileTree::PathOf(const QTreeWidgetItem* item) {
  return item->data(kNameColumn, kPathRole).toByteArray().toStdString();
}

bool StoredFileTree::IsFolder(const QTreeWidgetItem* item) { return item->data(kNameColumn, kFolderRole).toBool(); }

std::vector<std::string> StoredFileTree::SelectedPaths() const {
  std::vector<std::string> paths;
  for (const QTreeWidgetItem* item : selectedItems()) paths.push_back(PathOf(item));
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::optional<StoredFile> StoredFileTree::SelectedFile() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.size() != 1 || IsFolder(selected.front())) return std::nullopt;
  const auto found = files_.find(PathOf(selected.front()));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::string StoredFileTree::FolderOfSelection() const {
  std::vector<std::string> folders;
  for (const QTreeWidgetItem* item : selectedItems()) {
    const std::string path = PathOf(item);
    folders.push_back(IsFolder(item) ? path : FolderAbove(path));
  }
  return CommonFolder(folders);
}

int StoredFileTree::WidthNeeded() const {
  const QFontMetrics metrics(font());
  constexpr int kCellPadding = 16;  // a column's margins and its divider, with room to spare
  const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return metrics.horizontalAdvance("a file's name of some length.odt") + 3 * indentation() +
         metrics.horizontalAdvance("888.88 Mb") + kCellPadding + metrics.horizontalAdvance(ui::TimeText(0)) + kCellPadding +
         metrics.horizontalAdvance("Versions") + kCellPadding + frame;
}

}  // namespace replivo
