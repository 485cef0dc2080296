#!/usr/bin/python3
# Listens on the desktop's accessibility bus as a screen reader does and
# prints one JSON line per event a live region raises (a child added to it
# or text put into it, with the text) and per notification shown (with its
# text, and "notification" in place of the politeness). Prints "ready" once
# it listens. Run with the same session bus and display as the window.
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def live_of(accessible):
    # The politeness of the live region the accessible stands in, if any.
    node, hops = accessible, 0
    while node is not None and hops < 8:
        try:
            attributes = node.get_attributes() or {}
        except Exception:
            return None
        for key in ("live", "container-live"):
            if attributes.get(key) in ("polite", "assertive"):
                return attributes[key]
        try:
            node = node.get_parent()
        except Exception:
            return None
        hops += 1
    return None


def text_of(accessible):
    try:
        text = accessible.get_text_iface()
        if text is not None:
            return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except Exception:
        pass
    try:
        return accessible.get_name() or ""
    except Exception:
        return ""


def on_event(event):
    if event.type.startswith("object:state-changed:showing"):
        try:
            shown = event.detail1 == 1 and event.source.get_role() == Atspi.Role.NOTIFICATION
        except Exception:
            return
        if shown:
            print(json.dumps({"type": event.type, "live": "notification", "text": text_of(event.source)}), flush=True)
        return
    live = live_of(event.source)
    if live is None:
        return
    data = event.any_data
    text = data if isinstance(data, str) else text_of(data) if data is not None else ""
    print(json.dumps({"type": event.type, "live": live, "text": text}), flush=True)


listener = Atspi.EventListener.new(on_event)
listener.register("object:children-changed:add")
listener.register("object:text-changed:insert")
listener.register("object:state-changed:showing")
print("ready", flush=True)
sys.stdout.flush()
Atspi.event_main()
