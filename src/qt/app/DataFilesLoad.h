#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ChangeMarks.h"
#include "engine/EngineState.h"
#include "engine/LogBuffer.h"

namespace replivo {

// What the start-up reads from the data folder, each step only after the one before it
// went through.
struct DataFiles {
  std::unique_ptr<ChangeMarks> index;
  bool partialCopiesRemoved = false;
  std::optional<std::vector<std::string>> folders;  // in the queue's order
  bool queueRead = false;
  std::string failure;  // the failing step's message; "" when every step went through
};

// Where the start-up reads them.
struct DataFilePaths {
  std::string dataFolder;
  std::string folderList;
  std::string queueFile;
};

// On the loading thread: the index, the copies a kill cut short, the folder list and the
// queue (into `state`), each step only after the one before it went through; a failing
// step ends the read with its message. `beforeQueue`, when set, runs just before the
// queue is read.
void ReadDataFiles(const DataFilePaths& paths, EngineState& state, LogBuffer& log, const std::function<void()>& beforeQueue,
                   DataFiles& loaded);

// The start-up's read of the data files, on a thread of its own, so that the window shows
// at once. Until it ends, every command that needs what they hold is kept and runs once
// they are in, in the order given, as after a start that read them on the spot.
class DataFilesLoad : public QObject {
  Q_OBJECT

 public:
  using Reader = std::function<void(DataFiles&)>;
  using Taker = std::function<void(DataFiles)>;

  // `log` takes the message of a kept command that failed.
  explicit DataFilesLoad(std::function<void(const std::string&)> log);
  ~DataFilesLoad() override;

  // `read` runs on the loading thread; `take` on this one once it ended, before the kept
  // commands.
  void Start(Reader read, Taker take);
  bool Going() const { return going_; }
  // While the load goes on: keeps the command for its end; true then.
  bool Defer(std::function<void()> command);
  // Waits for the load, then ends it here as it would have ended.
  void Wait();
  // Waits for the load and drops the kept commands: the end came without a close. What was
  // read is handed back to be closed.
  DataFiles Abandon();

 signals:
  // The files were taken and the kept commands ran.
  void Ended();

 private:
  void End();

  std::function<void(const std::string&)> log_;
  bool going_ = false;
  std::unique_ptr<QThread> thread_;
  DataFiles files_;  // written by the loading thread until it ends
  Taker take_;
  std::vector<std::function<void()>> kept_;
};

}  // namespace replivo
