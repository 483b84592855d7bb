/*
 * Checks the conversions between a set of notification kinds, the number it is stored as and the
 * event bits of the Windows shell. The table takes each set to both numbers, then rebuilds it from
 * the stored number and expects the same shell mask. The decoding tests go from a shell event back
 * to one kind, with neOther for whatever fits none. The loops cast ordinals to kinds, so they need
 * the kinds numbered from 0 without gaps and neOther last.
 */
#include "platform/ShellNotifyEvents.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace replivo {
namespace {

// The two numbers use different bits for the same kind. Adding neAttributes to FilesOnly raises
// the set value by 2, from 270340 to 270342, but the shell mask by 0x800, from 0x2003 to 0x2803.
struct MaskCase {
  const char* name;
  TShellNotifyEvents events;
  std::uint32_t setValue;   // the set as a number, as stored and compared
  std::uint32_t shellMask;  // what the Windows shell is asked for
};

class ShellEventMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ShellEventMaskTest, SetValueAndShellMask) {
  EXPECT_EQ(GetParam().events.Mask(), GetParam().setValue);
  EXPECT_EQ(ShellEventMask(GetParam().events), GetParam().shellMask);
  EXPECT_EQ(ShellEventMask(TShellNotifyEvents::FromMask(GetParam().setValue)),
            GetParam().shellMask);
}

// An empty set and a set without shell bits are different cases: {} asks for all 31 lower bits,
// while {neOther} is not empty but has no shell bit, so its mask is 0.
INSTANTIATE_TEST_SUITE_P(
    Sets, ShellEventMaskTest,
    ::testing::Values(
        MaskCase{"Default", kDefaultNotifyEvents, 29196, 0x0002001F},
        MaskCase{"MonitorInstance",
                 {neAttributes, neCreate, neDelete, neMkDir, neRenameFolder, neRenameItem, neRmDir,
                  neUpdateDir, neUpdateItem},
                 356878, 0x0002381F},
        MaskCase{"FilesOnly", {neCreate, neRenameItem, neUpdateItem}, 270340, 0x00002003},
        MaskCase{"FilesAndAttributes",
                 {neAttributes, neCreate, neRenameItem, neUpdateItem},
                 270342, 0x00002803},
        MaskCase{"FilesAndFolders",
                 {neCreate, neMkDir, neRenameFolder, neRenameItem, neUpdateDir, neUpdateItem},
                 340484, 0x0002300B},
        MaskCase{"FilesAttributesAndFolders",
                 {neAttributes, neCreate, neMkDir, neRenameFolder, neRenameItem, neUpdateDir,
                  neUpdateItem},
                 340486, 0x0002380B},
        MaskCase{"FoldersOnly", {neCreate, neMkDir, neRenameFolder, neUpdateDir}, 70148,
                 0x0002100A},
        MaskCase{"EmptyAsksForEverything", {}, 0, 0x7FFFFFFF},
        MaskCase{"OtherAloneAsksForNothing", {neOther}, 0x00080000, 0},
        MaskCase{"AssociationsAndDrives",
                 {neAssocChanged, neDriveAdd, neDriveAddGUI, neDriveRemoved},
                 0x71, 0x08010180}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

TEST(TShellNotifyEventsTest, BitsThatStandForNoKindAreDropped) {
  // Bits 0 to 19 stand for kinds and the twelve above are dropped. A number with only those upper
  // bits becomes the empty set, which asks the shell for everything.
  EXPECT_EQ(TShellNotifyEvents::FromMask(0xFFFFFFFF).Mask(), 0x000FFFFFu);
  EXPECT_TRUE(TShellNotifyEvents::FromMask(0xFFF00000).Empty());
}

TEST(TShellNotifyEventsTest, ContainsExactlyItsKinds) {
  const TShellNotifyEvents set{neCreate, neOther};
  for (int ordinal = 0; ordinal < kShellNotifyEventCount; ++ordinal) {
    const auto kind = static_cast<TShellNotifyEvent>(ordinal);
    EXPECT_EQ(set.Contains(kind), kind == neCreate || kind == neOther) << EventName(kind);
  }
}

TEST(DecodeShellEventTest, EveryKindsBitDecodesToIt) {
  // Stops before neOther, which has no shell bit to decode from.
  for (int ordinal = 0; ordinal < neOther; ++ordinal) {
    const auto kind = static_cast<TShellNotifyEvent>(ordinal);
    EXPECT_EQ(DecodeShellEvent(ShellEventBit(kind)), kind) << EventName(kind);
    // The shell may set the top bit as a flag.
    EXPECT_EQ(DecodeShellEvent(ShellEventBit(kind) | 0x80000000u), kind) << EventName(kind);
  }
}

TEST(DecodeShellEventTest, AnythingButExactlyOneKnownBitIsOther) {
  // After the top flag is ignored, 0 and 0x80000000 have no bit left, 3 and 0x7FFFFFFF have
  // several, and 0x00040000 and 0x10000000 have a single bit that belongs to no kind.
  for (std::uint32_t id : {0u, 0x80000000u, 0x00000003u, 0x00040000u, 0x7FFFFFFFu, 0x10000000u}) {
    EXPECT_EQ(DecodeShellEvent(id), neOther) << std::hex << id;
  }
}

TEST(EventNameTest, GivesTheEnumeratorsIdentifier) {
  EXPECT_EQ(EventName(neAssocChanged), "neAssocChanged");
  EXPECT_EQ(EventName(neDriveAddGUI), "neDriveAddGUI");
  EXPECT_EQ(EventName(neUpdateItem), "neUpdateItem");
  EXPECT_EQ(EventName(neOther), "neOther");
  std::set<std::string> names;
  for (int ordinal = 0; ordinal < kShellNotifyEventCount; ++ordinal) {
    const std::string name = EventName(static_cast<TShellNotifyEvent>(ordinal));
    EXPECT_TRUE(name.starts_with("ne")) << name;
    names.insert(name);
  }
  // A set drops duplicates, so the sizes agree only when no two kinds share a name.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kShellNotifyEventCount));
}

}  // namespace
}  // namespace replivo
