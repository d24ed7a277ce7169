#!/usr/bin/python3
"""The names a screen reader speaks for tv's controls, read through AT-SPI.

    finder/a11y_test.py <tv program>

Starts a virtual X server and a session bus of its own (dbus-run-session,
which starts the accessibility bus on demand), then runs tv there with drives
of its own and no settings file:
the drive dialog comes up over the main window. Reads the drive lists, cancels
the dialog, types a specification into the main window's field through the
accessibility interface, presses the search button, and reads the results
dialog; then reads the history as a combo box with its items, and the list
of the drop-down opened with Alt+Down, before and after more searches.
Exits 0 when every name is as expected and tv wrote no CRITICAL line
meanwhile.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def wait_for(what, find, seconds=20):
    """Polls find() until it gives something, for at most `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    sys.exit("FAIL: no " + what + " within %d s" % seconds)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            pass
    return None


def nodes(node):
    """Every accessible under node, node first, as (role, name, node).

    Roles are compared as AT-SPI's values, not their names: the names change
    between releases (a push button is "push button" in AT-SPI 2.46 and
    "button" in 2.56)."""
    out = [(node.get_role(), node.get_name(), node)]
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child:
            out.extend(nodes(child))
    return out


def window(app, title):
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w and w.get_name() == title and w.get_state_set().contains(Atspi.StateType.SHOWING):
            return w
    return None


def window_holding(app, role, name):
    """The application's window that holds an accessible of that role and name."""
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w and named(nodes(w), role, name):
            return w
    return None


def named(tree, role, name):
    return [node for r, n, node in tree if r == role and n == name]


def press(button):
    """The button's first action, its click."""
    Atspi.Action.do_action(button, 0)


def main():
    tv = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tva11y")
    try:
        os.makedirs(os.path.join(work, "c", "WORK"))
        os.makedirs(os.path.join(work, "home"))
        with open(os.path.join(work, "c", "NOTES.TXT"), "w") as f:
            f.write("x")
        env = dict(os.environ, DOSDRIVES="C=" + os.path.join(work, "c"),
                   HOME=os.path.join(work, "home"), LC_ALL="C.UTF-8",
                   XDG_CACHE_HOME=os.path.join(work, "home", ".cache"))
        env.pop("NO_AT_BRIDGE", None)
        errors = open(os.path.join(work, "stderr"), "w+")
        proc = subprocess.Popen([tv], cwd=os.path.join(work, "c", "WORK"), env=env,
                                stderr=errors)
        try:
            run(proc.pid)
        finally:
            # The session ends (with the drop-down open, when all went well):
            # tv ends at once.
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                check(False, "tv did not end within 10 s of SIGTERM")
                proc.kill()
                proc.wait(10)
            errors.seek(0)
            critical = [line for line in errors.read().splitlines() if "CRITICAL" in line]
            check(not critical, "tv wrote %d CRITICAL line(s), the first: %s"
                  % (len(critical), critical[0] if critical else ""))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d name(s) wrong" % len(failures))
    print("all names as expected")


def search_for(app, main_window, spec):
    """Types spec into the main window's field, presses Enter and closes the
    results dialog."""
    field = named(nodes(main_window), Atspi.Role.TEXT, "File specification")[0]
    Atspi.EditableText.set_text_contents(field, spec)
    Atspi.Component.grab_focus(field)
    Atspi.generate_keyboard_event(0xFF0D, None, Atspi.KeySynthType.SYM)
    results = wait_for("results dialog",
                       lambda: window_holding(app, Atspi.Role.PUSH_BUTTON, "Copy"))
    press(named(nodes(results), Atspi.Role.PUSH_BUTTON, "OK")[0])


# X key codes of the virtual server's keyboard.
ALT_KEYCODE = 64
DOWN_KEYSYM, ESCAPE_KEYSYM = 0xFF54, 0xFF1B


def open_list(app):
    """The list of the open drop-down, None when there is none."""
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if not w or w.get_name() == "Trovel 2.0":
            continue
        for r, n, node in nodes(w):
            if r == Atspi.Role.LIST and node.get_state_set().contains(Atspi.StateType.SHOWING):
                return node
    return None


def open_drop_down(app, main_window):
    """Opens the field's drop-down with Alt+Down; gives its list."""
    field = named(nodes(main_window), Atspi.Role.TEXT, "File specification")[0]
    Atspi.Component.grab_focus(field)
    Atspi.generate_keyboard_event(ALT_KEYCODE, None, Atspi.KeySynthType.PRESS)
    Atspi.generate_keyboard_event(DOWN_KEYSYM, None, Atspi.KeySynthType.SYM)
    Atspi.generate_keyboard_event(ALT_KEYCODE, None, Atspi.KeySynthType.RELEASE)
    return wait_for("list of the open drop-down", lambda: open_list(app))


def read_drop_down(app, main_window, expected):
    """Opens the field's drop-down and reads its list as a screen reader
    finds it: a list on the screen with one item per history entry, named by
    the entry, the field's entry selected. Closes it again."""
    drop_down = open_drop_down(app, main_window)
    check(drop_down.get_state_set().contains(Atspi.StateType.ENABLED),
          "the drop-down's list reads as unavailable")
    children = [drop_down.get_child_at_index(i) for i in range(drop_down.get_child_count())]
    names = [c.get_name() for c in children if c.get_role() == Atspi.Role.LIST_ITEM]
    check(names == expected, "the drop-down's list reads %r, not %r" % (names, expected))
    selected = [c.get_name() for c in children
                if c.get_state_set().contains(Atspi.StateType.SELECTED)]
    check(selected == expected[:1], "the drop-down's selected item is %r, not %r"
          % (selected, expected[:1]))
    by_interface = Atspi.Selection.get_selected_child(drop_down, 0) \
        if Atspi.Selection.get_n_selected_children(drop_down) == 1 else None
    check(by_interface is not None and by_interface.get_name() == expected[0],
          "the drop-down's selection interface does not give %r" % expected[0])
    Atspi.generate_keyboard_event(ESCAPE_KEYSYM, None, Atspi.KeySynthType.SYM)
    wait_for("drop-down closed", lambda: open_list(app) is None)


def run(pid):
    app = wait_for("accessible application of tv", lambda: application(pid))

    # First run: the drive dialog over the main window.
    drives = wait_for("Select Drives dialog", lambda: window(app, "Select Drives"))
    tree = nodes(drives)
    # The hidden list of the history is no control of the user's.
    tables = [n for r, n, node in tree
              if r in (Atspi.Role.TABLE, Atspi.Role.TREE_TABLE, Atspi.Role.LIST)
              and node.get_state_set().contains(Atspi.StateType.SHOWING)]
    check(sorted(tables) == ["Availiable", "Selected"],
          "drive lists are named %r, not Availiable and Selected" % tables)
    press(wait_for("Cancel button",
                   lambda: named(nodes(drives), Atspi.Role.PUSH_BUTTON, "Cancel"))[0])

    # The main window: the field and the search button.
    main_window = wait_for("main window", lambda: window(app, "Trovel 2.0"))
    tree = nodes(main_window)
    fields = named(tree, Atspi.Role.TEXT, "File specification")
    check(len(fields) == 1, "no text named File specification in the main window")
    buttons = named(tree, Atspi.Role.PUSH_BUTTON, "Search")
    check(len(buttons) == 1, "no push button named Search in the main window")
    if not fields or not buttons:
        return
    Atspi.EditableText.set_text_contents(fields[0], "*.TXT")
    # Enter in the field, as a user presses it: an action of the accessibility
    # interface would wait for the modal results dialog to close.
    Atspi.Component.grab_focus(fields[0])
    Atspi.generate_keyboard_event(0xFF0D, None, Atspi.KeySynthType.SYM)

    # The results dialog: the list and the two boxes beside their labels.
    tree = nodes(wait_for("results dialog",
                          lambda: window_holding(app, Atspi.Role.PUSH_BUTTON, "Copy")))
    for name in ("Results", "Files Found", "On Drives"):
        check(len(named(tree, Atspi.Role.TEXT, name)) == 1,
              "no text named %s in the results dialog" % name)
    press(named(tree, Atspi.Role.PUSH_BUTTON, "OK")[0])

    # The history: the field is a combo box whose list names every item.
    def history_items(root):
        for combo in named(nodes(root), Atspi.Role.COMBO_BOX, "File specification"):
            items = [n for r, n, node in nodes(combo) if r == Atspi.Role.LIST_ITEM]
            if items:
                return items
        return None

    main_window = wait_for("main window", lambda: window(app, "Trovel 2.0"))
    items = wait_for("combo box with the history", lambda: history_items(main_window))
    check(items == ["*.TXT"], "the history reads %r, not ['*.TXT']" % items)
    read_drop_down(app, main_window, ["*.TXT"])

    # A new specification goes on top: the list as read follows. Searches
    # that find files and searches that find none, one after the other, each
    # fill a new results box.
    for spec in ("*.DOC", "*.TXT", "*.DOC", "*.TXT", "*.DOC", "*.TXT", "*.DOC"):
        search_for(app, main_window, spec)
    items = wait_for("history of two items",
                     lambda: (history_items(main_window) or [None])[0] == "*.DOC"
                     and history_items(main_window))
    check(items == ["*.DOC", "*.TXT"], "the history reads %r, not ['*.DOC', '*.TXT']" % items)
    read_drop_down(app, main_window, ["*.DOC", "*.TXT"])

    # An empty field refuses the search with a message box, which a screen
    # reader announces: an alert with its text.
    fields = named(nodes(main_window), Atspi.Role.TEXT, "File specification")
    Atspi.EditableText.set_text_contents(fields[0], "")
    Atspi.Component.grab_focus(fields[0])
    Atspi.generate_keyboard_event(0xFF0D, None, Atspi.KeySynthType.SYM)

    box = wait_for("message box",
                   lambda: window_holding(app, Atspi.Role.LABEL, "Please Enter in File Specs"))
    check(box.get_role() == Atspi.Role.ALERT, "the message box is a %r, not an alert"
          % box.get_role_name())
    press(named(nodes(box), Atspi.Role.PUSH_BUTTON, "OK")[0])
    open_drop_down(app, main_window)


def on_own_display_and_bus():
    """Runs this script again under dbus-run-session on an Xvfb of its own."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                             "-screen", "0", "1024x768x24"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    # The server writes its display number and a line end once it is ready.
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 32)
        if not chunk:
            break
        number += chunk
    number = number.decode().strip()
    os.close(read_end)
    try:
        if not number:
            sys.exit("FAIL: Xvfb did not start")
        env = dict(os.environ, DISPLAY=":" + number, TV_A11Y_ON_OWN_BUS="1")
        return subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
    finally:
        xvfb.terminate()
        xvfb.wait(10)


if __name__ == "__main__":
    if os.environ.get("TV_A11Y_ON_OWN_BUS"):
        main()
    else:
        sys.exit(on_own_display_and_bus())
