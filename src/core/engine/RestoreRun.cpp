#include "engine/RestoreRun.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/PathMapping.h"
#include "engine/StatusTexts.h"
#include "engine/StoredFolderModes.h"
#include "platform/DataFolder.h"
#include "platform/FileSystem.h"
#include "platform/FolderBelow.h"
#include "platform/StorageWriter.h"
#include "platform/common/VersionKeeping.h"
#include "platform/common/VersionNames.h"

namespace replivo {
namespace {

using platform::BelowEntry;
using platform::EntryKind;
using platform::FileInFolder;
using platform::FolderBelow;

constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// Written files wait to be flushed together, in one wait for the whole batch; each folder
// written to stays open until then.
constexpr std::size_t kBatchFolders = 512;
constexpr std::int64_t kBatchBytes = std::int64_t{1} << 30;
// Copies into the mirror placed together.
constexpr std::size_t kMirrorBatch = 64;
// Up to this many files in a whole restore are flushed one by one.
constexpr std::size_t kFlushEachUpTo = 8;

std::string PathOf(const std::string& root, const std::vector<std::string>& folders, const std::string& name) {
  std::string path = root;
  for (const std::string& folder : folders) path = platform::JoinPath(path, folder);
  return platform::JoinPath(path, name);
}

// A file below a folder, read as the one comparison of bytes reads it.
class FileBytes final : public platform::ByteReader {
 public:
  explicit FileBytes(FileInFolder& file) : file_(file) {}
  bool Read(char* buffer, std::size_t size, std::size_t& got) override {
    const long long read = file_.Read(buffer, size);
    if (read < 0) return false;
    got = static_cast<std::size_t>(read);
    return true;
  }

 private:
  FileInFolder& file_;
};

bool SameBytes(FileInFolder& a, FileInFolder& b, std::string& errorText) {
  if (a.Size() != b.Size()) return false;
  FileBytes left(a);
  FileBytes right(b);
  const platform::ByteComparison compared = platform::CompareBytes(left, right);
  if (compared == platform::ByteComparison::ReadFailed) errorText = !a.ErrorText().empty() ? a.ErrorText() : b.ErrorText();
  return compared == platform::ByteComparison::Same;
}

// A file written under a temporary name, waiting to be flushed and renamed into place.
struct WrittenFile {
  std::shared_ptr<FolderBelow> folder;
  std::string temporaryName;
  std::string fileName;
  std::string destinationPath;
  // The file it replaces, as it was looked at; nothing when there was none.
  std::optional<BelowEntry> replaced;
};

bool SameState(const BelowEntry& a, const BelowEntry& b) {
  return a.kind == b.kind && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

}  // namespace

class RestoreRun::Writing {
 public:
  Writing(std::shared_ptr<const RestorePlan> plan, std::int64_t shownAtNs, RestoreObserver& observer)
      : plan_(std::move(plan)), shownAtNs_(shownAtNs), observer_(observer), storedModes_(plan_->StorageFolder()) {}

  Step Go() {
    if (finished_) return Step::Finished;
    if (!question_.empty()) return Step::QuestionPending;
    const std::vector<PlannedFile>& items = plan_->Files();
    if (!started_) {
      started_ = true;
      flushEach_ = items.size() <= kFlushEachUpTo || !platform::FileSystemsFlushWhole();
    }
    for (; next_ < items.size(); ++next_) {
      const PlannedFile& item = items[next_];
      // A file asked about is taken up again where its question stopped it.
      if (!answer_) {
        if (observer_.Cancelled()) {
          summary_.cancelled = true;
          break;
        }
        if (next_ == 0 || item.selection != items[next_ - 1].selection) {
          PlaceFreshFolder();
          StartFreshFolder(item);
        }
        observer_.Progress(next_, items.size(), item.destinationPath);
      }
      RestoreOne(item);
      if (!question_.empty()) return Step::QuestionPending;
      answer_.reset();
      if (summary_.cancelled) break;
      if (writtenFolders_ >= kBatchFolders || writtenBytes_ >= kBatchBytes) PlaceWritten();
    }
    PlaceFreshFolder();
    PlaceWritten();
    if (!summary_.cancelled) observer_.Progress(items.size(), items.size(), {});
    finished_ = true;
    return Step::Finished;
  }

  const std::string& Question() const { return question_; }

  void Answer(bool replace) {
    if (question_.empty()) return;
    question_.clear();
    answer_ = replace;
  }

  bool Finished() const { return finished_; }
  const RestoreSummary& Summary() const { return summary_; }

 private:
  void Fail(const std::string& path, const std::string& reason) {
    ++summary_.failed;
    summary_.failures.push_back(path + ": " + reason);
  }

  // The stored file that holds a state, opened below the storage folder without links.
  std::unique_ptr<FileInFolder> OpenStored(const PlannedFile& item, const StoredVersion& version,
                                           std::string& errorText) {
    if (!item.mirrorFolders) {
      errorText = platform::SystemErrorText(EINVAL);
      return nullptr;
    }
    if (!storageRoot_) storageRoot_ = FolderBelow::Open(plan_->StorageFolder(), {}, false, errorText);
    if (!storageRoot_) return nullptr;
    // The files of one folder mostly come one after the other: the folder that holds their
    // copies, or the one that holds their versions folders, stays open. Each file's versions
    // have a folder of their own, opened on the way to the version.
    OpenStoredFolder& open = version.isCurrentCopy ? copiesFolder_ : versionsFolders_;
    if (!open.folder || open.names != item.mirrorFolders) {
      std::vector<std::string> folders = *item.mirrorFolders;
      if (!version.isCurrentCopy) folders.insert(folders.begin(), std::string(platform::kVersionsFolderName));
      open.folder = storageRoot_->OpenBelow(folders, false, errorText);
      open.names = item.mirrorFolders;
      if (!open.folder) return nullptr;
    }
    if (!version.isCurrentCopy) {
      return open.folder->OpenFileBelow({item.fileName}, FileNameOf(version.storedPath), errorText);
    }
    return open.folder->OpenForReading(item.fileName, errorText);
  }

  // The root is the user's choice (or, in place, the selected folder or the file's own
  // folder): it is made when missing.
  static bool MakeRoot(const std::string& root, std::string& errorText) {
    if (platform::FolderExists(root)) return true;
    try {
      platform::CreateFolderPath(root);
      return true;
    } catch (const platform::FileError& failure) {
      errorText = failure.what();
      return false;
    }
  }

  // A folder restored to its own place, gone with folders above it: each is made with the
  // bits the storage folder holds for it.
  bool MakeSourceFolder(const std::string& folder, std::string& errorText) {
    if (platform::FolderExists(folder)) return true;
    std::vector<std::string> missing;
    platform::FolderModes modes;
    std::string there = folder;
    while (!platform::FolderExists(there)) {
      const std::string parent = platform::ParentFolderOf(there);
      if (parent.empty() || parent == there) return MakeRoot(folder, errorText);
      if (const std::string name = FileNameOf(there); !name.empty()) {
        missing.insert(missing.begin(), name);
        modes.insert(modes.begin(), storedModes_.ModeOf(there));
      }
      there = parent;
    }
    return FolderBelow::Open(there, missing, true, errorText, modes) != nullptr;
  }

  // The bits the storage folder holds for the folders the item's file goes into below its
  // root, whose last one stands for the file's own source folder.
  platform::FolderModes ModesOf(const PlannedFile& item) {
    return storedModes_.Along(platform::ParentFolderOf(item.sourcePath), item.folders.size());
  }

  // Below the root, no link is followed. A folder of a fresh one is the restore's own and
  // new: its names need no reading.
  std::shared_ptr<FolderBelow> DestinationFolder(const PlannedFile& item, const std::string& root,
                                                 const std::vector<std::string>& folders, bool readNames,
                                                 std::string& errorText) {
    if (destinationFolder_ && destinationRoot_ == root && destinationFolders_ == folders) return destinationFolder_;
    destinationFolder_.reset();
    const bool made = plan_->InPlace() ? MakeSourceFolder(root, errorText) : MakeRoot(root, errorText);
    if (!made) return nullptr;
    destinationFolder_ = FolderBelow::Open(root, folders, true, errorText, ModesOf(item));
    destinationRoot_ = root;
    destinationFolders_ = folders;
    destinationNames_.clear();
    if (destinationFolder_ && readNames) {
      for (std::string& name : destinationFolder_->Names()) destinationNames_.insert(std::move(name));
    }
    return destinationFolder_;
  }

  bool InFreshFolder(const PlannedFile& item) const { return fresh_ && fresh_->selection == item.selection; }

  std::shared_ptr<FolderBelow> FolderFor(const PlannedFile& item, std::string& errorText) {
    if (!InFreshFolder(item)) return DestinationFolder(item, item.root, item.folders, true, errorText);
    std::vector<std::string> folders = item.folders;
    folders.front() = fresh_->temporaryName;
    // Every folder it makes, so that what is left of it can be removed.
    for (std::size_t depth = 2; depth <= folders.size(); ++depth) {
      fresh_->folders.insert(std::vector<std::string>(folders.begin() + 1, folders.begin() + static_cast<long>(depth)));
    }
    return DestinationFolder(item, item.root, folders, false, errorText);
  }

  // A selected folder restored where nothing of its name is yet is built under a temporary
  // name beside its place, then renamed into place once, whole: its files need no
  // temporary name and rename each, and a kill leaves nothing of it at its place.
  void StartFreshFolder(const PlannedFile& item) {
    if (plan_->InPlace() || !item.belowSelectedFolder || item.folders.empty() ||
        !platform::IsPlainName(item.folders.front())) {
      return;
    }
    std::string errorText;
    if (!MakeRoot(item.root, errorText)) return;
    const auto root = FolderBelow::Open(item.root, {}, false, errorText);
    if (!root || root->LookUp(item.folders.front())) return;
    const std::string temporaryName = platform::TakePartialCopyName();
    if (root->LookUp(temporaryName) ||
        !FolderBelow::Open(item.root, {temporaryName}, true, errorText, {ModesOf(item).front()})) {
      return;
    }
    fresh_ = FreshFolder{item.selection, item.root, item.folders.front(), temporaryName, {{}}, {}};
  }

  // The fresh folder's files on disk, then the folder renamed into place. When its place
  // was taken meanwhile, each file goes in beside what is there, never over it, and the
  // rest of the temporary folder is removed.
  void PlaceFreshFolder() {
    if (!fresh_) return;
    const FreshFolder fresh = std::move(*fresh_);
    fresh_.reset();
    destinationFolder_.reset();
    destinationFolders_.clear();
    std::string errorText;
    const auto root = FolderBelow::Open(fresh.root, {}, false, errorText);
    const auto temporary = root ? root->OpenChild(fresh.temporaryName, false, errorText) : nullptr;
    if (!temporary) {
      for (const PlannedFile* item : fresh.written) Fail(item->destinationPath, errorText);
      return;
    }
    bool flushed = true;
    if (!fresh.written.empty()) {
      flushed = flushEach_ ? FlushFolders(*temporary, fresh.folders, errorText) : root->FlushFileSystem(errorText);
    }
    bool alreadyThere = false;
    if (flushed && !fresh.written.empty() &&
        root->RenameNew(fresh.temporaryName, fresh.name, alreadyThere, errorText)) {
      std::string ignored;
      root->FlushEntries(ignored);
      summary_.restored += fresh.written.size();
      return;
    }
    for (const PlannedFile* item : fresh.written) {
      std::string moveError = errorText;
      const std::vector<std::string> below(item->folders.begin() + 1, item->folders.end());
      const auto from = temporary->OpenBelow(below, false, moveError);
      if (!from) {
        Fail(item->destinationPath, moveError);
        continue;
      }
      if (flushed) {
        const auto into = FolderBelow::Open(item->root, item->folders, true, moveError, ModesOf(*item));
        bool taken = false;
        if (into && from->MoveNewInto(item->fileName, *into, item->fileName, taken, moveError)) {
          ++summary_.restored;
          continue;
        }
        if (taken) moveError = "Created while restoring; left as it is";
      }
      from->RemoveFile(item->fileName);
      Fail(item->destinationPath, moveError);
    }
    // Deepest first: a folder's own folders go before it.
    for (auto names = fresh.folders.rbegin(); names != fresh.folders.rend(); ++names) {
      if (names->empty()) continue;
      std::string ignored;
      const auto parent = temporary->OpenBelow({names->begin(), names->end() - 1}, false, ignored);
      if (parent) parent->RemoveEmptyFolder(names->back());
    }
    root->RemoveEmptyFolder(fresh.temporaryName);
    if (!fresh.written.empty() && platform::FileSystemsFlushWhole()) {
      std::string ignored;
      root->FlushFileSystem(ignored);
    }
  }

  static bool FlushFolders(const FolderBelow& temporary, const std::set<std::vector<std::string>>& folders,
                           std::string& errorText) {
    for (const std::vector<std::string>& names : folders) {
      const auto folder = temporary.OpenBelow(names, false, errorText);
      if (!folder || !folder->FlushEntries(errorText)) return false;
    }
    return true;
  }

  // Stops short, with question_ set, at a file that changed after it was shown and that no
  // answer is given for yet.
  void RestoreOne(const PlannedFile& item) {
    if (!item.state) {
      ++summary_.skipped;
      return;
    }
    const StoredVersion* state = &*item.state;
    std::string errorText;
    std::unique_ptr<FileInFolder> stored = OpenStored(item, *state, errorText);
    if (!stored) return Fail(state->storedPath, errorText);
    // Looked at as it was opened: what is read is what was looked at.
    if (!plan_->Owners().Trusted(stored->Owner())) {
      ++summary_.skipped;
      summary_.skips.push_back(texts::kSkippedOwnedByOther + state->storedPath);
      return;
    }
    const std::shared_ptr<FolderBelow> folder = FolderFor(item, errorText);
    if (!folder) return Fail(PathOf(item.root, item.folders, ""), errorText);

    // The folder's names were read when it was opened: a name not among them needs no look.
    std::optional<BelowEntry> there;
    if (destinationNames_.count(item.fileName) != 0) there = folder->LookUp(item.fileName);
    if (there) {
      if (there->kind != EntryKind::File) return Fail(item.destinationPath, "Not a regular file; left as it is");
      std::unique_ptr<FileInFolder> present = folder->OpenForReading(item.fileName, errorText);
      if (!present) return Fail(item.destinationPath, errorText);
      errorText.clear();
      const bool same = SameBytes(*stored, *present, errorText);
      if (!errorText.empty()) return Fail(item.destinationPath, errorText);
      if (same) {
        ++summary_.skipped;
        return;
      }
      // Changed after it was shown by the system's clock, not by the time a tool gave it.
      // The file is looked at anew when the answer comes: what is there then is what the
      // answer is about.
      if (present->ChangedNs() > shownAtNs_) {
        if (!answer_) {
          question_ = item.destinationPath;
          return;
        }
        if (!*answer_) {
          ++summary_.skipped;
          return;
        }
      }
      // Opened before what is there is backed up: when the state is the current copy, the
      // backup makes it a version, and this handle still reads it.
      stored = OpenStored(item, *state, errorText);
      if (!stored) return Fail(state->storedPath, errorText);
      if (item.keepsWhatIsThere && !BackUpPresent(item, *folder, errorText)) {
        return Fail(item.destinationPath, "Cannot keep the file there as a version: " + errorText);
      }
    }
    WriteBeside(item, *stored, folder, there);
  }

  // Copies the open file into the folder under a temporary name; false when cancelled or
  // failed (errorText empty for a cancel). The new file stays open in `written`.
  bool CopyInto(FileInFolder& from, const FolderBelow& folder, bool flush, const std::string& name,
                std::unique_ptr<FileInFolder>& written, std::string& errorText) {
    written = folder.CreateNew(name, errorText);
    if (!written) return false;
    std::vector<char>& piece = piece_;
    // The file as it was when opened, the size with its time: no read is spent to find
    // the end.
    const std::int64_t size = from.Size();
    std::int64_t copied = 0;
    for (;;) {
      // Asked between the pieces of a large file, not before its first.
      if (copied > 0 && copied < size && observer_.Cancelled()) {
        summary_.cancelled = true;
        errorText.clear();
        break;
      }
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(size - copied, std::int64_t(piece.size())));
      long long got = 0;
      if (wanted > 0 && copyInSystem_) {
        got = written->CopyFrom(from, wanted);
        if (got == FileInFolder::kCopyNotOffered) {
          copyInSystem_ = false;
        } else if (got < 0) {
          errorText = written->ErrorText();
          break;
        }
      }
      if (wanted > 0 && !copyInSystem_) {
        got = from.Read(piece.data(), wanted);
        if (got < 0) {
          errorText = from.ErrorText();
          break;
        }
        if (got > 0 && !written->Write(piece.data(), static_cast<std::size_t>(got))) {
          errorText = written->ErrorText();
          break;
        }
      }
      if (got == 0) {
        if (written->Finish(from.ModifiedNs(), ModeToGive(from), flush)) return true;
        errorText = written->ErrorText();
        break;
      }
      copied += got;
    }
    written.reset();
    folder.RemoveFile(name);
    return false;
  }

  // A copy's bits, less the set-user, set-group and sticky ones; the executable bits only
  // from a file the user owns, so that no one else's program becomes the user's.
  unsigned ModeToGive(const FileInFolder& from) const {
    unsigned mode = from.Mode() & 0777;
    if (!plan_->Owners().OwnedByUser(from.Owner())) mode &= ~0111u;
    return mode;
  }

  void WriteBeside(const PlannedFile& item, FileInFolder& stored, const std::shared_ptr<FolderBelow>& folder,
                   const std::optional<BelowEntry>& replaced) {
    std::string errorText;
    std::unique_ptr<FileInFolder> written;
    if (InFreshFolder(item)) {
      if (!CopyInto(stored, *folder, flushEach_, item.fileName, written, errorText)) {
        if (!summary_.cancelled) Fail(item.destinationPath, errorText);
        return;
      }
      fresh_->written.push_back(&item);
      return;
    }
    const std::string temporaryName = platform::TakePartialCopyName();
    if (!CopyInto(stored, *folder, flushEach_, temporaryName, written, errorText)) {
      if (!summary_.cancelled) Fail(item.destinationPath, errorText);
      return;
    }
    written.reset();
    writtenBytes_ += stored.Size();
    if (written_.empty() || written_.back().folder != folder) ++writtenFolders_;
    written_.push_back({folder, temporaryName, item.fileName, item.destinationPath, replaced});
  }

  // Before a file is replaced in place, what is there becomes the storage folder's newest
  // state, unless the storage folder's newest holds the same bytes already: the copy it
  // replaces is kept as a version, as the live copying does, so a restore can be undone.
  bool BackUpPresent(const PlannedFile& item, const FolderBelow& folder, std::string& errorText) {
    if (item.currentCopy) {
      std::unique_ptr<FileInFolder> present = folder.OpenForReading(item.fileName, errorText);
      std::unique_ptr<FileInFolder> current = OpenStored(item, *item.currentCopy, errorText);
      if (!present) return false;
      errorText.clear();
      // Another user's file there is no copy of the user's: what is at the place is kept.
      const bool own = current && plan_->Owners().Trusted(current->Owner());
      if (own && SameBytes(*current, *present, errorText)) return true;
      if (!errorText.empty()) return false;
    }
    errorText.clear();
    return PutIntoMirror({item.destinationPath}, errorText).front().Done();
  }

  // Copies the source files into the mirror as their newest states, keeping what they
  // replace as versions; returns each one's outcome, errorText the first failure's reason.
  std::vector<platform::WriteOutcome> PutIntoMirror(const std::vector<std::string>& paths, std::string& errorText) {
    if (!mirrorWriter_) mirrorWriter_ = std::make_unique<platform::StorageWriter>();
    std::vector<platform::WriteOutcome> outcomes(paths.size());
    std::vector<std::size_t> written;
    // Placed in batches small enough that the folders they hold open stay few.
    const auto place = [&] {
      const std::vector<platform::WriteOutcome> placed = mirrorWriter_->PlaceWrittenCopies();
      for (std::size_t k = 0; k < written.size(); ++k) outcomes[written[k]] = placed[k];
      written.clear();
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const StorageMapping mapping = MapToStorage(plan_->StorageFolder(), paths[i]);
      if (mapping.refused) {
        outcomes[i] = {platform::WriteFault::Failed, platform::SystemErrorText(EINVAL)};
        continue;
      }
      const platform::CopyTarget target{plan_->StorageFolder(), mapping.folders, mapping.fileName, 0, true,
                                         SourceFolderModes(paths[i], mapping)};
      platform::CopyResult copy = mirrorWriter_->Copy(paths[i], target);
      if (copy.status == platform::CopyStatus::FolderMissing) {
        const platform::WriteOutcome created = mirrorWriter_->CreateFolders(target);
        if (!created.Done()) {
          outcomes[i] = created;
          continue;
        }
        copy = mirrorWriter_->Copy(paths[i], target);
      }
      if (copy.status != platform::CopyStatus::Written) {
        outcomes[i] = {platform::WriteFault::Failed, copy.errorText.empty() ? "Changed while it was read" : copy.errorText};
        continue;
      }
      written.push_back(i);
      if (written.size() >= kMirrorBatch) place();
    }
    place();
    for (const platform::WriteOutcome& outcome : outcomes) {
      if (!outcome.Done() && errorText.empty()) errorText = outcome.errorText;
    }
    return outcomes;
  }

  // The batch's files on disk, then each renamed into place, then the folders' entries on
  // disk: a power cut never leaves a restored name on a file whose data is not there.
  void PlaceWritten() {
    if (written_.empty()) return;
    const bool flushed = flushEach_ || FlushFileSystems();
    std::vector<const FolderBelow*> renamedIn;
    std::vector<std::string> restoredInPlace;
    for (WrittenFile& file : written_) {
      std::string errorText;
      if (!flushed) {
        file.folder->RemoveFile(file.temporaryName);
        Fail(file.destinationPath, flushError_);
        continue;
      }
      if (!PutInPlace(file, errorText)) {
        file.folder->RemoveFile(file.temporaryName);
        Fail(file.destinationPath, errorText);
        continue;
      }
      ++summary_.restored;
      if (plan_->InPlace()) restoredInPlace.push_back(file.destinationPath);
      if (renamedIn.empty() || renamedIn.back() != file.folder.get()) renamedIn.push_back(file.folder.get());
    }
    if (flushEach_) {
      for (const FolderBelow* folder : renamedIn) {
        std::string ignored;
        folder->FlushEntries(ignored);
      }
    } else if (flushed) {
      FlushFileSystems();
    }
    written_.clear();
    writtenBytes_ = 0;
    writtenFolders_ = 0;
    MakeNewest(restoredInPlace);
  }

  // What a restore put back in place is the storage folder's newest state from now on, so
  // that a later restore, and the live copy of the same bytes, find it so.
  void MakeNewest(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::string errorText;
    const std::vector<platform::WriteOutcome> outcomes = PutIntoMirror(paths, errorText);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (!outcomes[i].Done()) {
        summary_.failures.push_back(paths[i] + ": Restored, but not copied into the storage folder: " +
                                    outcomes[i].errorText);
      }
    }
  }

  // The file goes in place only over what was looked at: a file that appeared there since,
  // or changed, is the user's and stays.
  static bool PutInPlace(const WrittenFile& file, std::string& errorText) {
    if (!file.replaced) {
      bool alreadyThere = false;
      if (file.folder->RenameNew(file.temporaryName, file.fileName, alreadyThere, errorText)) return true;
      if (alreadyThere) errorText = "Created while restoring; left as it is";
      return false;
    }
    const std::optional<BelowEntry> now = file.folder->LookUp(file.fileName);
    if (now && !SameState(*now, *file.replaced)) {
      errorText = "Changed while restoring; left as it is";
      return false;
    }
    return file.folder->Rename(file.temporaryName, file.fileName, errorText);
  }

  // Each file system the batch wrote to, flushed once: one wait however many files.
  bool FlushFileSystems() {
    std::vector<std::uint64_t> done;
    const FolderBelow* lastFolder = nullptr;
    for (const WrittenFile& file : written_) {
      if (file.folder.get() == lastFolder) continue;
      lastFolder = file.folder.get();
      const std::uint64_t device = file.folder->Device();
      if (std::find(done.begin(), done.end(), device) != done.end()) continue;
      done.push_back(device);
      if (!file.folder->FlushFileSystem(flushError_)) return false;
    }
    return true;
  }

  std::shared_ptr<const RestorePlan> plan_;
  std::int64_t shownAtNs_;
  RestoreObserver& observer_;
  RestoreSummary summary_;
  StoredFolderModes storedModes_;
  // Where the run stands: the next file to write; while its question is pending, the
  // file asked about; once it is answered, the answer, until the file is done.
  std::size_t next_ = 0;
  std::string question_;
  std::optional<bool> answer_;
  bool started_ = false;
  bool finished_ = false;
  bool flushEach_ = true;
  std::vector<WrittenFile> written_;
  std::int64_t writtenBytes_ = 0;
  std::size_t writtenFolders_ = 0;
  std::string flushError_;
  // One buffer for every copy: a new one per file would cost more than a small file's copy.
  std::vector<char> piece_ = std::vector<char>(kPieceSize);
  // Copies stay inside the system until it says it cannot copy between the two files.
  bool copyInSystem_ = true;
  std::unique_ptr<FolderBelow> storageRoot_;
  // Writes into the mirror what is at a place a restore writes to.
  std::unique_ptr<platform::StorageWriter> mirrorWriter_;
  struct OpenStoredFolder {
    std::unique_ptr<FolderBelow> folder;
    MirrorFolders names;  // the mirror folders it is opened for
  };
  OpenStoredFolder copiesFolder_;     // the copies of one source folder
  OpenStoredFolder versionsFolders_;  // the versions folders of its files
  struct FreshFolder {
    std::size_t selection = 0;
    std::string root;
    std::string name;
    std::string temporaryName;
    std::set<std::vector<std::string>> folders;  // below the temporary one; {} is itself
    std::vector<const PlannedFile*> written;
  };
  std::optional<FreshFolder> fresh_;
  std::shared_ptr<FolderBelow> destinationFolder_;
  std::string destinationRoot_;
  std::vector<std::string> destinationFolders_;
  std::unordered_set<std::string> destinationNames_;
};

RestoreRun::RestoreRun(std::shared_ptr<const RestorePlan> plan, std::int64_t shownAtNs, RestoreObserver& observer)
    : writing_(std::make_unique<Writing>(std::move(plan), shownAtNs, observer)) {}

RestoreRun::~RestoreRun() = default;

RestoreRun::Step RestoreRun::Go() { return writing_->Go(); }

const std::string& RestoreRun::Question() const { return writing_->Question(); }

void RestoreRun::Answer(bool replace) { writing_->Answer(replace); }

bool RestoreRun::Finished() const { return writing_->Finished(); }

const RestoreSummary& RestoreRun::Summary() const { return writing_->Summary(); }

}  // namespace replivo
