#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""--help, the manual page and the README name the same options, and every settings key the
program reads is documented in the manual and the README.
Usage: check_docs.py VARNO MANPAGE SOURCE_ROOT"""
import pathlib
import re
import subprocess
import sys


def main():
    program, manpage, root = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    faults = []
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    options = set(re.findall(r"^  (?:-\w, )?--([a-z][a-z-]*)", help_text, re.M))
    if len(options) < 5:
        faults.append(f"--help lists too few options to be read: {sorted(options)}")

    manual = manpage.read_text()
    readme = (root / "README.md").read_text()
    block = re.search(r"^## Command line\n+```\n(.*?)```", readme, re.M | re.S)
    readme_options = set(re.findall(r"--([a-z][a-z-]*)", block.group(1))) if block else set()
    if not block:
        faults.append("README: no ``` block under '## Command line'")
    for option in sorted(options):
        if "\\-\\-" + option.replace("-", "\\-") not in manual:
            faults.append(f"manual: --{option} is missing")
        if option not in readme_options:
            faults.append(f"README's command line: --{option} is missing")
    for option in sorted(readme_options - options):
        faults.append(f"README's command line: --{option} is not an option of the program")

    # Keys the program reads or writes: "kSection, "Key"" and constants "k...Key = "Key"".
    keys = set()
    for path in (root / "src").rglob("*"):
        if path.suffix in (".cpp", ".h"):
            text = path.read_text()
            keys.update(re.findall(r'kSection, "([A-Za-z][\w.]*)"', text))
            keys.update(re.findall(r'\bk\w*Key = "([A-Za-z][\w.]*)"', text))
    manual_keys = {k.lower() for k in re.findall(r"\\fB([A-Za-z][\w.]*)\\fR", manual)}
    readme_keys = {k.lower() for k in re.findall(r"`([A-Za-z][\w.]*)", readme)}
    for key in sorted(keys):
        if key.lower() not in manual_keys:
            faults.append(f"manual: the setting {key} is missing")
        if key.lower() not in readme_keys:
            faults.append(f"README: the setting {key} is missing")
    if len(keys) < 10:
        faults.append(f"too few settings keys found in the sources to be read: {sorted(keys)}")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
