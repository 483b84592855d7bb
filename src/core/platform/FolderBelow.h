#pragma once
// Folders reached from a chosen root one name at a time without ever following a link, and
// the files in them. The storage folder is read this way, so a link planted inside it
// cannot lead a reader to a file outside; a restore writes this way, so a link planted in
// its destination cannot lead a write outside.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Permissions.h"

namespace replivo::platform {

enum class EntryKind {
  Folder,  // a real folder, never a link to one
  File,    // a regular file, never a link to one
  Other,   // a link, a device, a pipe, a socket: never read through
};

struct BelowEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  // Where the drive keeps them, for files and for every entry LookUp gives: the permission
  // bits, and the user who owns it (a file another user planted has that user's).
  unsigned mode = 0;
  std::optional<std::uint32_t> owner = std::nullopt;
};

// True when the text can only name an entry of one folder: not empty, not "." or "..",
// and without a separator of the platform. A hostile folder may hold other names (a
// backslash on Linux is a plain character, but a name from a Windows drive may hold one).
bool IsPlainName(const std::string& name);

// An open file of a FolderBelow, for reading or for writing.
class FileInFolder {
 public:
  virtual ~FileInFolder() = default;
  virtual std::int64_t Size() const = 0;
  virtual std::int64_t ModifiedNs() const = 0;
  // When the file last changed in any way, by the system's own clock: where the system keeps
  // it, the status change time, which no tool sets back as cp -p, tar -x or touch -d set the
  // modification time; else the modification time.
  virtual std::int64_t ChangedNs() const { return ModifiedNs(); }
  virtual unsigned Mode() const = 0;  // permission bits
  // The user who owns the file; nothing where files have no owners.
  virtual std::optional<std::uint32_t> Owner() const { return std::nullopt; }
  // Up to size bytes; 0 at the end, -1 on failure (ErrorText says why).
  virtual long long Read(char* buffer, std::size_t size) = 0;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Copies up to size bytes from where `from` is read to where this file is written, inside
  // the system, where it offers that for the two: the number copied, 0 at the end of
  // `from`, -1 on failure (this file's ErrorText says why, whichever side failed), or
  // kCopyNotOffered, having copied nothing, when they must be read and written instead.
  static constexpr long long kCopyNotOffered = -2;
  virtual long long CopyFrom(FileInFolder& from, std::size_t size) {
    (void)from;
    (void)size;
    return kCopyNotOffered;
  }
  // Gives the file the modification time and permission bits, then flushes its data to
  // disk when asked. False on failure.
  virtual bool Finish(std::int64_t modifiedNs, unsigned mode, bool flush) = 0;
  // Its data on disk.
  virtual bool Flush() = 0;
  virtual const std::string& ErrorText() const = 0;
};

// True where a whole file system can be flushed at once (FlushFileSystem); elsewhere each
// file is flushed by itself as it is finished.
bool FileSystemsFlushWhole();

class FolderBelow {
 public:
  virtual ~FolderBelow() = default;

  // Opens root as the user named it (links followed: the user chose it), then each name
  // below it, refusing a link, and creating a missing folder when asked. Nothing, with
  // errorText saying why, when a name is not plain, a link or a file stands where a folder
  // must be, or the system refuses. A folder made gets its bits from modes (FolderModes).
  static std::unique_ptr<FolderBelow> Open(const std::string& root, const std::vector<std::string>& names,
                                           bool createMissing, std::string& errorText,
                                           const FolderModes& modes = {});

  virtual std::unique_ptr<FolderBelow> OpenChild(const std::string& name, bool createMissing,
                                                 std::string& errorText) const = 0;
  // The folders named below this one, as Open does below its root.
  virtual std::unique_ptr<FolderBelow> OpenBelow(const std::vector<std::string>& names, bool createMissing,
                                                 std::string& errorText) const = 0;
  // The path this folder was reached by, for messages and for stored paths.
  virtual const std::string& Path() const = 0;
  // Every entry but "." and ".."; names that are not plain are passed over.
  virtual std::vector<BelowEntry> List() const = 0;
  // Every entry with its kind, for a reader that needs no sizes or times: where the listing
  // itself tells each entry's kind, no entry is looked at, and size and modifiedNs hold 0
  // (or the values, where the listing gives them for nothing). An entry of no told kind is
  // looked at as List looks at it.
  virtual std::vector<BelowEntry> ListKinds() const { return List(); }
  // The same names alone, which costs no look at each entry.
  virtual std::vector<std::string> Names() const = 0;
  // The entry itself, a link not followed; nothing when there is none.
  virtual std::optional<BelowEntry> LookUp(const std::string& name) const = 0;
  // A regular file, never through a link.
  virtual std::unique_ptr<FileInFolder> OpenForReading(const std::string& name, std::string& errorText) const = 0;
  // A regular file in the folders named below this one, never through a link: in one call
  // where the system offers it.
  virtual std::unique_ptr<FileInFolder> OpenFileBelow(const std::vector<std::string>& folders, const std::string& name,
                                                      std::string& errorText) const = 0;
  // A new file, only where nothing is yet, readable and writable by the user alone until
  // Finish gives it its bits.
  virtual std::unique_ptr<FileInFolder> CreateNew(const std::string& name, std::string& errorText) const = 0;
  // Replaces whatever entry is at `to` (a link there is replaced, never followed).
  virtual bool Rename(const std::string& from, const std::string& to, std::string& errorText) const = 0;
  // Renames only where nothing is yet; alreadyThere tells that apart.
  virtual bool RenameNew(const std::string& from, const std::string& to, bool& alreadyThere,
                         std::string& errorText) const = 0;
  // Moves the entry into another folder of the same drive, only where nothing is yet there;
  // alreadyThere tells that apart.
  virtual bool MoveNewInto(const std::string& from, const FolderBelow& into, const std::string& to,
                           bool& alreadyThere, std::string& errorText) const = 0;
  // Gives the file a second name, only where nothing is yet; alreadyThere tells that apart.
  virtual bool LinkNew(const std::string& from, const std::string& to, bool& alreadyThere,
                       std::string& errorText) const = 0;
  // Removes a file; failures are ignored (for temporary files).
  virtual void RemoveFile(const std::string& name) const = 0;
  // Removes a folder if it is empty; failures are ignored (for temporary folders).
  virtual void RemoveEmptyFolder(const std::string& name) const = 0;
  // Removes an entry that is not a folder: a file, or a link itself, never what it leads
  // to. False, with errorText, when it cannot be removed (a read-only file where that keeps
  // a file from being removed is made writable first).
  virtual bool RemoveEntry(const std::string& name, std::string& errorText) const = 0;
  // Removes an empty folder; false, with errorText, when it is not empty or cannot be removed.
  virtual bool RemoveFolder(const std::string& name, std::string& errorText) const = 0;
  // The folder's entries on disk: a rename counts after this.
  virtual bool FlushEntries(std::string& errorText) const = 0;
  // Flushes the whole file system the folder is on, in one wait however many files were
  // written to it. False, with errorText, when its data could not be written.
  virtual bool FlushFileSystem(std::string& errorText) const = 0;
  // Which file system the folder is on.
  virtual std::uint64_t Device() const = 0;
};

}  // namespace replivo::platform
