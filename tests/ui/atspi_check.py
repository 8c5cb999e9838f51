#!/usr/bin/python3
"""The real program as a screen reader meets it: through AT-SPI, on a virtual X display.

    dbus-run-session -- /usr/bin/python3 atspi_check.py PATH/TO/sagitor

Starts its own Xvfb and the program (with Qt's AT-SPI bridge always on) in a fresh
working directory, then, as a screen reader would:
- types "abc" as the probe spacing and presses "Calculate": the error box that opens
  tells its whole message, as its description and as a text of its own;
- presses "Gauge" with no gauge file: the information box's text is read;
- opens the three-point panel: the controls it covers are unavailable, and pressing
  "Gauge" or the window's "Close" through AT-SPI opens and ends nothing.
Exit status 0 when every check holds.
"""
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

REPORT = ('"abc" is an invalid float.\r\n\r\n'
          "Press OK to ignore and risk data corruption.\r\n"
          "Press Cancel to kill the program.")

passed = []
failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what, flush=True)
    (passed if ok else failures).append(what)


def wait_for(find, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    return None


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def find(root, role, name, description=None):
    for node in descendants(root):
        if (node.get_role_name() == role and node.get_name() == name and
                (description is None or node.get_description() == description)):
            return node
    return None


def has(node, state):
    return node.get_state_set().contains(state)


def press(node):
    node.do_action(0)


def main():
    program = os.path.abspath(sys.argv[1])
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = xvfb.stdout.readline().decode().strip()
    work = tempfile.mkdtemp()
    env = dict(os.environ, DISPLAY=":" + display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", LC_ALL="en_US.UTF-8", XDG_RUNTIME_DIR=work)
    env.pop("QT_SCALE_FACTOR", None)
    sagitor = subprocess.Popen([program], cwd=work, env=env)
    name = os.path.splitext(os.path.basename(program))[0]
    try:
        app = wait_for(lambda: application(name))
        check(app is not None, "the program is on the accessibility bus")
        if app is None:
            return 1
        window = wait_for(lambda: find(app, "filler", "Sagitor"))
        check(window is not None, "its window is there")
        if window is None:
            return 1

        spacing = find(app, "text", "Probe spacing")
        spacing.set_text_contents("abc")
        press(find(app, "push button", "Calculate", "Calculate, gauge reading"))
        box = wait_for(lambda: find(app, "dialog", name))
        check(box is not None, "the error box opens")
        if box is not None:
            check(box.get_description() == REPORT, "the error box's description is its message")
            check(any(n.get_role_name() == "label" and n.get_name() == REPORT
                      for n in descendants(box)), "the error box holds its message as a text")
            press(find(box, "push button", "OK"))
            check(wait_for(lambda: None if find(app, "dialog", name) else True) is not None,
                  "OK closes the error box")

        # An information box: its text is read as a label of its own.
        press(find(app, "push button", "Gauge"))
        info = wait_for(lambda: find(app, "alert", name))
        check(info is not None and
              find(info, "label", "No data file, create and save data") is not None,
              "the information box is read")
        if info is not None:
            press(find(info, "push button", "OK"))
        gauge_ok = wait_for(lambda: None if find(app, "alert", name) else True) is not None
        check(gauge_ok, "OK closes the information box")
        press(find(app, "push button", "Continue"))

        press(find(app, "push button", "R 3 points"))
        panel = wait_for(lambda: find(app, "panel", " Radius from coordinates of 3 points "))
        check(panel is not None and
              wait_for(lambda: True if has(panel, Atspi.StateType.SHOWING) else None) is not None,
              "the three-point panel opens")
        for role, label, description in [
                ("push button", "Gauge", ""), ("push button", "Calculate", "Calculate, gauge reading"),
                ("push button", "Close", "Close, ends the program"),
                ("text", "Gauge displacement", ""), ("radio button", "Internal", "")]:
            covered = find(window, role, label, description)
            check(covered is not None and not has(covered, Atspi.StateType.ENABLED) and
                  not has(covered, Atspi.StateType.SENSITIVE),
                  "covered %s '%s' is unavailable" % (role, label))
        for label, description in [("Gauge", ""), ("Close", "Close, ends the program")]:
            try:
                press(find(app, "push button", label, description))
            except GLib.GError:
                pass  # refused: just as good
        time.sleep(1)
        table = find(app, "panel", " Gauge data  ")
        check(not has(table, Atspi.StateType.SHOWING), "pressing the covered Gauge opens nothing")
        check(sagitor.poll() is None, "pressing the covered Close ends nothing")
        table_grid = find(app, "table", "Gauge table")
        check(table_grid is not None, "the grid has a name")
    finally:
        sagitor.kill()
        sagitor.wait()
        xvfb.kill()
        xvfb.wait()
    print("%d passed, %d failed" % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
