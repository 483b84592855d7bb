#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace replivo {

// Qt hands a call to another thread through that thread's event queue and, for a blocking
// call, a semaphore: both inside the Qt libraries. Debian's Qt is not built for
// ThreadSanitizer, so in that build it cannot see that the call runs after the caller's
// earlier work, nor that a blocking call has ended before the caller goes on, and it would
// report the data handed over as raced. These marks tell it what Qt guarantees; in every
// other build they are empty.
namespace handover {

#if defined(__SANITIZE_THREAD__)
inline void Give(QObject* receiver) { __tsan_release(receiver); }
inline void Take(QObject* receiver) { __tsan_acquire(receiver); }
// The queued copy of the call is written while Qt posts it and read by the receiver: it
// belongs to the hand-over, not to either thread.
struct PostingScope {
  PostingScope() { AnnotateIgnoreWritesBegin(__FILE__, __LINE__); }
  ~PostingScope() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
};
#else
inline void Give(QObject*) {}
inline void Take(QObject*) {}
struct PostingScope {};
#endif

// Held while the receiver runs the call; also when the call throws.
class RunningScope {
 public:
  explicit RunningScope(QObject* receiver) : receiver_(receiver) { Take(receiver_); }
  ~RunningScope() { Give(receiver_); }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  QObject* receiver_;
};

}  // namespace handover

// QMetaObject::invokeMethod for a call run on the receiver's thread (Qt::QueuedConnection
// or Qt::BlockingQueuedConnection), with the hand-over marked as above.
template <typename Call>
void InvokeOnThreadOf(QObject* receiver, Call call, Qt::ConnectionType type) {
  handover::Give(receiver);
  {
    [[maybe_unused]] handover::PostingScope posting;
    QMetaObject::invokeMethod(
        receiver,
        [receiver, call = std::move(call)]() mutable {
          handover::RunningScope running(receiver);
          call();
        },
        type);
  }
  if (type == Qt::BlockingQueuedConnection) handover::Take(receiver);
}

// Emits a signal whose receiver runs on another thread (a queued connection): Qt makes
// the queued copy of its arguments here and the receiver reads it there, which is marked
// as above. Only for signals no slot receives directly: its writes would go unchecked.
template <typename Emit>
void EmitToOtherThread(Emit emitSignal) {
  [[maybe_unused]] handover::PostingScope posting;
  emitSignal();
}

}  // namespace replivo
