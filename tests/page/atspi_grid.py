#!/usr/bin/python3
# Reads the lines grid of the window's page as a screen reader finds it on
# the desktop's accessibility bus, or moves the focus to one of its fields as
# an assistive tool does, through the accessible's own component.
#
# Reads one request a line from its input and answers each with one JSON
# line (it stays connected, as a screen reader does, rather than joining
# the bus for each request):
#   tree           the grid's column headers and every field with its
#                  name, role, value and states
#   focus NAME     grabs the focus for the field named NAME:
#                  {"grabbed": true|false}
# Prints "ready" once connected. Run with the same session bus and display
# as the window.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

FIELD_ROLES = {Atspi.Role.ENTRY, Atspi.Role.TEXT, Atspi.Role.COMBO_BOX, Atspi.Role.PUSH_BUTTON}


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except Exception:
        return []


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def value_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except Exception:
        pass
    return None


def states_of(node):
    states = node.get_state_set()
    return [name for name, state in (("focused", Atspi.StateType.FOCUSED), ("showing", Atspi.StateType.SHOWING))
            if states.contains(state)]


def grid_table():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        for node in walk(app):
            try:
                if node.get_role() == Atspi.Role.TABLE and node.get_name() == "Document lines":
                    return node
            except Exception:
                continue
    return None


def tree():
    table = grid_table()
    if table is None:
        return {"table": False}
    headers = []
    fields = []
    for node in walk(table):
        role = node.get_role()
        if role in (Atspi.Role.COLUMN_HEADER, Atspi.Role.TABLE_COLUMN_HEADER):
            headers.append(node.get_name())
        elif role in FIELD_ROLES:
            fields.append({"name": node.get_name(), "role": node.get_role_name(), "value": value_of(node),
                           "states": states_of(node)})
    return {"table": True, "headers": headers, "fields": fields}


def focus(name):
    table = grid_table()
    for node in walk(table) if table is not None else []:
        if node.get_role() in FIELD_ROLES and node.get_name() == name:
            return {"grabbed": bool(node.get_component_iface().grab_focus())}
    return {"grabbed": False, "missing": name}


# A page laying out a long grid answers slower than the library's own wait.
Atspi.set_timeout(20000, 30000)
print("ready", flush=True)
for request in sys.stdin:
    verb, _, name = request.rstrip("\n").partition(" ")
    try:
        answer = tree() if verb == "tree" else focus(name)
    except Exception as error:  # the answer the test reads, e.g. a web view gone
        answer = {"error": str(error)}
    print(json.dumps(answer), flush=True)
