#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes src/app/AtRestCode.ld: the functions of the program that run at its start and at rest,
which the link lays together before the rest of its code, so that the kernel maps fewer of the
program's 64 kB blocks of code. Found by running the program under callgrind on a private Xvfb
display, once on the kernel's sensors of the tests' fake it87 machine and once on the simulated
board, each for --seconds (a minute and more covers the history's minute).

  tools/at-rest-code.py --build build/release --fake-tree build/dev/tests/sensors/on_fake_tree

The program is linked first without the list (callgrind names no function of a section of its
own), profiled, and linked again with the list it gave. A function renamed or added since is
simply linked with the rest: the list only orders the code. Needs valgrind, Xvfb and root (for
the fake machine)."""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "src", "app", "AtRestCode.ld")


def functions_run(profile, program):
    """The program's own functions in a callgrind profile, by their linker names."""
    objects, functions, current, found = {}, {}, None, set()
    with open(profile, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
            if m:
                kind, key, path = m.groups()
                if path:
                    objects[key] = path
                if kind == "ob":
                    current = objects.get(key)
                continue
            m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
            if m:
                kind, key, name = m.groups()
                if name:
                    functions[key] = name
                if kind == "fn" and current is not None and os.path.realpath(current) == program:
                    found.add(re.sub(r"'\d+$", "", functions[key]))
    # Only names a section can have: static initialisers keep their own section (.text.startup).
    return {n for n in found if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", n) and not n.startswith("_GLOBAL__sub_I")}


def sections_of(name):
    """The sections a function seen running may lie in: a constructor or destructor seen by one of
    its names lies in the section of its base-object variant; a function's cold part
    ("NAME.cold") in .text.unlikely.NAME."""
    if name.endswith(".cold"):
        return [f".text.unlikely.{name[:-len('.cold')]}"]
    variants = {name}
    for complete, base in (("C1E", "C2E"), ("D1E", "D2E")):
        if complete in name:
            variants.add(name.replace(complete, base, 1))
    return [f".text.{v}" for v in sorted(variants)]


def profile_run(prefix, command, env, seconds, out):
    """Runs the command under callgrind (inside prefix, e.g. the fake machine) for seconds."""
    valgrind = ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={out}"]
    proc = subprocess.Popen(prefix + valgrind + command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        proc.wait(seconds)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGINT)
        proc.wait(60)


def write_script(names):
    with open(SCRIPT, "w") as f:
        f.write("/* SPDX-License-Identifier: GPL-3.0-or-later\n"
                "   Written by tools/at-rest-code.py: the functions that run at the program's start and at rest,\n"
                "   laid together before the rest of its code. The kernel maps a program's code in blocks of\n"
                "   64 kB around each page used; with the code used at rest spread over all of the program's\n"
                "   code, nearly every block was mapped. Each function has a section of its own\n"
                "   (-ffunction-sections); a function not listed is linked with the rest, as usual. Added to\n"
                "   the linker's default script, not replacing it. */\n"
                "SECTIONS\n{\n  .text.at_rest :\n  {\n")
        if names:  # main and the static initialisers run at every start
            f.write("    *(.text.startup .text.startup.*)\n")
        for name in names:
            f.write(f"    *({' '.join(sections_of(name))})\n")
        f.write("  }\n}\nINSERT BEFORE .text;\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder (an optimised build)")
    parser.add_argument("--fake-tree", required=True, help="the tests' on_fake_tree")
    parser.add_argument("--seconds", type=float, default=75)
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    program = os.path.join(build, "bin", "varno")
    fake_tree = os.path.realpath(args.fake_tree)
    write_script([])
    subprocess.run(["cmake", "--build", build, "--target", "varno"], check=True, stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as work:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            env = dict(os.environ, DISPLAY=":" + xvfb.stdout.readline().strip(), VARNO_ON_FAKE_TREE="1")
            with open(os.path.join(work, "VARNO.INI"), "wb") as f:
                f.write(b"[Settings]\r\nUpdate=1000\r\n")
            os.chdir(work)
            names = set()
            for label, prefix, command in (("kernel", [fake_tree, "it87"], [program]),
                                           ("simulated", [], [program, "--simulate"])):
                out = os.path.join(work, f"{label}.callgrind")
                profile_run(prefix, command, env, args.seconds, out)
                found = functions_run(out, program)
                print(f"{label}: {len(found)} functions", file=sys.stderr)
                names |= found
        finally:
            xvfb.terminate()
            xvfb.wait()
    if not names:
        sys.exit("no function of the program was seen running")
    write_script(sorted(names))
    subprocess.run(["cmake", "--build", build, "--target", "varno"], check=True, stdout=subprocess.DEVNULL)
    print(f"{SCRIPT}: {len(names)} functions", file=sys.stderr)


if __name__ == "__main__":
    main()
