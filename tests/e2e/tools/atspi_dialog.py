#!/usr/bin/python3
"""Reads and presses the program's message boxes through the accessibility bus.

usage: atspi_dialog.py text          prints the texts of the open dialog of the application "quillon"
       atspi_dialog.py press LABEL   presses the dialog's button with that label
Exits 1 when no dialog is open (or no such button).
"""
import sys

import pyatspi


def dialogs():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or (app.name or "").lower() != "quillon":
            continue
        for window in app:
            if window is not None and window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
                if window.getState().contains(pyatspi.STATE_SHOWING):
                    yield window


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def main():
    found = list(dialogs())
    if not found:
        return 1
    dialog = found[0]
    if sys.argv[1] == "text":
        for node in walk(dialog):
            if node.getRole() == pyatspi.ROLE_LABEL and node.name:
                print(node.name)
        return 0
    label = sys.argv[2]
    for node in walk(dialog):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == label:
            action = node.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "click":
                    action.doAction(i)
                    return 0
    return 1


sys.exit(main())
