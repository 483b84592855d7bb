#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Permissions.h"
#include "platform/common/CopyBatch.h"

namespace replivo::platform {

// Where a backup copy goes: the storage folder, the folders below it and the file name.
// Empty and "." folder names are passed over; ".." is never followed.
struct CopyTarget {
  std::string storageRoot;
  std::vector<std::string> folders;
  std::string fileName;
  // The file system the storage folder must be on (its device number); 0 for any. A drive
  // unplugged leaves its mount point behind, on another file system.
  std::uint64_t storageDevice = 0;
  // Keep the copy this one replaces as an earlier version, unless it holds the same bytes.
  bool keepVersions = false;
  // The bits of the source folders that the folders stand for, in their order (see
  // FolderModes): a folder is made, and its versions folders too, no wider than its source,
  // and one an older version made wider is narrowed once the writer first goes into it.
  FolderModes folderModes = {};
};

enum class CopyStatus {
  Written,         // the copy is complete beside the target and waits for PlaceWrittenCopies
  SourceMissing,   // no file at the source path (a folder does not count)
  NotRegularFile,  // a device, pipe or socket: nothing to copy
  FolderMissing,   // the target's folder cannot be opened (errorText says why): create it
  StorageGone,     // the storage folder cannot be opened, is no longer on the file system it must
                   // be on, or its drive stopped answering
  SourceChanged,   // written to or replaced while it was read; the target was left as it was
  TargetIsSource,  // the target is the source itself (through a link or a mount): nothing was written
  Failed,          // errorText says why; the target was left as it was
};

// Why a write to the storage drive did not happen.
enum class WriteFault {
  None,
  Failed,       // errorText says why
  NameNotHeld,  // the drive holds files, but not under this name (a ':' on exFAT, say)
  StorageGone,  // the drive itself is gone: its connection died, it was pulled out
};

struct WriteOutcome {
  WriteFault fault = WriteFault::None;
  std::string errorText;  // the system's text, for any fault
  bool driveFull = false; // Failed because the drive (or the user's quota on it) is full
  bool Done() const { return fault == WriteFault::None; }
};

struct CopyResult {
  CopyStatus status = CopyStatus::Failed;
  std::string errorText;  // the system's text, for Failed
  FileStamp source;       // the source as it was read, for Written; the copy's size too
  bool driveFull = false; // Failed because the drive (or the user's quota on it) is full
};

// Every copy is first written to a file of this name prefix in the target's folder and
// renamed over the target once complete, so a file with this prefix is never a backup copy.
inline constexpr std::string_view kPartialCopyPrefix = ".replivo-part-";

// The name of a copy's temporary file: the prefix, the writing process's id and a number
// from one sequence of the whole process, so that two copies being written into one
// folder, by one writer or by two, never share a name and no writer ever removes, flushes
// or places another's. Those a kill left behind are found by the prefix in the noted folders.
std::string PartialCopyName(std::uint64_t processId, std::uint64_t number);
// The name the next copy written by this process gets, whichever writer writes it.
std::string NextPartialCopyName();
// A name of that sequence for a file another writer of this process (a restore) makes.
std::string TakePartialCopyName();

// Removes the temporary files of copies that were being written when the program was
// killed, in the folders noted in the file at notePath, and removes the note. Only names
// with the temporary prefix are removed; failures are ignored (a leftover is only wasted
// space).
void RemoveNotedPartialCopies(const std::string& notePath);

// Appends lines to the history record (platform/common/HistoryRecord.h) of a folder of the
// versions folder, named as a folder chain below the storage folder; the folders and the
// record are made when missing, and links are never followed. flush: the lines are on disk
// when it returns.
WriteOutcome AppendToHistory(const CopyTarget& folder, std::string_view lines, bool flush);
// Replaces the folder's history record with what rewrite makes of its text, all or nothing,
// while no writer appends to it; nothing is written when rewrite gives the text back as it
// was, or when there is no record.
WriteOutcome RewriteHistory(const CopyTarget& folder, const std::function<std::string(std::string_view)>& rewrite);

// The system calls of one platform's writer (platform/common/StorageWriterBackend.h).
class StorageWriterBackend;

// Writes backup copies below a storage folder. Folders inside the storage folder are
// opened one name at a time and links are never followed, so nothing outside the storage
// folder is ever written, even through a link placed inside it. A copy keeps the source's
// modification time and permission bits and replaces the target all or nothing.
//
// A copy is written in full beside its target first; PlaceWrittenCopies then puts the
// copies written so far in place as one batch, in the order a power cut cannot undo:
// their data on disk, then the renames, then the folders' entries on disk. Only then does
// a copy count as made. One writer serves one thread.
class StorageWriter {
 public:
  // notePath: a file where the folder of each temporary file is noted before it is made,
  // so that one left by a kill is found at the next start without walking the storage
  // folder; "" for none.
  explicit StorageWriter(std::string notePath = {});
  ~StorageWriter();
  StorageWriter(const StorageWriter&) = delete;
  StorageWriter& operator=(const StorageWriter&) = delete;

  // Writes the source's copy beside the target. The source is looked at first, so a
  // missing source is told before a missing folder.
  CopyResult Copy(const std::string& source, const CopyTarget& target);
  // Creates the target's missing folders.
  WriteOutcome CreateFolders(const CopyTarget& target);

  // Puts every written copy in place, durably. Returns, in the order they were written,
  // for each copy whether it is in place and on disk, or why not. The temporary files of
  // copies a gone drive kept are removed once it answers again, by the next copy of any
  // writer; until then the note keeps their folders, for the next start.
  std::vector<WriteOutcome> PlaceWrittenCopies();
  std::size_t WrittenCount() const;
  std::int64_t WrittenBytes() const;
  // True when the written copies are to be put in place now: the batch is full, or its
  // first copy has waited long enough.
  bool PlacingDue(std::chrono::steady_clock::time_point now) const;

 private:
  std::unique_ptr<StorageWriterBackend> backend_;
  CopyBatch batch_;
};

}  // namespace replivo::platform
