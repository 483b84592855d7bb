#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace replivo {

// The kinds of change the watcher reports. The order is part of the contract: an event
// set stores the kind of ordinal n as bit n, and that mask is saved and compared as a
// number. Every kind but neOther stands for one Windows shell event bit.
enum TShellNotifyEvent : std::uint8_t {
  neAssocChanged,
  neAttributes,
  neCreate,
  neDelete,
  neDriveAdd,
  neDriveAddGUI,
  neDriveRemoved,
  neMediaInserted,
  neMediaRemoved,
  neMkDir,
  neNetShare,
  neNetUnshare,
  neRenameFolder,
  neRenameItem,
  neRmDir,
  neServerDisconnect,
  neUpdateDir,
  neUpdateImage,
  neUpdateItem,
  neOther,
};

inline constexpr int kShellNotifyEventCount = neOther + 1;

// A set of kinds held as a 32-bit mask: bit n stands for the kind of ordinal n; the bits
// above the last kind are always clear.
class TShellNotifyEvents {
 public:
  constexpr TShellNotifyEvents() = default;
  constexpr TShellNotifyEvents(std::initializer_list<TShellNotifyEvent> kinds) {
    for (TShellNotifyEvent kind : kinds) mask_ |= Bit(kind);
  }
  // Bits that stand for no kind are dropped.
  static constexpr TShellNotifyEvents FromMask(std::uint32_t mask) {
    TShellNotifyEvents set;
    set.mask_ = mask & kValidBits;
    return set;
  }

  constexpr std::uint32_t Mask() const { return mask_; }
  constexpr bool Contains(TShellNotifyEvent kind) const { return (mask_ & Bit(kind)) != 0; }
  constexpr bool Empty() const { return mask_ == 0; }
  constexpr bool operator==(const TShellNotifyEvents&) const = default;

 private:
  static constexpr std::uint32_t kValidBits = (1u << kShellNotifyEventCount) - 1;
  static constexpr std::uint32_t Bit(TShellNotifyEvent kind) { return 1u << kind; }

  std::uint32_t mask_ = 0;
};

// The set a new watcher starts with (29196): creations, deletions and renames of files and
// folders.
inline constexpr TShellNotifyEvents kDefaultNotifyEvents{neCreate,       neDelete,     neMkDir,
                                                         neRenameFolder, neRenameItem, neRmDir};

// The Windows shell's bit for the kind; 0 for neOther, which has none.
std::uint32_t ShellEventBit(TShellNotifyEvent kind);

// The event mask to register with the Windows shell: every event (0x7FFFFFFF) for the
// empty set, otherwise the shell bits of the set's kinds.
std::uint32_t ShellEventMask(TShellNotifyEvents events);

// The kind of a shell event id as the shell delivers it: its top bit is a flag, not part
// of the id; an id that is not exactly one known bit is neOther.
TShellNotifyEvent DecodeShellEvent(std::uint32_t eventId);

// The enumerator's identifier as text, such as "neUpdateItem".
std::string EventName(TShellNotifyEvent kind);

}  // namespace replivo
