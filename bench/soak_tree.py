#!/usr/bin/env python3
"""The soak run's tree: a random load on it, and the check of its copies.

    soak_tree.py load TREE SECONDS SEED RENAMED
        creates, writes, appends, renames and deletes files and folders below TREE for
        SECONDS, prints one line of counts, and writes the new path of every folder it
        renamed or moved to the file RENAMED, one a line
    soak_tree.py check TREE STORAGE [RENAMED]
        exit 0 when every file below TREE has an identical copy at STORAGE + its path, else
        prints what is missing or differs. With RENAMED, a file below one of its folders
        without a copy is counted apart and is no failure: at the default sensitivity a
        folder's rename is not followed, so its files keep their copies under the old name
        until they change or a scan finds them.

The tree stays within a few thousand files so that the run measures staying power, not the
disk.
"""
import filecmp
import os
import random
import shutil
import sys
import time

MAX_FILES = 3000
MAX_FOLDERS = 300


class Load:
    def __init__(self, tree, rng, renamed):
        self.tree = tree
        self.rng = rng
        self.renamed = renamed
        self.counts = {}
        self.serial = 0

    def folders(self):
        found = [self.tree]
        for parent, names, _ in os.walk(self.tree):
            found.extend(os.path.join(parent, name) for name in names)
        return found

    def files(self):
        found = []
        for parent, _, names in os.walk(self.tree):
            found.extend(os.path.join(parent, name) for name in names)
        return found

    def new_name(self, stem):
        self.serial += 1
        return f"{stem}-{self.serial}-{self.rng.randrange(1 << 20):x}"

    def contents(self):
        # Mostly small files, now and then one of a few MiB, so copies overlap with writes.
        size = self.rng.choice([0, 10, 300, 4096, 20000, 65536]) if self.rng.random() < 0.97 else self.rng.randrange(1 << 20, 4 << 20)
        return os.urandom(size)

    def write(self, path, mode="wb"):
        with open(path, mode) as out:
            out.write(self.contents())

    def step(self, folders, files):
        roll = self.rng.random()
        if roll < 0.30 and len(files) < MAX_FILES:
            self.write(os.path.join(self.rng.choice(folders), self.new_name("file") + ".dat"))
            return "create"
        if roll < 0.55 and files:
            self.write(self.rng.choice(files))
            return "rewrite"
        if roll < 0.63 and files:
            self.write(self.rng.choice(files), "ab")
            return "append"
        if roll < 0.73 and files:
            os.rename(self.rng.choice(files), os.path.join(self.rng.choice(folders), self.new_name("moved") + ".dat"))
            return "rename"
        if roll < 0.83 and files:
            os.unlink(self.rng.choice(files))
            return "delete"
        if roll < 0.90 and len(folders) < MAX_FOLDERS:
            os.mkdir(os.path.join(self.rng.choice(folders), self.new_name("folder")))
            return "mkdir"
        if roll < 0.95 and len(folders) > 1:
            folder = self.rng.choice(folders[1:])
            target = os.path.join(os.path.dirname(folder), self.new_name("renamed"))
            os.rename(folder, target)
            self.renamed.append(target)
            return "rename-folder"
        if roll < 0.97 and len(folders) > 1:
            folder = self.rng.choice(folders[1:])
            target = os.path.join(self.rng.choice(folders), self.new_name("moved-folder"))
            if target.startswith(folder + os.sep):
                return "skipped"
            os.rename(folder, target)
            self.renamed.append(target)
            return "move-folder"
        if roll < 0.98 and len(folders) > 1:
            shutil.rmtree(self.rng.choice(folders[1:]))
            return "delete-folder"
        return "idle"

    def run(self, seconds):
        end = time.monotonic() + seconds
        folders, files = self.folders(), self.files()
        steps = 0
        while time.monotonic() < end:
            # A fresh look at the tree now and then; between looks a vanished path is just a miss.
            if steps % 50 == 0:
                folders, files = self.folders(), self.files()
            try:
                kind = self.step(folders, files)
            except (FileNotFoundError, NotADirectoryError, IsADirectoryError, OSError):
                kind = "missed"
                folders, files = self.folders(), self.files()
            self.counts[kind] = self.counts.get(kind, 0) + 1
            steps += 1
            # Bursts of writes with short pauses between them.
            if steps % 200 == 0:
                time.sleep(self.rng.uniform(0.0, 1.0))
            else:
                time.sleep(0.002)
        return steps


def load(tree, seconds, seed, renamed_list):
    renamed = []
    run = Load(tree, random.Random(seed), renamed)
    steps = run.run(seconds)
    with open(renamed_list, "w") as out:
        out.writelines(path + "\n" for path in renamed)
    print(f"{steps} operations: " + ", ".join(f"{kind} {count}" for kind, count in sorted(run.counts.items())))
    return 0


def below_any(path, folders):
    return any(path.startswith(folder + os.sep) for folder in folders)


def check(tree, storage, renamed_list):
    renamed = []
    if renamed_list:
        with open(renamed_list) as listed:
            renamed = [line.rstrip("\n") for line in listed if line.strip()]
    files, missing, differing, not_followed = 0, [], [], 0
    for parent, _, names in os.walk(tree):
        for name in names:
            source = os.path.join(parent, name)
            copy = storage + os.path.abspath(source)
            files += 1
            if not os.path.isfile(copy):
                if below_any(source, renamed):
                    not_followed += 1
                else:
                    missing.append(source)
            elif not filecmp.cmp(source, copy, shallow=False):
                differing.append(source)
    print(f"{files} files, {len(missing)} without a copy, {len(differing)} with a different copy"
          + (f", {not_followed} in renamed folders not yet copied under the new name" if renamed_list else ""))
    for path in (missing + differing)[:20]:
        print(f"  {path}")
    return 0 if not missing and not differing else 1


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "load":
        return load(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    if len(sys.argv) in (4, 5) and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else None)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
