#!/usr/bin/env python3
"""Starts the real program (or a peer tool) for the benchmarks, drives it and prints what
it measured as one line of NAME=VALUE pairs. Times are taken with the monotonic clock in
this process; the log is the program's standard error, written to a file and read every
few milliseconds, so the program never waits for its reader.

    drive.py tree ROOT FOLDERS FILES SIZE
        makes FILES files of SIZE random bytes spread evenly over FOLDERS folders, 100
        folders to a group: ROOT/g000/d00000/f0000000.dat
    drive.py generate FOLDER COUNT
        creates COUNT empty files in FOLDER as fast as it can; prints "START END"
    drive.py clone --tree T --storage S ...
        starts the program (real time on, storage S empty, T listed) and waits until every
        file of T has its copy in S; checks the contents of some of them
    drive.py append ROOT
        appends one line to every file below ROOT
    drive.py reclone --tree T --storage S ...
        starts the program (real time on, S holding copies of an earlier state of T) and
        waits until every copy has its source's size; checks the contents of some of them
        and counts the files below S's versions folder
    drive.py scan ...
        starts the program and waits for "Folder scan complete"
    drive.py burst --tree T --watched W --storage S ...
        starts the program on the empty folder W, lets it settle, runs cp -r T W/ and waits
        until every file of the copied tree has its copy in S
    drive.py intake --watched W --count N [--peer inotifywait] ...
        starts the program (or inotifywait -m -r), lets it settle, creates N files in W and
        counts the change reports it logs until they stop
    drive.py latency --watched W --copies C --count K [--peer lsyncd] ...
        starts the program (or lsyncd), lets it settle, then K times writes a new file in W
        and waits until its copy below C has the same contents
    drive.py versions ROOT FILES COUNT DAYS
        makes COUNT versions of FILES files, made at random times over the last DAYS days:
        ROOT/g000/d00000/f0000000.txt/<version name>, each file's modification time its
        version's (for a peer that removes by age)
    drive.py history STORAGE TREE FOLDERS FILES STATES SIZE
        makes a storage folder as the program leaves it after every file of TREE was copied
        STATES times: FILES files of SIZE bytes in FOLDERS folders (named as by `tree`),
        each with STATES - 1 versions named by when they were replaced, its last state as
        the copy in the mirror, a history record per folder with the first state's
        "placed" line, and TREE itself holding the last states (links to the copies); the
        states a day apart, each file's at its own moment of the day. Prints the number of
        the middle state (0 the oldest) and the local time "YYYY-MM-DD HH:MM:SS" at which
        every file held it
    drive.py days ROOT COUNT
        prints N such that `find ROOT -type f -mtime +N` finds about COUNT files
    drive.py thin ...
        starts the program, waits for the line of the versions it removed (the scan's end
        starts a run, whose end starts the thinning); prints the time to it and the count
    drive.py monitor --count N ...
        starts the program, waits for "Replivo started." and then until it holds inotify
        watches on N folders; prints the time to that
    drive.py queuesave --watched W ...
        starts the program (its data folder holding a queue file), waits for "Replivo
        started.", then writes a new file in W every second until the queue file has been
        replaced (the change is queued, and the whole queue saved); prints the time from
        the first file to that and the peak resident memory (VmHWM) before and after it
    drive.py deletions --tree T --storage S [--peer inotifywait] ...
        starts the program (real time on, T inside a listed folder, S empty), waits until
        every file of T has its copy in S, then removes T with rm -rf and waits until the
        history records in S tell of every file and folder of T as deleted; prints how long
        rm took and the time from its end to the look that found the last record line.
        With --peer inotifywait: inotifywait -m -r -e delete on T's folder instead, until
        it printed every deletion
    drive.py startup --data D
        starts the program under /usr/bin/time, waits for "Replivo started.", ends it with
        SIGTERM; prints the time to the start, the peak resident memory of the whole run and
        the peak up to "Replivo started." (VmHWM then)

The program's data folder (settings.dat, folders.dat) is written by the calling script.
Every program run ends with SIGTERM; its exit status and, when the program prints it, its
"ui-heartbeat worst-gap-ms=N" line are part of the result (gap=n/a when it does not).
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

POLL = 0.01  # seconds between two looks at a log or a folder
STOP_LIMIT = 600  # seconds a program may take to end after SIGTERM
HEARTBEAT = re.compile(rb"ui-heartbeat worst-gap-ms=(\d+)")


def fail(message, log=None):
    text = f"drive.py: {message}"
    if log is not None:
        text += "\n--- last lines of " + log.path + ":\n" + log.tail()
    raise SystemExit(text)


class Log:
    """A log file that another process appends to, read as whole lines as they come."""

    def __init__(self, path):
        self.path = path
        self.file = None
        self.carry = b""

    def new_lines(self):
        """The complete lines written since the last call, as one bytes block."""
        if self.file is None:
            try:
                self.file = open(self.path, "rb")
            except FileNotFoundError:
                return b""
        data = self.file.read()
        if not data:
            return b""
        data = self.carry + data
        cut = data.rfind(b"\n") + 1
        self.carry = data[cut:]
        return data[:cut]

    def tail(self, lines=30):
        try:
            with open(self.path, "rb") as whole:
                return b"".join(whole.readlines()[-lines:]).decode(errors="replace")
        except OSError as error:
            return str(error)


class Started:
    """A started process whose output goes to files; ended by SIGTERM, or SIGKILL at an error."""

    def __init__(self, argv, env, log_path, out_path=None):
        self.log = Log(log_path)
        self.out = Log(out_path) if out_path else None
        self.argv = argv
        self.marks = {}  # log text -> when it was first seen
        err = open(log_path, "wb")
        out = open(out_path, "wb") if out_path else subprocess.DEVNULL
        self.began = time.monotonic()
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
        err.close()
        if out_path:
            out.close()

    def check_alive(self):
        if self.proc.poll() is not None:
            fail(f"{os.path.basename(self.argv[0])} ended early with status {self.proc.returncode}", self.log)

    def look(self, log=None):
        """The new lines of the log; notes when each awaited text first shows."""
        block = (log or self.log).new_lines()
        if block:
            now = time.monotonic()
            for needle, seen in self.marks.items():
                if seen is None and needle in block:
                    self.marks[needle] = now
        return block

    def mark(self, needle):
        """Notes from now on when the text first shows in the log; see seconds_to."""
        self.marks[needle] = None

    def seconds_to(self, needle):
        seen = self.marks.get(needle)
        return "n/a" if seen is None else f"{seen - self.began:.3f}"

    def wait_for_line(self, needle, limit=300, log=None):
        """Waits for a log line holding the bytes; returns the time it was seen."""
        deadline = time.monotonic() + limit
        while True:
            block = self.look(log)
            now = time.monotonic()
            if needle in block:
                return now
            self.check_alive()
            if now > deadline:
                fail(f"no line with {needle!r} within {limit} s", log)
            time.sleep(POLL)

    def stop(self, pid=None):
        """SIGTERM, then waits for the end; returns the exit status."""
        os.kill(pid or self.proc.pid, signal.SIGTERM)
        try:
            return self.proc.wait(STOP_LIMIT)
        except subprocess.TimeoutExpired:
            fail(f"still running {STOP_LIMIT} s after SIGTERM", self.log)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def heartbeat(self):
        with open(self.log.path, "rb") as whole:
            found = HEARTBEAT.findall(whole.read())
        return found[-1].decode() if found else "n/a"


def program_env(args):
    # The caller's own XDG folders would put its cache folder (excluded by default) and
    # trash into the program's rules: it sees the run's home folder and nothing else.
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "REPLIVO_UI_HEARTBEAT",
                           "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME")}
    env["QT_QPA_PLATFORM"] = "offscreen"
    runtime = os.path.join(args.work, "run")
    home = os.path.join(args.work, "home")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.chmod(runtime, 0o700)
    os.makedirs(home, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    env["HOME"] = home
    if args.heartbeat:
        env["REPLIVO_UI_HEARTBEAT"] = "1"
    return env


def start_program(args, name="replivo", wrapper=()):
    argv = list(wrapper) + [args.bin, "--data-dir", args.data]
    if not args.window:
        argv.insert(len(wrapper) + 1, "--no-window")
    return Started(argv, program_env(args), os.path.join(args.work, name + ".log"))


def end_program(program, pid=None):
    """Ends the program; returns "exit=N gap=G"."""
    status = program.stop(pid)
    return f"exit={status} gap={program.heartbeat()}"


def files_below(root):
    found = []
    for folder, folders, names in os.walk(root):
        folders.sort()
        found.extend(os.path.join(folder, name) for name in sorted(names))
    return found


def copy_of(storage, path):
    return storage + path if path.startswith("/") else os.path.join(storage, path)


def wait_for_files(paths, program, limit):
    """Waits until every path exists; returns the time of the look that found the last one.
    Copies are written under another name and renamed, so a path that exists is whole."""
    done = 0
    deadline = time.monotonic() + limit
    while True:
        while done < len(paths) and os.path.lexists(paths[done]):
            done += 1
        now = time.monotonic()
        if done == len(paths):
            return now
        program.look()
        program.check_alive()
        if now > deadline:
            fail(f"{len(paths) - done} of {len(paths)} copies missing after {limit} s, first {paths[done]}", program.log)
        time.sleep(POLL)


def same_contents(a, b):
    with open(a, "rb") as one, open(b, "rb") as other:
        return one.read() == other.read()


def spot_check(sources, storage, program, count=100):
    rng = random.Random(len(sources))
    for source in rng.sample(sources, min(count, len(sources))):
        if not same_contents(source, copy_of(storage, source)):
            fail(f"the copy of {source} differs from it", program.log)


def settle_by_copy(program, watched, copies, limit=120):
    """Writes a probe file and waits for its copy: the watcher and the copying are live."""
    probe = os.path.join(watched, "probe.txt")
    with open(probe, "w") as file:
        file.write("probe\n")
    wait_for_files([os.path.join(copies, "probe.txt")], program, limit)
    time.sleep(0.5)  # the end of the run that copied it


def run_tree(args):
    rng = random.Random(20261215)
    per_folder, extra = divmod(args.files, args.folders)
    number = 0
    for index in range(args.folders):
        folder = os.path.join(args.root, f"g{index // 100:03d}", f"d{index:05d}")
        os.makedirs(folder)
        for _ in range(per_folder + (1 if index < extra else 0)):
            with open(os.path.join(folder, f"f{number:07d}.dat"), "wb") as file:
                if args.size:
                    file.write(rng.randbytes(args.size))
            number += 1


def version_name(seconds):
    whole = time.gmtime(int(seconds))
    return time.strftime("%Y-%m-%dT%H-%M-%S", whole) + f".{int(seconds * 1000) % 1000:03d}Z.txt"


def run_versions(args):
    rng = random.Random(20261216)
    now = time.time()
    for index in range(args.count):
        file = index % args.files
        folder = os.path.join(args.root, f"g{file // 10000:03d}", f"d{file // 100:05d}", f"f{file:07d}.txt")
        os.makedirs(folder, exist_ok=True)
        made = now - rng.uniform(0, args.days * 86400)
        path = os.path.join(folder, version_name(made))
        with open(path, "wb") as out:
            out.write(b"v" * 64)
        os.utime(path, (made, made))


HISTORY_HEADER = (b"# Replivo: when this storage folder held each copy of the folder's files, and when they were "
                  b"deleted at the source (UTC)\n")
DAY_MS = 86400 * 1000


def name_time_text(ms):
    """A time as version names and history records write it: 2026-12-16T13-10-00.250Z."""
    return time.strftime("%Y-%m-%dT%H-%M-%S", time.gmtime(ms // 1000)) + f".{ms % 1000:03d}Z"


def state_bytes(number, state, size):
    """The content of a file's state: told apart from every other by its first line."""
    head = f"file {number} state {state}\n".encode()
    return (head + b"." * size)[:size] if size >= len(head) else head[:size]


def history_folder(job):
    """One folder of the tree, its copies, versions and history record."""
    storage, tree, index, first, count, states, size, base_ms = job
    rng = random.Random(index)
    relative = os.path.join(f"g{index // 100:03d}", f"d{index:05d}")
    mirror = storage + os.path.join(tree, relative)
    versions = os.path.join(storage, ".replivo-versions") + os.path.join(tree, relative)
    source = os.path.join(tree, relative)
    for folder in (mirror, versions, source):
        os.makedirs(folder, exist_ok=True)
    record = [HISTORY_HEADER]
    for number in range(first, first + count):
        name = f"f{number:07d}.dat"
        # When each state became the newest: the first was placed, each later one
        # replaced the one before it; a file's states at the same moment of their days.
        offset = rng.randrange(DAY_MS // 2)
        began = [base_ms + state * DAY_MS + offset for state in range(states)]
        made = [at - 1000 for at in began]  # the content's own time, just before its copy
        record.append(f"{name_time_text(began[0])} placed {size} {made[0] * 1000000} {name}\n".encode())
        own = os.path.join(versions, name)
        if states > 1:
            os.mkdir(own)
        for state in range(states):
            if state + 1 < states:
                path = os.path.join(own, f"replaced {name_time_text(began[state + 1])}.dat")
            else:
                path = os.path.join(mirror, name)
            with open(path, "wb") as out:
                out.write(state_bytes(number, state, size))
            os.utime(path, ns=(made[state] * 1000000, made[state] * 1000000))
        os.link(os.path.join(mirror, name), os.path.join(source, name))
    with open(os.path.join(versions, ".replivo-history"), "wb") as out:
        out.write(b"".join(record))


def run_history(args):
    import multiprocessing
    states = max(1, args.states)
    # The newest state began a day ago, the first `states` days before that.
    base_ms = (int(time.time()) // 86400 - states) * DAY_MS
    per_folder, extra = divmod(args.files, args.folders)
    jobs = []
    first = 0
    for index in range(args.folders):
        count = per_folder + (1 if index < extra else 0)
        jobs.append((args.storage, args.tree, index, first, count, states, args.size, base_ms))
        first += count
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        for _ in pool.imap_unordered(history_folder, jobs, chunksize=4):
            pass
    # Every file's middle state began before three quarters of its day, the next after it.
    middle = states // 2
    at = (base_ms + middle * DAY_MS + DAY_MS * 3 // 4) // 1000
    print(middle, time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(at)))


def run_days(args):
    now = time.time()
    ages = sorted(((now - os.lstat(path).st_mtime) // 86400 for path in files_below(args.root)), reverse=True)
    if args.count <= 0 or not ages:
        print(10 ** 6)
        return
    # -mtime +N: whole days of age above N.
    print(int(ages[min(args.count, len(ages)) - 1]) - 1)


def run_thin(args):
    program = start_program(args)
    try:
        program.mark(b"Replivo started.")
        program.mark(b"Folder scan complete")
        needle = b"Earlier versions removed: "
        deadline = time.monotonic() + args.limit
        while True:
            block = program.look()
            at = block.find(needle)
            if at >= 0:
                seen = time.monotonic()
                count = block[at + len(needle):].split(b" ", 1)[0].decode()
                break
            program.check_alive()
            if time.monotonic() > deadline:
                fail(f"no line with {needle!r} within {args.limit} s", program.log)
            time.sleep(POLL)
        print(f"seconds={seen - program.began:.3f} started={program.seconds_to(b'Replivo started.')} "
              f"scanned={program.seconds_to(b'Folder scan complete')} removed={count} {end_program(program)}")
    finally:
        program.kill()


def run_generate(args):
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
    folder = args.folder
    start = time.monotonic()
    for index in range(args.count):
        os.close(os.open(f"{folder}/f{index:07d}", flags, 0o644))
    print(f"{start:.6f} {time.monotonic():.6f}")


def run_clone(args):
    sources = files_below(args.tree)
    expected = [copy_of(args.storage, path) for path in sources]
    program = start_program(args)
    try:
        program.mark(b"Replivo started.")
        program.mark(b"Folder scan complete")
        done = wait_for_files(expected, program, args.limit)
        seconds = done - program.began
        spot_check(sources, args.storage, program)
        # Besides the copies, the storage folder holds the file that tells it from others,
        # and the versions folder with each folder's history record.
        versions = os.path.join(args.storage, ".replivo-versions") + os.sep
        copies = len([path for path in files_below(args.storage)
                      if os.path.basename(path) != ".replivo-storage" and not path.startswith(versions)])
        if copies != len(sources):
            fail(f"{copies} files in the storage folder for {len(sources)} sources", program.log)
        print(f"seconds={seconds:.3f} started={program.seconds_to(b'Replivo started.')} "
              f"scanned={program.seconds_to(b'Folder scan complete')} files={len(sources)} {end_program(program)}")
    finally:
        program.kill()


def run_append(args):
    for path in files_below(args.root):
        with open(path, "ab") as file:
            file.write(b"one more line\n")


def wait_for_sizes(sources, expected, program, limit):
    """Waits until every copy has its source's size; returns the time of the last look."""
    sizes = [os.path.getsize(path) for path in sources]
    done = 0
    deadline = time.monotonic() + limit
    while True:
        while done < len(expected):
            try:
                if os.path.getsize(expected[done]) != sizes[done]:
                    break
            except FileNotFoundError:
                break
            done += 1
        now = time.monotonic()
        if done == len(expected):
            return now
        program.look()
        program.check_alive()
        if now > deadline:
            fail(f"{len(expected) - done} of {len(expected)} copies not replaced after {limit} s, "
                 f"first {expected[done]}", program.log)
        time.sleep(POLL)


def run_reclone(args):
    sources = files_below(args.tree)
    expected = [copy_of(args.storage, path) for path in sources]
    program = start_program(args)
    try:
        program.mark(b"Folder scan complete")
        done = wait_for_sizes(sources, expected, program, args.limit)
        seconds = done - program.began
        spot_check(sources, args.storage, program)
        versions = len([path for path in files_below(os.path.join(args.storage, ".replivo-versions"))
                        if os.path.basename(path) != ".replivo-history"])
        print(f"seconds={seconds:.3f} scanned={program.seconds_to(b'Folder scan complete')} "
              f"files={len(sources)} versions={versions} {end_program(program)}")
    finally:
        program.kill()


def run_scan(args):
    program = start_program(args)
    try:
        seen = program.wait_for_line(b"Folder scan complete", args.limit)
        print(f"seconds={seen - program.began:.3f} {end_program(program)}")
    finally:
        program.kill()


def run_burst(args):
    sources = files_below(args.tree)
    target = os.path.join(args.watched, os.path.basename(args.tree.rstrip("/")))
    expected = [copy_of(args.storage, target + path[len(args.tree.rstrip("/")):]) for path in sources]
    program = start_program(args)
    try:
        program.wait_for_line(b"Folder scan complete", args.limit)
        settle_by_copy(program, args.watched, copy_of(args.storage, args.watched))
        cp_end = {}
        began = time.monotonic()
        cp = subprocess.Popen(["cp", "-r", args.tree, args.watched + "/"])

        def stamp_end():
            cp.wait()
            cp_end["at"] = time.monotonic()

        waiter = threading.Thread(target=stamp_end)
        waiter.start()
        done = wait_for_files(expected, program, args.limit)
        waiter.join()
        if cp.returncode != 0:
            fail(f"cp -r ended with status {cp.returncode}")
        spot_check([target + path[len(args.tree.rstrip("/")):] for path in sources], args.storage, program)
        print(f"seconds={done - began:.3f} cp={cp_end['at'] - began:.3f} {end_program(program)}")
    finally:
        program.kill()


def run_intake(args):
    watched = args.watched.rstrip("/")
    if args.peer == "inotifywait":
        events = "create,delete,moved_from,moved_to,move_self,delete_self,modify,close_write"
        peer = Started(["stdbuf", "-oL", "inotifywait", "-m", "-r", "-e", events, watched],
                       dict(os.environ), os.path.join(args.work, "inotifywait.err"),
                       os.path.join(args.work, "inotifywait.out"))
        peer.wait_for_line(b"Watches established", args.limit)
        reports = peer.out
        program = peer
        probe_report = b" CREATE probe\n"
    else:
        program = start_program(args)
        program.wait_for_line(b"Folder scan complete", args.limit)
        reports = program.log
        probe_report = f" => {watched}/probe\n".encode()
    generator = None
    try:
        open(os.path.join(watched, "probe"), "w").close()
        program.wait_for_line(probe_report, args.limit, log=reports)
        time.sleep(1.0)
        reports.new_lines()  # the probe's other reports
        generator = subprocess.Popen([sys.executable, os.path.abspath(__file__), "generate", watched, str(args.count)],
                                     stdout=subprocess.PIPE, text=True)
        counted = 0
        last = None
        overflow = False
        while True:
            block = reports.new_lines()
            now = time.monotonic()
            if block:
                added = block.count(b"\n") if args.peer else block.count(b" => ")
                overflow = overflow or b"Too many changes at once" in block or b"Q_OVERFLOW" in block
                if added:
                    counted += added
                    last = now
            program.check_alive()
            if generator.poll() is not None:
                if counted >= args.expect:
                    break
                if now - (last or now) > args.quiet:
                    break
            time.sleep(POLL)
        start, end = (float(word) for word in generator.communicate()[0].split())
        if generator.returncode != 0:
            fail(f"the generator ended with status {generator.returncode}")
        seconds = last - start
        result = (f"reports={counted} seconds={seconds:.3f} rate={counted / seconds:.0f} "
                  f"generator={end - start:.3f} behind={last - end:.3f} overflow={'yes' if overflow else 'no'}")
        if args.peer:
            peer.stop()
            print(result)
        else:
            print(f"{result} {end_program(program)}")
    finally:
        if generator is not None and generator.poll() is None:
            generator.kill()
        program.kill()


def run_latency(args):
    watched = args.watched.rstrip("/")
    if args.peer == "lsyncd":
        config = os.path.join(args.work, "lsyncd.conf")
        with open(config, "w") as file:
            file.write('settings { nodaemon = true, insist = true }\n'
                       f'sync {{ default.rsync, source = "{watched}", target = "{args.copies}", delay = 0 }}\n')
        program = Started(["lsyncd", config], dict(os.environ), os.path.join(args.work, "lsyncd.log"))
    else:
        program = start_program(args)
        program.wait_for_line(b"Folder scan complete", args.limit)
    try:
        settle_by_copy(program, watched, args.copies, args.limit)
        rng = random.Random(args.seed)
        samples = []
        for index in range(args.count):
            name = f"sample-{args.seed}-{index}.txt"
            contents = rng.randbytes(rng.randint(100, 8000))
            copy = os.path.join(args.copies, name)
            began = time.monotonic()
            with open(os.path.join(watched, name), "wb") as file:
                file.write(contents)
            deadline = began + args.limit
            while True:
                try:
                    with open(copy, "rb") as file:
                        if file.read() == contents:
                            break
                except FileNotFoundError:
                    pass
                program.check_alive()
                if time.monotonic() > deadline:
                    fail(f"no identical copy of {name} after {args.limit} s", program.log)
                time.sleep(0.005)
            samples.append(time.monotonic() - began)
            time.sleep(rng.uniform(0.2, 0.7))
        result = "samples=" + ",".join(f"{sample:.3f}" for sample in samples)
        if args.peer:
            program.stop()
            print(result)
        else:
            print(f"{result} {end_program(program)}")
    finally:
        program.kill()


def child_of(pid):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                return int(entry)
    return None


def inotify_watches(pid):
    """How many folders the process has inotify watches on."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") != "anon_inode:inotify":
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                count += sum(1 for line in info if line.startswith("inotify wd:"))
        except OSError:
            continue
    return count


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"^VmHWM:\s*(\d+)", status.read(), re.M).group(1))


def run_monitor(args):
    program = start_program(args)
    try:
        program.wait_for_line(b"Replivo started.", args.limit)
        deadline = time.monotonic() + args.limit
        while inotify_watches(program.proc.pid) < args.count:
            program.look()
            program.check_alive()
            if time.monotonic() > deadline:
                fail(f"fewer than {args.count} folders watched within {args.limit} s", program.log)
            time.sleep(POLL)
        print(f"seconds={time.monotonic() - program.began:.3f} {end_program(program)}")
    finally:
        program.kill()


def run_queuesave(args):
    queue_file = os.path.join(args.data, "queue.dat")
    program = start_program(args)
    try:
        program.wait_for_line(b"Replivo started.", args.limit)
        before = os.stat(queue_file).st_ino
        peak_before = peak_kib(program.proc.pid)
        began = time.monotonic()
        deadline = began + args.limit
        written = 0
        while os.stat(queue_file).st_ino == before:
            if time.monotonic() >= began + written:
                with open(os.path.join(args.watched, f"new{written:04d}.txt"), "wb") as file:
                    file.write(b"x")
                written += 1
            program.look()
            program.check_alive()
            if time.monotonic() > deadline:
                fail(f"the queue file was not saved within {args.limit} s", program.log)
            time.sleep(POLL)
        seconds = time.monotonic() - began
        peak_after = peak_kib(program.proc.pid)
        print(f"seconds={seconds:.3f} peak_before_kib={peak_before} peak_after_kib={peak_after} "
              f"{end_program(program)}")
    finally:
        program.kill()


def history_record(storage, folder):
    """The history record of the source folder in the storage folder."""
    return os.path.join(storage, ".replivo-versions") + folder + "/.replivo-history"


def deleted_in(record):
    """The names that complete lines of a history record say were deleted."""
    try:
        with open(record, "rb") as file:
            data = file.read()
    except FileNotFoundError:
        return set()
    names = set()
    for line in data.split(b"\n")[:-1]:
        parts = line.split(b" ", 2)
        if len(parts) == 3 and parts[1] == b"deleted":
            names.add(parts[2].decode(errors="surrogateescape"))
    return names


def entries_below(tree):
    """Each folder at or above the tree's entries, with the names of the tree's entries in it."""
    tree = tree.rstrip("/")
    below = {os.path.dirname(tree): {os.path.basename(tree)}}
    for folder, folders, names in os.walk(tree):
        below[folder] = set(folders) | set(names)
    return below


def run_deletions(args):
    tree = args.tree.rstrip("/")
    expected = entries_below(tree)
    entries = sum(len(names) for names in expected.values())
    if args.peer == "inotifywait":
        program = Started(["stdbuf", "-oL", "inotifywait", "-m", "-r", "-e", "delete", os.path.dirname(tree)],
                          dict(os.environ), os.path.join(args.work, "inotifywait.err"),
                          os.path.join(args.work, "inotifywait.out"))
        program.wait_for_line(b"Watches established", args.limit)
    else:
        sources = files_below(tree)
        program = start_program(args)
        wait_for_files([copy_of(args.storage, path) for path in sources], program, args.limit)
    try:
        time.sleep(1.0)  # the run that copied the last files ends; the peer settles
        began = time.monotonic()
        subprocess.run(["rm", "-rf", tree], check=True)
        removed = time.monotonic()
        deadline = removed + args.limit
        reported = 0
        while True:
            if args.peer:
                reported += program.out.new_lines().count(b"\n")
                done = reported >= entries
            else:
                for folder in [folder for folder, names in expected.items()
                               if names <= deleted_in(history_record(args.storage, folder))]:
                    del expected[folder]
                done = not expected
            now = time.monotonic()
            if done:
                break
            program.look()
            program.check_alive()
            if now > deadline:
                fail(f"not every deletion told within {args.limit} s", program.log)
            time.sleep(POLL)
        result = f"seconds={now - removed:.3f} rm={removed - began:.3f} entries={entries}"
        if args.peer:
            program.stop()
            print(result)
        else:
            print(f"{result} {end_program(program)}")
    finally:
        program.kill()


def run_startup(args):
    peak_file = os.path.join(args.work, "peak")
    program = start_program(args, wrapper=["/usr/bin/time", "-f", "%M", "-o", peak_file])
    try:
        seen = program.wait_for_line(b"Replivo started.", args.limit)
        pid = child_of(program.proc.pid)
        if pid is None:
            fail("the program under /usr/bin/time has gone", program.log)
        # The peak so far, to tell the start's share from the end's (which saves the queue).
        with open(f"/proc/{pid}/status") as status:
            started_peak = re.search(r"^VmHWM:\s*(\d+)", status.read(), re.M).group(1)
        ended = end_program(program, pid)
        with open(peak_file) as file:
            peak = file.read().split()[-1]
        print(f"seconds={seen - program.began:.3f} peak_kib={peak} started_peak_kib={started_peak} {ended}")
    finally:
        program.kill()


def main():
    # A terminated run ends its programs too (the finally clauses).
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    tree = commands.add_parser("tree")
    tree.add_argument("root")
    tree.add_argument("folders", type=int)
    tree.add_argument("files", type=int)
    tree.add_argument("size", type=int)
    append = commands.add_parser("append")
    append.add_argument("root")
    versions = commands.add_parser("versions")
    versions.add_argument("root")
    versions.add_argument("files", type=int)
    versions.add_argument("count", type=int)
    versions.add_argument("days", type=float)
    history = commands.add_parser("history")
    history.add_argument("storage")
    history.add_argument("tree")
    history.add_argument("folders", type=int)
    history.add_argument("files", type=int)
    history.add_argument("states", type=int)
    history.add_argument("size", type=int)
    days = commands.add_parser("days")
    days.add_argument("root")
    days.add_argument("count", type=int)
    generate = commands.add_parser("generate")
    generate.add_argument("folder")
    generate.add_argument("count", type=int)
    for name in ("clone", "reclone", "scan", "burst", "intake", "latency", "startup", "thin", "monitor", "queuesave",
                 "deletions"):
        command = commands.add_parser(name)
        command.add_argument("--bin", required=True, help="the replivo binary")
        command.add_argument("--data", required=True, help="its data folder")
        command.add_argument("--work", required=True, help="a folder for logs and the runtime folder")
        command.add_argument("--window", action="store_true", help="show the window (offscreen)")
        command.add_argument("--heartbeat", action="store_true", help="REPLIVO_UI_HEARTBEAT=1")
        command.add_argument("--limit", type=float, default=600, help="seconds to wait for any one thing")
        command.add_argument("--tree")
        command.add_argument("--storage")
        command.add_argument("--watched")
        command.add_argument("--copies")
        command.add_argument("--count", type=int, default=0)
        command.add_argument("--expect", type=int, default=0, help="reports to wait for")
        command.add_argument("--quiet", type=float, default=3, help="seconds without a report that end the count")
        command.add_argument("--seed", type=int, default=1)
        command.add_argument("--peer")
    args = parser.parse_args()
    {"tree": run_tree, "append": run_append, "generate": run_generate, "clone": run_clone, "reclone": run_reclone,
     "scan": run_scan, "burst": run_burst, "intake": run_intake, "latency": run_latency, "startup": run_startup,
     "monitor": run_monitor, "queuesave": run_queuesave, "deletions": run_deletions,
     "thin": run_thin, "versions": run_versions, "days": run_days,
     "history": run_history}[args.command](args)


if __name__ == "__main__":
    main()
