#include "engine/FirstBackupOffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace replivo {
namespace {

struct Case {
  const char* name;
  bool completeAtStart;
  std::vector<bool> changes;  // the set-up after each change: complete or not
  std::vector<bool> offers;   // whether each change makes the offer
};

class FirstBackupOfferTest : public ::testing::TestWithParam<Case> {};

TEST_P(FirstBackupOfferTest, OffersOnceWhenTheSetUpFirstBecomesComplete) {
  const Case& c = GetParam();
  FirstBackupOffer offer;
  // The start-up's own changes, before the set-up is known, make no offer.
  EXPECT_FALSE(offer.SetUpChanged(false));
  EXPECT_FALSE(offer.SetUpChanged(true));
  offer.Start(c.completeAtStart);
  // Only the first start counts.
  offer.Start(!c.completeAtStart);
  std::vector<bool> made;
  for (const bool complete : c.changes) made.push_back(offer.SetUpChanged(complete));
  EXPECT_EQ(made, c.offers);
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, FirstBackupOfferTest,
    ::testing::Values(
        // A folder added, then the storage folder chosen: the second change completes it.
        Case{"FolderThenStorage", false, {false, true}, {false, true}},
        // More folders added after it was complete: no second offer.
        Case{"MoreFoldersLater", false, {true, true, true}, {true, false, false}},
        // Every folder removed and one added again: it was offered already.
        Case{"EmptiedAndFilledAgain", false, {true, false, true}, {true, false, false}},
        // Complete from the start: the first backup was offered or made in an earlier run.
        Case{"CompleteAtStart", true, {false, true, true}, {false, false, false}},
        Case{"NeverComplete", false, {false, false}, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replivo
