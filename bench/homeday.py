#!/usr/bin/env python3
"""A scripted day in a home folder, for bench/homeday.sh: the real program, with its default
options and default exclusions and real-time cloning on, watches a home folder of the run's
own (HOME and the XDG folders point into it, so the defaults apply to it: the data folder
is its ~/.config/replivo, the cache folder its ~/.cache) while the programs of an ordinary
day write into it. Every step runs on a fixed schedule from the day's start, and every
byte written comes from a fixed seed, so that two runs do the same work.

    homeday.py --bin BIN --work WORK [--seconds 240] [--recording-mib 1024] ...

Before the program starts: documents and pictures, a git repository with its commits, a
browser profile whose history is an SQLite database in WAL mode, a cache folder, a trash
folder, a build folder marked as a cache by its CACHEDIR.TAG. The program then starts and
makes its first copies (not part of the day). During the day:

    browser     a row written to the history database every 200 ms (WAL, one commit each)
    cache       entries written to and removed from ~/.cache all the time
    download    60 MiB written as debian.iso.part over about 30 s, then renamed debian.iso
    office      every 10 s a save as LibreOffice makes it: the lock .~lock.report.odt#, a
                temporary file, renamed over report.odt, the lock removed
    vim         every 10 s a save as Vim makes it, with .report.txt.swp kept while editing:
                the test file 4913, report.txt renamed report.txt~, the new report.txt
                written and flushed, report.txt~ removed
    npm         a burst of 30,000 small files in node_modules, as npm install writes them
    build       20,000 object files written, then removed (make clean)
    recording   a screen recording growing to its size steadily over the whole day
    git         a commit in the repository every 40 s
    trash       a document moved to the trash

After the day the program is given time to catch up (until every file it should hold has
its copy, as it is now), then ended by SIGTERM. The figures come from the storage folder,
the program's log and counters, and /proc/<pid>/io; they are printed as NAME=VALUE lines,
one figure each, for the calling script.
"""
import argparse
import fnmatch
import multiprocessing
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402  (the Started process and its log)

KIB = 1024
MIB = 1024 * KIB
PROFILE = ".mozilla/firefox/k3x9q2lm.default-release"
VERSIONS = ".replivo-versions"
HISTORY = ".replivo-history"
MARKER = ".replivo-storage"
TAG = b"Signature: 8a477f597d28d172789f06886806bc55"

# The default exclusions' name patterns: work files of editors and browsers. A path with any
# name matching one is left out, and so is everything below a folder of such a name.
WORK_FILE_PATTERNS = (".~lock.*#", "*.swp", "*.swx", "*~", "~$*", ".#*", "*.part", "*.crdownload", "*.download",
                      "*.partial")


def log(message):
    print(f"homeday: {message}", file=sys.stderr, flush=True)


def write_file(path, data, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


class Home:
    """The paths of the run's home folder and of the storage folder beside it."""

    def __init__(self, work, storage):
        self.root = os.path.join(work, "home")
        self.storage = storage
        self.data = os.path.join(self.root, ".config", "replivo")
        self.cache = os.path.join(self.root, ".cache")
        self.trash = os.path.join(self.root, ".local", "share", "Trash")
        self.documents = os.path.join(self.root, "Documents")
        self.downloads = os.path.join(self.root, "Downloads")
        self.repo = os.path.join(self.root, "Projects", "app")
        self.build = os.path.join(self.repo, "build")
        self.target = os.path.join(self.repo, "target")  # a cache by its tag, as cargo marks it
        self.webapp = os.path.join(self.root, "Projects", "webapp")
        self.profile = os.path.join(self.root, PROFILE)
        self.recording = os.path.join(self.root, "Videos", "screencast-2027-01-06.mkv")
        self.tagged = [self.target]

    def path(self, *names):
        return os.path.join(self.root, *names)

    def mirror(self, source):
        return self.storage + source

    def excluded(self, source):
        """Whether the default exclusions keep the path (below the home folder) out."""
        for folder in [self.cache, self.trash] + self.tagged:
            if source == folder or source.startswith(folder + "/"):
                return True
        relative = os.path.relpath(source, self.root)
        return any(fnmatch.fnmatchcase(name, pattern)
                   for name in relative.split("/") for pattern in WORK_FILE_PATTERNS)

    def own(self, source):
        """The program's own data folder: never copied."""
        return source == self.data or source.startswith(self.data + "/")


# --- the home folder before the program starts ----------------------------------------

def git(repo, *args):
    subprocess.run(["git", "-C", repo, "-c", "user.name=Ann Example", "-c", "user.email=ann@example.org",
                    "-c", "init.defaultBranch=main", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def source_text(rng, number, revision):
    lines = [f"// module {number}, revision {revision}\n"]
    lines += [f"int value_{number}_{i}(void) {{ return {rng.randrange(10 ** 6)}; }}\n" for i in range(40)]
    return "".join(lines).encode()


def make_repository(home, rng):
    os.makedirs(home.repo)
    git(home.repo, "init", "-q")
    for commit in range(6):
        for number in range(commit * 8, commit * 8 + 12):
            write_file(os.path.join(home.repo, "src", f"module{number:03d}.c"), source_text(rng, number, commit))
        write_file(os.path.join(home.repo, "README.md"), f"# app\n\nrevision {commit}\n".encode())
        git(home.repo, "add", "-A")
        git(home.repo, "commit", "-q", "-m", f"revision {commit}")
    with open(os.path.join(home.repo, ".gitignore"), "w") as file:
        file.write("build/\ntarget/\n")
    git(home.repo, "add", "-A")
    git(home.repo, "commit", "-q", "-m", "ignore the build folders")


def make_browser_profile(home, rng):
    os.makedirs(home.profile)
    database = sqlite3.connect(os.path.join(home.profile, "places.sqlite"))
    database.execute("PRAGMA journal_mode=WAL")
    database.execute("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                     "last_visit_date INTEGER)")
    database.execute("CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER)")
    for number in range(3000):
        database.execute("INSERT INTO moz_places (url, title, visit_count, last_visit_date) VALUES (?, ?, 1, ?)",
                         (f"https://example.org/page/{number}/{rng.randrange(10 ** 9)}", f"Page {number}",
                          1735000000000000 + number))
    database.commit()
    database.close()
    write_file(os.path.join(home.profile, "prefs.js"), b'user_pref("browser.startup.page", 3);\n' * 200)


def make_home(home, rng):
    """The home folder as it stands before the program starts."""
    day_before = time.time() - 86400
    for number in range(400):
        write_file(home.path("Documents", f"letters-{number // 100}", f"letter-{number:03d}.txt"),
                   rng.randbytes(rng.randint(1 * KIB, 100 * KIB)), day_before)
    for number in range(60):
        write_file(home.path("Pictures", "2026", f"IMG_{number:04d}.jpg"),
                   rng.randbytes(rng.randint(512 * KIB, 1536 * KIB)), day_before)
    write_file(home.path("Documents", "report.odt"), rng.randbytes(48 * KIB), day_before)
    write_file(home.path("Documents", "report.txt"), b"Report\n======\n\n", day_before)
    write_file(home.path("Documents", "old-notes.txt"), rng.randbytes(3 * KIB), day_before)
    # Each folder the day's copies are counted in holds a file already, so that its copy's
    # folder is there to be watched from the day's start.
    write_file(os.path.join(home.downloads, "manual.pdf"), rng.randbytes(700 * KIB), day_before)
    write_file(home.path("Videos", "intro.webm"), rng.randbytes(3 * MIB), day_before)
    for number in range(2000):
        write_file(os.path.join(home.cache, "thumbnails", "normal", f"{number:032x}.png"),
                   rng.randbytes(rng.randint(2 * KIB, 30 * KIB)))
    write_file(os.path.join(home.cache, "CACHEDIR.TAG"), TAG + b"\n")
    for number in range(20):
        write_file(os.path.join(home.trash, "files", f"thrown-{number}.txt"), rng.randbytes(2 * KIB))
        write_file(os.path.join(home.trash, "info", f"thrown-{number}.txt.trashinfo"),
                   f"[Trash Info]\nPath=/home/ann/thrown-{number}.txt\n".encode())
    make_repository(home, rng)
    write_file(os.path.join(home.target, "CACHEDIR.TAG"), TAG + b"\n# made by cargo\n")
    write_file(os.path.join(home.target, "debug", "app"), rng.randbytes(2 * MIB))
    make_browser_profile(home, rng)


# --- the day's activities ---------------------------------------------------------------
# Each runs in a process of its own, on the day's clock (seconds since the shared start),
# and returns a dictionary of what it did.

class Day:
    def __init__(self, start, seconds, stop):
        self.start = start
        self.seconds = seconds
        self.stop = stop  # a multiprocessing.Event: the run is being ended early

    def now(self):
        return time.monotonic() - self.start

    def at(self, moment):
        """A moment of the 240-second day, on a day of another length."""
        return moment * self.seconds / 240

    def wait_until(self, at):
        """Sleeps until the day's clock reads at; False when the day is ended before."""
        while True:
            left = self.start + at - time.monotonic()
            if self.stop.is_set():
                return False
            if left <= 0:
                return True
            time.sleep(min(left, 0.05))

    def ticks(self, first, every, last=None):
        """The moments first, first + every, ... before last (the day's end), waited for."""
        last = self.seconds if last is None else last
        count = 0
        while first + count * every < last and self.wait_until(first + count * every):
            yield count
            count += 1


def browser(home, day, args):
    """The history database written every 200 ms, in one connection kept open all day."""
    database = sqlite3.connect(os.path.join(home.profile, "places.sqlite"))
    database.execute("PRAGMA journal_mode=WAL")
    rng = random.Random(11)
    commits = 0
    for tick in day.ticks(0, 0.2):
        place = rng.randrange(1, 3001)
        database.execute("INSERT INTO moz_historyvisits (place_id, visit_date) VALUES (?, ?)",
                         (place, 1736000000000000 + tick))
        database.execute("UPDATE moz_places SET visit_count = visit_count + 1, last_visit_date = ?, title = ? "
                         "WHERE id = ?", (1736000000000000 + tick, "Visited " + rng.randbytes(24).hex(), place))
        database.commit()
        commits += 1
    database.close()  # the last connection's close checkpoints and removes the WAL
    return {"browser_commits": commits}


def cache(home, day, args):
    """Cache entries made, rewritten and removed all day: 20 a second, at most 800 kept."""
    rng = random.Random(12)
    entries = os.path.join(home.cache, "mozilla", "firefox", os.path.basename(PROFILE), "cache2", "entries")
    os.makedirs(entries)
    kept = []
    written = 0
    for tick in day.ticks(0, 0.05):
        name = os.path.join(entries, f"{rng.getrandbits(160):040X}")
        write_file(name, rng.randbytes(rng.randint(1 * KIB, 64 * KIB)))
        kept.append(name)
        written += 1
        if len(kept) > 800:
            os.unlink(kept.pop(0))
        if tick % 20 == 0:
            write_file(os.path.join(home.cache, "thumbnails", "normal", f"{rng.getrandbits(128):032x}.png"),
                       rng.randbytes(rng.randint(2 * KIB, 30 * KIB)))
            write_file(os.path.join(home.cache, "fontconfig", "cache.index"), rng.randbytes(4 * KIB))
    return {"cache_entries": written}


def download(home, day, args):
    """A download written as .part in chunks over about 30 s, then renamed."""
    rng = random.Random(13)
    part = os.path.join(home.downloads, "debian.iso.part")
    chunks = args.download_mib * 2  # 512 KiB each
    began = day.at(20)
    if not day.wait_until(began):
        return {}
    with open(part, "wb") as file:
        for _ in day.ticks(began, day.at(30) / chunks, began + day.at(30)):
            file.write(rng.randbytes(512 * KIB))
            file.flush()
    os.rename(part, os.path.join(home.downloads, "debian.iso"))
    return {"download_renamed_at": round(day.now(), 1)}


def office(home, day, args):
    """A save as LibreOffice makes one, every 10 s."""
    rng = random.Random(14)
    document = os.path.join(home.documents, "report.odt")
    lock = os.path.join(home.documents, ".~lock.report.odt#")
    saves = 0
    for number in day.ticks(day.at(5), day.at(10)):
        write_file(lock, b",Ann Example,workstation,06.01.2027 10:00,file:///home/ann/.config/libreoffice/4;")
        temp = os.path.join(home.documents, f"lu{4242 + number}{rng.getrandbits(24):06x}.tmp")
        write_file(temp, rng.randbytes(rng.randint(40 * KIB, 60 * KIB)))
        os.rename(temp, document)
        os.unlink(lock)
        saves += 1
    return {"office_saves": saves}


def vim(home, day, args):
    """A save as Vim makes one, every 10 s, with its swap file kept while it edits."""
    rng = random.Random(15)
    text = os.path.join(home.documents, "report.txt")
    swap = os.path.join(home.documents, ".report.txt.swp")
    backup = text + "~"
    saves = 0
    write_file(swap, b"b0VIM 9.0" + bytes(4096 - 9))
    with open(swap, "r+b") as swapfile:
        for tick in day.ticks(day.at(2), day.at(2)):
            # Vim writes its swap file's blocks when the user pauses (here every 2 s) ...
            swapfile.seek(4096 * (1 + tick % 3))
            swapfile.write(rng.randbytes(4096))
            swapfile.flush()
            if tick % 5 != 4:
                continue
            # ... and a save every 10 s: can it write the folder, then the old file aside, the
            # new one written and flushed, the old one removed.
            probe = os.path.join(home.documents, "4913")
            open(probe, "wb").close()
            os.unlink(probe)
            os.rename(text, backup)
            with open(backup, "rb") as old:
                content = old.read()
            with open(text, "wb") as new:
                new.write(content + f"Paragraph {saves}: {rng.randbytes(60).hex()}\n".encode())
                new.flush()
                os.fsync(new.fileno())
            os.unlink(backup)
            saves += 1
    os.unlink(swap)
    return {"vim_saves": saves}


def npm(home, day, args):
    """npm install: a burst of small files in node_modules, as fast as they can be written."""
    rng = random.Random(16)
    if not day.wait_until(day.at(60)):
        return {}
    began = day.now()
    modules = os.path.join(home.webapp, "node_modules")
    files = 0
    package = 0
    names = ["package.json", "README.md", "LICENSE", "index.js", "lib/index.js", "lib/util.js", "lib/parse.js",
             "lib/format.js", "lib/errors.js", "lib/types.d.ts", "dist/index.cjs", "dist/index.mjs",
             "dist/index.min.js", "dist/index.min.js.map", "src/index.ts", "src/util.ts", "src/parse.ts",
             "test/index.test.js", "CHANGELOG.md", ".npmignore"]
    while files < args.npm_files and not day.stop.is_set():
        folder = os.path.join(modules, f"@scope{package % 7}" if package % 5 == 0 else "", f"package-{package:04d}")
        for name in names[:min(len(names), args.npm_files - files)]:
            write_file(os.path.join(folder, name), rng.randbytes(rng.randint(100, 8 * KIB)))
            files += 1
        package += 1
    write_file(os.path.join(home.webapp, "package-lock.json"), rng.randbytes(300 * KIB))
    return {"npm_files": files, "npm_seconds": round(day.now() - began, 1)}


def build(home, day, args):
    """A build writing object files at about 1,000 a second, then make clean removing them."""
    rng = random.Random(17)
    if not day.wait_until(day.at(120)):
        return {}
    objects = []
    per_second = 1000
    batch = 50
    for tick in day.ticks(day.at(120), batch / per_second):
        for _ in range(batch):
            number = len(objects)
            path = os.path.join(home.build, "CMakeFiles", "app.dir", f"part{number // 100:03d}",
                                f"unit{number:05d}.c.o")
            write_file(path, rng.randbytes(rng.randint(1 * KIB, 32 * KIB)))
            objects.append(path)
        # cargo's output beside it, below the folder its tag marks as a cache
        write_file(os.path.join(home.target, "debug", "deps", f"app-{tick:04d}.rlib"), rng.randbytes(16 * KIB))
        if len(objects) >= args.build_objects:
            break
    written_at = day.now()
    if not day.wait_until(day.at(180)):
        return {"build_objects": len(objects)}
    for path in objects:
        os.unlink(path)
    return {"build_objects": len(objects), "build_written_by": round(written_at, 1),
            "build_removed_at": round(day.now(), 1)}


def recording(home, day, args):
    """A screen recording growing steadily over the whole day to its size."""
    rng = random.Random(18)
    block = rng.randbytes(MIB)
    chunks = args.recording_mib
    written = 0
    with open(home.recording, "wb") as file:
        for tick in day.ticks(0, day.seconds / chunks):
            # Each MiB its own bytes: the number of the chunk ahead of the same block.
            file.write(tick.to_bytes(8, "little") + block[8:])
            file.flush()
            written += 1
            if written >= chunks:
                break
    return {"recording_mib": written}


def commits(home, day, args):
    """A commit in the repository every 40 s."""
    rng = random.Random(19)
    made = 0
    for tick in day.ticks(day.at(30), day.at(40)):
        for number in range(tick * 3, tick * 3 + 4):
            write_file(os.path.join(home.repo, "src", f"module{number:03d}.c"), source_text(rng, number, 100 + tick))
        git(home.repo, "add", "-A")
        git(home.repo, "commit", "-q", "-m", f"day change {tick}")
        made += 1
    return {"git_commits_in_day": made}


def trash(home, day, args):
    """A document moved to the trash, as a file manager does it."""
    if not day.wait_until(day.at(200)):
        return {}
    name = "old-notes.txt"
    write_file(os.path.join(home.trash, "info", name + ".trashinfo"),
               f"[Trash Info]\nPath={home.documents}/{name}\nDeletionDate=2027-01-06T10:00:00\n".encode())
    os.rename(os.path.join(home.documents, name), os.path.join(home.trash, "files", name))
    return {"trashed": 1}


ACTIVITIES = [browser, cache, download, office, vim, npm, build, recording, commits, trash]


def run_activity(activity, home, start, seconds, stop, results, args):
    try:
        results.put((activity.__name__, activity(home, Day(start, seconds, stop), args), None))
    except BaseException as error:  # noqa: BLE001  (told to the parent, which stops the day)
        results.put((activity.__name__, {}, f"{type(error).__name__}: {error}"))


# --- the program ------------------------------------------------------------------------

def program_env(home, work):
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "REPLIVO_UI_HEARTBEAT") and not name.startswith("XDG_")}
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": home.root, "XDG_RUNTIME_DIR": runtime,
                "XDG_CONFIG_HOME": os.path.join(home.root, ".config"), "XDG_CACHE_HOME": home.cache,
                "XDG_DATA_HOME": os.path.join(home.root, ".local", "share")})
    return env


def write_data_folder(home):
    """Where the program keeps its data by default under this home: only the storage folder,
    real-time cloning and the listed home folder are set; every other option is its default."""
    os.makedirs(home.data)
    with open(os.path.join(home.data, "settings.dat"), "wb") as file:
        file.write(f"[Replivo]\r\nStorageDir_Text={home.storage}\r\ncbAutoClone_Checked=TRUE\r\n\r\n".encode())
    with open(os.path.join(home.data, "folders.dat"), "wb") as file:
        file.write(home.root.encode() + b"\r\n")
    os.makedirs(home.storage, exist_ok=True)


def io_written(pid):
    with open(f"/proc/{pid}/io") as io:
        return int(re.search(r"^write_bytes:\s*(\d+)", io.read(), re.M).group(1))


def settings_value(path, key):
    with open(path, "rb") as file:
        found = re.search(rb"^" + key.encode() + rb"=(-?\d+)", file.read(), re.M)
    return int(found.group(1)) if found else None


class Placements:
    """Counts the copies placed in some folders of the mirror as they are placed: each copy is
    written under another name and renamed to its own, so that each rename to a name is one
    copy of that file. Unlike the storage folder's versions, which the space guard removes
    when the drive runs low, these counts stay whole."""

    def __init__(self, folders, work):
        self.path = os.path.join(work, "placements.out")
        self.started = drive.Started(["stdbuf", "-oL", "inotifywait", "-m", "-e", "moved_to", "--format", "%w%f",
                                      *folders], dict(os.environ), os.path.join(work, "placements.err"), self.path)
        self.started.wait_for_line(b"Watches established", 60)

    def stop(self):
        self.started.stop()

    def counts(self):
        found = {}
        with open(self.path, "rb") as out:
            for line in out.read().decode(errors="surrogateescape").splitlines():
                found[line] = found.get(line, 0) + 1
        return found


def free_bytes(path):
    stat = os.statvfs(path)
    return stat.f_bavail * stat.f_frsize


# --- what the storage folder holds ------------------------------------------------------

def sources_now(home):
    """The files the program should hold a copy of: every file below the home folder that
    no default exclusion keeps out, outside the program's data folder; path -> (size, mtime)."""
    found = {}
    for folder, folders, names in os.walk(home.root):
        folders[:] = [name for name in folders
                      if not home.excluded(os.path.join(folder, name)) and not home.own(os.path.join(folder, name))]
        for name in names:
            path = os.path.join(folder, name)
            if home.excluded(path):
                continue
            try:
                stat = os.lstat(path)
            except FileNotFoundError:
                continue
            found[path] = (stat.st_size, stat.st_mtime_ns)
    return found


def missing_copies(home, sources):
    """The sources whose copy is not there, or not of the source's size and time."""
    missing = []
    for path, (size, mtime) in sources.items():
        try:
            stat = os.lstat(home.mirror(path))
        except FileNotFoundError:
            missing.append(path)
            continue
        if stat.st_size != size or stat.st_mtime_ns != mtime:
            missing.append(path)
    return missing


def history_lines(record):
    """(event, name) of each complete line of a history record."""
    try:
        with open(record, "rb") as file:
            data = file.read()
    except FileNotFoundError:
        return []
    lines = []
    for line in data.split(b"\n")[:-1]:
        if line.startswith(b"#"):
            continue
        parts = line.split(b" ", 2)
        if len(parts) < 3:
            continue
        event = parts[1].decode()
        rest = parts[2].decode(errors="surrogateescape")
        name = rest.split(" ", 2)[2] if event in ("placed", "again") and rest.count(" ") >= 2 else rest
        lines.append((event, name))
    return lines


class Storage:
    """One reading of the storage folder: its mirror, its versions and its history."""

    def __init__(self, home):
        self.home = home
        versions_root = os.path.join(home.storage, VERSIONS)
        self.mirror = []  # the sources the copies stand for
        for folder, folders, names in os.walk(home.storage):
            if folder == home.storage and VERSIONS in folders:
                folders.remove(VERSIONS)
            for name in names:
                if folder == home.storage and name == MARKER:
                    continue
                self.mirror.append(os.path.join(folder, name)[len(home.storage):])
        self.versions = {}  # source -> its version files
        self.history = {}  # source folder -> [(event, name)]
        for folder, folders, names in os.walk(versions_root):
            source_folder = folder[len(versions_root):]
            for name in names:
                if name == HISTORY:
                    self.history[source_folder] = history_lines(os.path.join(folder, name))
                else:
                    self.versions.setdefault(source_folder, []).append(os.path.join(folder, name))

    def version_count(self):
        return sum(len(files) for files in self.versions.values())

    def version_bytes(self):
        return sum(os.lstat(path).st_size for files in self.versions.values() for path in files)

    def copies_of(self, source):
        """How many copies of the file the storage folder tells of: each replaced copy is a
        version, each copy that replaced none a "placed" line, the same bytes again an
        "again" line."""
        folder, name = os.path.split(source)
        lines = sum(1 for event, line_name in self.history.get(folder, []) if line_name == name
                    and event in ("placed", "again"))
        return len(self.versions.get(source, [])) + lines

    def below_excluded(self):
        """What the storage folder holds of excluded places: copies in the mirror, versions,
        and history lines (copies told of, and deletions)."""
        home = self.home
        copies = [source for source in self.mirror if home.excluded(source)]
        copies += [source for source, files in self.versions.items() if home.excluded(source) for _ in files]
        told = []
        deleted = []
        for folder, lines in self.history.items():
            for event, name in lines:
                if home.excluded(os.path.join(folder, name)):
                    (deleted if event == "deleted" else told).append(os.path.join(folder, name))
        own = [source for source in self.mirror if home.own(source)]
        return copies, told, deleted, own


def kind_of(home, source):
    """A short name for the kind of file a path is, for the list of copies whose source is gone."""
    name = os.path.basename(source)
    if source.startswith(home.build + "/"):
        return "build objects"
    if re.fullmatch(r"lu\d+[0-9a-f]{6}\.tmp", name):
        return "office temporary files"
    if source.startswith(home.profile + "/"):
        return "browser database files"
    if source.startswith(home.webapp + "/"):
        return "node_modules"
    if source.startswith(home.repo + "/.git/"):
        return "git's own files"
    if os.path.lexists(os.path.join(home.trash, "files", name)):
        return "moved to the trash"
    return "other"


def tree_bytes(paths):
    return sum(size for size, _ in paths.values())


def same_file(a, b):
    with open(a, "rb") as one, open(b, "rb") as other:
        while True:
            x = one.read(MIB)
            if x != other.read(MIB):
                return False
            if not x:
                return True


def git_fsck(repository):
    if not os.path.isdir(os.path.join(repository, ".git")):
        return "no copy of the repository"
    done = subprocess.run(["git", "-c", f"safe.directory={repository}", "-C", repository, "fsck", "--full",
                           "--no-progress"], capture_output=True, text=True)
    if done.returncode == 0:
        return "passed"
    text = (done.stderr + done.stdout).strip().splitlines()
    return f"FAILED ({done.returncode}): " + "; ".join(text[:3])


def figure(name, value):
    text = str(value).replace("\n", " ")
    print(f"{name}={text}", flush=True)


# --- the run ----------------------------------------------------------------------------

def run(args):
    home = Home(args.work, args.storage)
    rng = random.Random(20270106)
    log("making the home folder")
    make_home(home, rng)
    write_data_folder(home)
    first_sources = sources_now(home)
    program = drive.Started([args.bin, "--no-window"], program_env(home, args.work),
                            os.path.join(args.work, "replivo.log"))
    day_processes = []
    placements = None
    stop = multiprocessing.Event()
    try:
        program.wait_for_line(b"Folder scan complete", args.limit)
        drive.wait_for_files([home.mirror(path) for path in first_sources], program, args.limit)
        time.sleep(2.0)  # the run that made them ends and records them
        placements = Placements([home.mirror(folder) for folder in (home.documents, home.downloads, home.profile,
                                                                      os.path.dirname(home.recording))], args.work)
        at_start = Storage(home)
        start_up_copies = len(at_start.mirror)
        odt = os.path.join(home.documents, "report.odt")
        txt = os.path.join(home.documents, "report.txt")
        documents_before = {odt: at_start.copies_of(odt), txt: at_start.copies_of(txt)}
        start_up_written = io_written(program.proc.pid)
        start_up_seconds = time.monotonic() - program.began
        log(f"first copies made ({start_up_copies} files, {start_up_written / MIB:.0f} MiB written, "
            f"{start_up_seconds:.1f} s); the day begins")

        results = multiprocessing.Queue()
        start = time.monotonic() + 0.5
        for activity in ACTIVITIES:
            process = multiprocessing.Process(target=run_activity,
                                              args=(activity, home, start, args.seconds, stop, results, args))
            process.start()
            day_processes.append(process)
        done = {}
        faults = []
        low_space = None
        written_by_day_end = start_up_written
        while len(done) < len(ACTIVITIES):
            while not results.empty():
                name, figures, fault = results.get()
                done[name] = figures
                if fault:
                    faults.append(f"{name}: {fault}")
                    stop.set()
            if len(done) < len(ACTIVITIES) and not any(process.is_alive() for process in day_processes):
                time.sleep(1.0)  # what the last of them put in the queue
                if results.empty():
                    faults.append("an activity ended without a word")
                    break
                continue
            if not stop.is_set() and free_bytes(args.work) < args.min_free_gib * 1024 * MIB:
                low_space = f"{free_bytes(args.work) / 1024 / MIB:.1f} GiB"
                log(f"only {low_space} left on the disk: the day is ended early")
                stop.set()
            program.look()
            program.check_alive()
            written_by_day_end = io_written(program.proc.pid)
            time.sleep(0.2)
        day_end = time.monotonic()
        for process in day_processes:
            process.join()
        if faults:
            drive.fail("an activity of the day failed: " + "; ".join(faults), program.log)
        day_seconds = day_end - start
        log(f"the day ended after {day_seconds:.1f} s; waiting for the program to catch up")

        # Caught up: every file that should have a copy has one of its size and time.
        final_sources = sources_now(home)
        deadline = time.monotonic() + args.catch_up
        while True:
            missing = missing_copies(home, final_sources)
            if not missing or time.monotonic() > deadline:
                break
            program.look()
            program.check_alive()
            time.sleep(1.0)
        caught_up = time.monotonic() - day_end
        time.sleep(2.0)  # the run that made the last copies ends and records them
        written = io_written(program.proc.pid)
        peak_kib = drive.peak_kib(program.proc.pid)
        status = program.stop()
        placements.stop()
    finally:
        stop.set()
        if placements is not None:
            placements.started.kill()
        for process in day_processes:
            process.join(10)
            if process.is_alive():
                process.kill()
        program.kill()

    # --- the figures ---
    with open(os.path.join(args.work, "replivo.log"), "rb") as file:
        program_log = file.read()
    storage = Storage(home)
    placed = placements.counts()
    settings = os.path.join(home.data, "settings.dat")
    everything = {}
    for figures in done.values():
        everything.update(figures)
    source_bytes = tree_bytes(final_sources)
    figure("exit", status)
    figure("day_seconds", f"{day_seconds:.1f}")
    figure("ended_early", f"only {low_space} free" if low_space else "no")
    figure("start_up_files", len(first_sources))
    figure("start_up_copies", start_up_copies)
    figure("start_up_written", start_up_written)
    figure("start_up_seconds", f"{start_up_seconds:.1f}")
    figure("copies", settings_value(settings, "clone_count"))
    figure("copied_bytes", settings_value(settings, "clone_size"))
    copies_told = sum(len(files) for files in storage.versions.values())
    copies_told += sum(1 for lines in storage.history.values() for event, _ in lines if event in ("placed", "again"))
    figure("copies_told", copies_told)
    figure("written", written)
    figure("written_by_day_end", written_by_day_end)
    figure("source_files", len(final_sources))
    figure("source_bytes", source_bytes)
    figure("ratio_written", f"{written / max(source_bytes, 1):.2f}")
    figure("versions", storage.version_count())
    figure("version_bytes", storage.version_bytes())
    gone = [source for source in storage.mirror if not os.path.lexists(source)]
    figure("gone", len(gone))
    kinds = {}
    for source in gone:
        kinds[kind_of(home, source)] = kinds.get(kind_of(home, source), 0) + 1
    figure("gone_kinds", ", ".join(f"{count} {kind}" for kind, count in sorted(kinds.items(), key=lambda x: -x[1])))
    copies, told, deleted, own = storage.below_excluded()
    figure("excluded_copies", len(copies))
    figure("excluded_copies_first", copies[0] if copies else "-")
    figure("excluded_told", len(told))
    figure("excluded_deleted_lines", len(deleted))
    figure("excluded_deleted_first", deleted[0] if deleted else "-")
    figure("own_files_copied", len(own))
    office_saves = everything.get("office_saves", 0)
    vim_saves = everything.get("vim_saves", 0)
    # The copies of each document made before the day do not count.
    figure("office_saves", office_saves)
    figure("office_copies", placed.get(home.mirror(odt), 0))
    figure("office_copies_told", storage.copies_of(odt) - documents_before[odt])
    figure("office_temp_copies", sum(count for path, count in placed.items()
                                     if re.fullmatch(r"lu\d+[0-9a-f]{6}\.tmp", os.path.basename(path))))
    figure("vim_saves", vim_saves)
    figure("vim_copies", placed.get(home.mirror(txt), 0))
    figure("vim_copies_told", storage.copies_of(txt) - documents_before[txt])
    figure("vim_probe_copies", placed.get(home.mirror(os.path.join(home.documents, "4913")), 0))
    figure("vim_deleted_lines", sum(1 for event, name in storage.history.get(home.documents, [])
                                    if event == "deleted" and name == "report.txt"))
    figure("git_fsck", git_fsck(home.mirror(home.repo)))
    figure("git_commits", 7 + everything.get("git_commits_in_day", 0))
    figure("recording_bytes", os.path.getsize(home.recording))
    figure("recording_copies", placed.get(home.mirror(home.recording), 0))
    figure("recording_copies_told", storage.copies_of(home.recording))
    figure("recording_copy_whole", "yes" if os.path.exists(home.mirror(home.recording))
           and same_file(home.recording, home.mirror(home.recording)) else "no")
    recording_versions = storage.versions.get(home.recording, [])
    figure("recording_version_bytes", sum(os.lstat(path).st_size for path in recording_versions))
    iso = os.path.join(home.downloads, "debian.iso")
    figure("download_copies", placed.get(home.mirror(iso), 0))
    figure("download_part_copies", placed.get(home.mirror(iso + ".part"), 0))
    figure("download_copy_whole", "yes" if os.path.exists(home.mirror(iso)) and same_file(iso, home.mirror(iso))
           else "no")
    figure("browser_commits", everything.get("browser_commits", 0))
    figure("browser_copies", sum(placed.get(home.mirror(os.path.join(home.profile, name)), 0)
                                 for name in ("places.sqlite", "places.sqlite-wal", "places.sqlite-shm")))
    figure("npm_files", everything.get("npm_files", 0))
    figure("npm_seconds", everything.get("npm_seconds", "-"))
    figure("build_objects", everything.get("build_objects", 0))
    figure("cache_entries", everything.get("cache_entries", 0))
    figure("missing_after_catch_up", len(missing))
    figure("missing_first", missing[0] if missing else "-")
    figure("caught_up_seconds", f"{caught_up:.1f}")
    figure("overflows", program_log.count(b"Too many changes at once"))
    figure("copy_errors", program_log.count(b"Error copying"))
    changed = b"File changed while it was copied, the older copy is kept: "
    figure("thrown_away", program_log.count(changed))
    figure("recording_thrown_away", program_log.count(changed + home.recording.encode() + b"\n"))
    figure("versions_removed", sum(int(count) for count in re.findall(rb"Earlier versions removed: (\d+)",
                                                                      program_log)))
    figure("peak_mib", peak_kib // 1024)
    figure("max_queued_events", open("/proc/sys/fs/inotify/max_queued_events").read().strip())


def main():
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="the replivo binary")
    parser.add_argument("--work", required=True, help="an empty folder for the home and the logs")
    parser.add_argument("--storage", required=True, help="the storage folder (made when missing)")
    parser.add_argument("--seconds", type=float, default=240, help="the day's length")
    parser.add_argument("--recording-mib", type=int, default=1024)
    parser.add_argument("--download-mib", type=int, default=60)
    parser.add_argument("--npm-files", type=int, default=30000)
    parser.add_argument("--build-objects", type=int, default=20000)
    parser.add_argument("--catch-up", type=float, default=300, help="seconds the program may take after the day")
    parser.add_argument("--limit", type=float, default=600, help="seconds to wait for the first copies")
    parser.add_argument("--min-free-gib", type=float, default=6, help="the day ends early below this free space")
    run(parser.parse_args())


if __name__ == "__main__":
    main()
