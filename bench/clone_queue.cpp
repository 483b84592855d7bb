// Drains a queue file into a storage folder the way the clone worker does: head, copy,
// drop, until the queue is empty. Run by bench/copy.sh beside cp and rsync.
#include <cstdio>
#include <exception>
#include <memory>

#include "engine/EngineState.h"
#include "engine/CloneIndex.h"
#include "engine/FileCloner.h"
#include "engine/QueueOperations.h"
#include "platform/Locale.h"

namespace {

// Prints the engine's lines to stderr and counts them. Lines starting with "Creating directory"
// are counted but not printed, so the final total can exceed what stderr shows.
class CountingSink : public replivo::ActivitySink {
 public:
  void Log(const std::string& line) override {
    if (line.rfind("Creating directory", 0) != 0) std::fprintf(stderr, "%s\n", line.c_str());
    ++lines;
  }
  int lines = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_clone_queue QUEUE_FILE STORAGE_FOLDER INDEX_FILE\n");
    return 2;
  }
  replivo::EngineState state;
  state.QueueFilePath = argv[1];
  state.FileQueue = std::make_unique<replivo::FileQueue>(replivo::platform::UserCollationLocale());
  CountingSink sink;
  // The lambda refers to sink, and the index flushes in its destructor, which can still log.
  // Declared earlier, sink is destroyed later.
  replivo::CloneIndex index(argv[3], [&](const std::string& line) { sink.Log(line); });
  const replivo::CloneOptions options{argv[2], true};
  try {
    replivo::LoadQueueFile(state);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  // Taken before the loop empties the queue: with 3 files queued and CloneCount at 2 afterwards,
  // the exit code is 1.
  const auto queued = static_cast<long long>(state.FileQueue->Count());
  replivo::FileCloner cloner(state, index, sink);
  for (;;) {
    const replivo::QueueHead head = replivo::ReadQueueHead(state);
    if (head.count == 0) break;
    cloner.CloneFile(head.first, options);
    // The drop follows whatever CloneFile achieved; a failing file left at the head would be tried
    // again without end.
    replivo::DropQueueHead(state, head.first);
  }
  std::printf("%lld files, %lld bytes copied, %d log lines\n", static_cast<long long>(state.CloneCount),
              static_cast<long long>(state.CloneSize), sink.lines);
  return state.CloneCount == queued ? 0 : 1;
}
