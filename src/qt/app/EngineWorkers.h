#pragma once

#include <QObject>

#include "engine/ChangeMarks.h"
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
  // partialCopyNote: the file noting the copies being written, for the next start to
  // remove what a kill left.
  // end: where in the queue its runs take their entries.
  CloneWorker(EngineState& state, ChangeMarks& index, const SharedCloneOptions& options, LogBuffer& log,
              std::string partialCopyNote, QueueEnd end)
      : state_(state),
        index_(index),
        options_(options),
        log_(log),
        partialCopyNote_(std::move(partialCopyNote)),
        end_(end) {}

  void Run();

 signals:
  void Ended(replivo::CloneStep how);

 private:
  EngineState& state_;
  ChangeMarks& index_;
  const SharedCloneOptions& options_;
  LogBuffer& log_;
  std::string partialCopyNote_;
  QueueEnd end_;
};

// Runs scans of the engine's scan list on the thread it lives on, in bounded steps, so
// that a stop is noticed between them.
class ScanWorker : public QObject {
  Q_OBJECT

 public:
  // Folder entries read between two looks at the stop flag.
  static constexpr std::size_t kEntriesPerStep = 256;

  // dataFolder: the program's own files, never scanned.
  ScanWorker(EngineState& state, ChangeMarks& index, const SharedCloneOptions& options, LogBuffer& log,
             std::string dataFolder)
      : state_(state), index_(index), options_(options), log_(log), dataFolder_(std::move(dataFolder)) {}

  void Run();

 signals:
  void Ended(replivo::ScanStep how);

 private:
  EngineState& state_;
  ChangeMarks& index_;
  const SharedCloneOptions& options_;
  LogBuffer& log_;
  std::string dataFolder_;
};

// Thins the storage folder's earlier versions on the thread it lives on: a pass over a
// large versions folder takes seconds and must never hold up the UI thread. A pass ends
// early when the program closes.
class ThinningWorker : public QObject {
  Q_OBJECT

 public:
  ThinningWorker(EngineState& state, LogBuffer& log) : state_(state), log_(log) {}

  void Run(const std::string& storageFolder, int maxAgeDays);

 signals:
  void Ended(qulonglong removed, qlonglong bytesFreed);

 private:
  EngineState& state_;
  LogBuffer& log_;
};

// What the controller does once the queue file is written.
enum class AfterSave { Nothing, StartCloneRun };

// Writes the queue file on the thread it lives on, so that a large queue never holds up
// the UI thread. Saves run one after the other, each with the queue as it is then.
class QueueFileWriter : public QObject {
  Q_OBJECT

 public:
  QueueFileWriter(EngineState& state, std::string path, LogBuffer& log)
      : state_(state), path_(std::move(path)), log_(log) {}

  void Save(AfterSave then);

 signals:
  void Saved(replivo::AfterSave then, bool saved);

 private:
  EngineState& state_;
  std::string path_;
  LogBuffer& log_;
};

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::CloneStep)
Q_DECLARE_METATYPE(replivo::ScanStep)
Q_DECLARE_METATYPE(replivo::AfterSave)
