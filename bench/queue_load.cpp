// Loads a queue file into the file queue, as the program does at start, and prints the
// number of entries and the first one. Run by bench/queue.sh beside `sort -f -u`.
#include <cstdio>
#include <exception>
#include <memory>

#include "engine/EngineState.h"
#include "engine/QueueOperations.h"
#include "platform/Locale.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_queue_load QUEUE_FILE\n");
    return 2;
  }
  replivo::EngineState state;
  state.QueueFilePath = argv[1];
  state.FileQueue = std::make_unique<replivo::FileQueue>(replivo::platform::UserCollationLocale());
  try {
    replivo::LoadQueueFile(state);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  std::printf("%zu entries, first %s\n", state.FileQueue->Count(),
              state.FileQueue->Empty() ? "-" : std::string(state.FileQueue->First()).c_str());
  return 0;
}
