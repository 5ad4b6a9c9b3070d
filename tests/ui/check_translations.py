#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The translations are complete: every user-visible string of the forms is marked translatable,
and every text marked for translation in the sources and forms (as lupdate finds it) has a
finished translation in each .ts file, with the same placeholders and a mnemonic where the
English text has one. Nothing stale is kept in the .ts files.

Usage: check_translations.py LUPDATE SOURCE_DIR TS_FILE..."""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LUPDATE, SOURCES, TS_FILES = sys.argv[1], sys.argv[2], sys.argv[3:]
# The properties whose strings a user reads or hears; the others (alignment, shapes, glyph
# paths, valid characters, field contents) are data and stay untranslated.
VISIBLE = {"Caption", "text", "toolTip", "statusTip", "whatsThis", "accessibleName", "accessibleDescription",
           "placeholderText", "windowTitle", "title"}
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def messages(ts_path):
    """(context, source) -> (translation text, type attribute) of a .ts file."""
    found = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            found[(name, message.findtext("source"))] = (translation.text or "", translation.get("type"))
    return found


def form_strings(ui_path):
    """The visible strings of a form, and those marked not translatable."""
    root = ET.parse(ui_path).getroot()
    context = root.findtext("class")
    strings, untranslatable = set(), []
    for prop in root.iter("property"):
        string = prop.find("string")
        if prop.get("name") not in VISIBLE or string is None or not (string.text or "").strip():
            continue
        if string.get("notr") == "true":
            untranslatable.append(f"{os.path.basename(ui_path)}: {prop.get('name')} {string.text!r}")
        else:
            strings.add((context, string.text))
    return strings, untranslatable


def placeholders(text):
    return sorted(re.findall(r"%\d+", text))


def has_mnemonic(text):
    return re.search(r"&[^&\s]", text.replace("&&", "")) is not None


def main():
    ui_files = [os.path.join(d, f) for d, _, fs in os.walk(SOURCES) for f in fs if f.endswith(".ui")]
    if not ui_files:
        fail(f"no forms found under {SOURCES}")
    from_forms = set()
    for ui in sorted(ui_files):
        strings, untranslatable = form_strings(ui)
        from_forms |= strings
        for entry in untranslatable:
            fail(f"marked not translatable: {entry}")

    # What lupdate finds in the sources and forms now.
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "fresh.ts")
        run = subprocess.run([LUPDATE, "-silent", "-no-obsolete", "-locations", "none", SOURCES, "-ts", fresh],
                             capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(fresh):
            fail(f"lupdate failed: {run.stderr}")
            return
        marked = set(messages(fresh))
    missing_from_scan = from_forms - marked
    if missing_from_scan:
        fail(f"form strings lupdate does not see: {sorted(missing_from_scan)}")

    for ts in TS_FILES:
        name = os.path.basename(ts)
        have = messages(ts)
        for key in sorted(marked - set(have)):
            fail(f"{name}: missing {key[0]} {key[1]!r}")
        for key in sorted(set(have) - marked):
            fail(f"{name}: stale (no longer in the sources) {key[0]} {key[1]!r}")
        for (context, source), (text, kind) in sorted(have.items()):
            where = f"{name}: {context} {source!r}"
            if kind in ("unfinished", "vanished", "obsolete") or not text.strip():
                fail(f"{where} is not translated")
                continue
            if placeholders(source) != placeholders(text):
                fail(f"{where}: placeholders {placeholders(source)} became {placeholders(text)} in {text!r}")
            if has_mnemonic(source) and not has_mnemonic(text):
                fail(f"{where}: the mnemonic is lost in {text!r}")


main()
sys.exit(1 if failures else 0)
