#!/usr/bin/python3
"""Drives the real program's restore window through the accessibility tree, as a user would.

Builds a storage folder by hand in the versions' layout (a file with three states), starts
build/replivo on it under the X display in $DISPLAY (an Xvfb, say), opens the restore
window from the main window's "Restore..." button or the tray menu's item, picks the
file and its middle version, answers the question and checks that the file at its place
holds that version again.

    Xvfb :21 -screen 0 1600x1000x24 &
    DISPLAY=:21 trayer --edge top --align right --widthtype request --height 32 &
    DISPLAY=:21 dbus-run-session /usr/bin/python3 tools/restore-window-drive.py [--tray] [--keep DIR]

Needs python3-pyatspi. Exits 0 when the file came back as it was.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone

import pyatspi

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version_name(made, name):
    stamp = datetime.fromtimestamp(made, timezone.utc).strftime("%Y-%m-%dT%H-%M-%S.000Z")
    stem, dot, extension = name.rpartition(".")
    return stamp + ("." + extension if dot and stem else "")


def write(path, text, made):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    os.utime(path, (made, made))


def build_demo(base, extra_files=0):
    source = os.path.join(base, "Documents")
    storage = os.path.join(base, "Backup")
    data = os.path.join(base, "data")
    os.makedirs(data)
    now = int(time.time())
    t1, t2, t3 = now - 3 * 86400, now - 2 * 86400, now - 86400
    report = os.path.join(source, "report.txt")
    mirror = storage + report  # the source's path below the storage folder
    versions = os.path.join(storage, ".replivo-versions") + report
    write(os.path.join(versions, version_name(t1, "report.txt")), "first draft\n", t1)
    write(os.path.join(versions, version_name(t2, "report.txt")), "second draft\n", t2)
    write(mirror, "final text\n", t3)
    write(report, "final text\n", t3)
    for name, text in (("notes.md", "notes\n"), ("budget.ods", "numbers\n")):
        write(os.path.join(source, name), text, t2)
        write(storage + os.path.join(source, name), text, t2)
    write(storage + os.path.join(source, "old-plan.txt"), "a plan deleted since\n", t1)
    write(storage + os.path.join(source, "Photos", "beach.jpg"), "jpeg\n", t1)
    os.makedirs(os.path.join(source, "Photos"), exist_ok=True)
    # A bulk of older copies, 100 to a folder, for the time the window takes on a large tree.
    for index in range(extra_files):
        write(storage + os.path.join(source, "bulk", "folder%03d" % (index // 100), "file%05d.txt" % index), "x\n", t1)
    with open(os.path.join(data, "settings.dat"), "w", newline="") as out:
        out.write("[Replivo]\r\nStorageDir_Text=%s\r\ncbMini_Checked=FALSE\r\n" % storage)
    with open(os.path.join(data, "folders.dat"), "w", newline="") as out:
        out.write(source + "\r\n")
    return data, report


def wait_for(what, find, seconds=60, poll=0.2):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(poll)
    raise SystemExit("not found: " + what)


def app_named(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            return app
    return None


def find(node, role, name=None):
    def match(candidate):
        return candidate.getRole() == role and (name is None or candidate.name == name)

    return pyatspi.findDescendant(node, match)


def find_window(app, title):
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and child.name == title:
            return child
    return None


def click(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click", "Click", "SetFocus") or index == action.nActions - 1:
            action.doAction(index)
            return
    raise SystemExit("no action on " + node.name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tray", action="store_true", help="open the window from the tray menu")
    parser.add_argument("--keep", help="build the demo in this folder and leave it")
    parser.add_argument("--files", type=int, default=0, help="add this many more files and say how long the window takes")
    options = parser.parse_args()
    base = options.keep or tempfile.mkdtemp(prefix="replivo-drive-")
    if options.keep:
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
    data, report = build_demo(base, options.files)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    program = subprocess.Popen([os.path.join(ROOT, "build", "replivo"), "--data-dir", data], env=environment)
    try:
        app = wait_for("the program in the accessibility tree", lambda: app_named("Replivo") or app_named("replivo"))
        if options.tray:
            # A right click on the icon in the tray (trayer at the screen's top right
            # corner) opens its menu, whose items are reached with the keys: the menu
            # of a shown window starts "Hide to tray", "Restore...".
            wait_for("the main window", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Restore..."))
            time.sleep(1)  # the tray embeds the icon
            width = int(subprocess.check_output(["xdotool", "getdisplaygeometry"]).split()[0])
            subprocess.check_call(["xdotool", "mousemove", str(width - 14), "16", "click", "3"])
            time.sleep(1)  # the menu pops up
            subprocess.check_call(["xdotool", "key", "Down", "Down", "Return"])
        else:
            button = wait_for("the Restore... button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "Restore..."))
            click(button)
        opened = time.monotonic()
        window = wait_for("the restore window", lambda: find_window(app, "Restore files - Replivo"))
        tree = wait_for("the file tree", lambda: find(window, pyatspi.ROLE_TREE, "Backed up files"))
        wait_for("the watched folder's files", lambda: True if tree.queryTable().nRows >= 6 else None, poll=0.01)
        listed = time.monotonic()
        search = wait_for("the search box", lambda: find(window, pyatspi.ROLE_TEXT))
        searched = time.monotonic()
        search.queryEditableText().setTextContents("report")

        def search_done():
            table = tree.queryTable()
            if table.nRows != 1:
                return None
            cell = table.getAccessibleAt(0, 0)
            return cell if cell is not None and cell.name.endswith("report.txt") else None

        wait_for("report.txt alone in the tree", search_done, poll=0.01)
        found = time.monotonic()
        if options.files:
            print("%d files more: the tree listed in %.2f s, the search found report.txt in %.2f s "
                  "(the search waits 0.25 s for the typing to pause)" % (options.files, listed - opened, found - searched))
        tree.queryTable().addRowSelection(0)
        versions = wait_for("the versions list", lambda: find(window, pyatspi.ROLE_TABLE, "Versions")
                            or find(window, pyatspi.ROLE_TREE, "Versions"))
        wait_for("three versions", lambda: True if versions.queryTable().nRows == 3 else None)
        versions.queryTable().addRowSelection(1)  # the middle one: "second draft"
        restore = find(window, pyatspi.ROLE_PUSH_BUTTON, "Restore")
        click(restore)
        question = wait_for("the question", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "&Yes")
                            or find(app, pyatspi.ROLE_PUSH_BUTTON, "Yes"))
        click(question)

        def restored():
            with open(report) as text:
                return True if text.read() == "second draft\n" else None

        wait_for("report.txt as its second draft", restored)
        summary = wait_for("the summary", lambda: find(window, pyatspi.ROLE_LABEL, "1 file restored."))
        print("restored:", report, "->", repr(open(report).read()), "|", summary.name)
        return 0
    finally:
        program.terminate()
        program.wait(10)
        if not options.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
