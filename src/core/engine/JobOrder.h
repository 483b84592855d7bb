#pragma once

namespace replivo {

// The kinds of work on the storage folder that must be ordered against each other.
enum class StorageJob { Restore, Thinning, CloneRun };

// What is under way when a job is asked for.
struct JobsUnderWay {
  bool restore = false;   // asked for and not ended: waiting to begin, writing, or at a question
  bool thinning = false;  // a thinning pass runs
  bool cloneRun = false;  // a clone run goes, also one asked to stop that is still on its file
};

struct JobStart {
  bool now = false;  // it starts now; otherwise it waits for what holds it up to end
  // The clone run that goes is to stop after the file in hand, and go on once the job that
  // asked it to has ended.
  bool pauseCloneRun = false;

  bool operator==(const JobStart&) const = default;
};

// The order of the work on the storage folder. A restore and a thinning pass never run at
// once: thinning removes the version files a restore may be reading, and a restore in
// place writes versions into the same folders. While a restore is under way no clone run
// copies: the copies it would make are of the files the restore is writing, and it would
// replace the very copies the restore reads from; such files stay queued and are copied
// once the restore ends. So a restore waits for a thinning pass and for the clone run that
// goes, which is asked to stop after its file in hand; a thinning pass or a clone run asked
// for while a restore is under way (also one still waiting to begin, so that a stream of
// live copies can never hold it off) waits for the restore's end. Clone runs and thinning
// passes go side by side, as they always did: one only adds versions, the other removes
// old ones. One restore at a time: a second waits for the first.
JobStart WhenToStart(StorageJob asked, const JobsUnderWay& underWay);

}  // namespace replivo
