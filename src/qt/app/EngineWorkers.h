#pragma once

#include <QObject>

#include "engine/CloneIndex.h"
#include "engine/CloneOptions.h"
#include "engine/CloneRun.h"
#include "engine/EngineState.h"
#include "engine/FolderScan.h"
#include "engine/LogBuffer.h"

namespace replivo {

// Runs clone runs on the thread it lives on. Run is called through the event queue; it
// steps the run to its end and reports how it ended, never waiting for the UI thread.
class CloneWorker : public QObject {
  Q_OBJECT

 public:
  CloneWorker(EngineState& state, CloneIndex& index, const SharedCloneOptions& options, LogBuffer& log)
      : state_(state), index_(index), options_(options), log_(log) {}

  void Run();

 signals:
  void Ended(replivo::CloneStep how);

 private:
  EngineState& state_;
  CloneIndex& index_;
  const SharedCloneOptions& options_;
  LogBuffer& log_;
};

// Runs scans of the engine's scan list on the thread it lives on, in bounded steps, so
// that a stop is noticed between them.
class ScanWorker : public QObject {
  Q_OBJECT

 public:
  // Folder entries read between two looks at the stop flag.
  static constexpr std::size_t kEntriesPerStep = 256;

  ScanWorker(EngineState& state, CloneIndex& index, const SharedCloneOptions& options, LogBuffer& log)
      : state_(state), index_(index), options_(options), log_(log) {}

  void Run();

 signals:
  void Ended(replivo::ScanStep how);

 private:
  EngineState& state_;
  CloneIndex& index_;
  const SharedCloneOptions& options_;
  LogBuffer& log_;
};

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::CloneStep)
Q_DECLARE_METATYPE(replivo::ScanStep)
