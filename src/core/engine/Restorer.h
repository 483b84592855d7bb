#pragma once

#include <string>

#include "engine/RestorePlan.h"
#include "engine/RestoreRun.h"
#include "engine/StorageCatalog.h"

namespace replivo {

// What a restore run in one go asks of whoever started it; called on the restoring thread.
class RestoreHandler : public RestoreObserver {
 public:
  // The file at the destination changed after the user was shown it: replace it or not.
  virtual bool ReplaceChangedFile(const std::string& destinationPath) = 0;
};

// A restore in one call, for a caller that can answer its questions on the spot (the
// command line, which has nobody to ask): plans the request from one read of the catalog
// and writes the plan as RestoreRun does, asking the handler about each changed file.
RestoreSummary Restore(const StorageCatalog& catalog, const RestoreRequest& request, RestoreHandler& handler);

}  // namespace replivo
