#!/usr/bin/env python3
"""Runs the setup commands of the host simulator on a table of cases.

Usage: run_cases.py --tool PROGRAM [--emulator PROGRAM] --setups DIR CASES...

A case is a command line (the words after "setup", split as a shell would)
followed by indented checks:

  route typical.ini --in-node 1 --number 81234 --out-node 150
    exit 0                  exit status
    line number to dial: 1  the standard output holds this whole line
    has text                the standard output holds this text
    once text               the standard output holds this text exactly once
    lacks text              the standard output does not hold it
    re ^regex$              some line of the standard output matches
    err text                the standard error holds this text
    out-empty               nothing on the standard output

Files are in UTF-8; the setups themselves are in code page 1251 and run
from DIR. Every failing check of every case is reported.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile


def read_cases(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            if not text[0].isspace():
                cases.append({"where": f"{path}:{number}", "words": shlex.split(text), "checks": []})
                continue
            if not cases:
                raise SystemExit(f"{path}:{number}: a check before any case")
            kind, _, arg = text.strip().partition(" ")
            cases[-1]["checks"].append((number, kind, arg))
    return cases


def run_once(command, setups):
    # Files, not pipes: a wine server started by the program keeps the
    # streams it inherited open long after the program has ended.
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        done = subprocess.run(command, cwd=setups, stdin=subprocess.DEVNULL, stdout=out_file,
                              stderr=err_file, timeout=120)
        out_file.seek(0)
        err_file.seek(0)
        out = out_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
        err = err_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
    return done, out, err


def run_case(case, tool, emulator, setups):
    command = ([emulator] if emulator else []) + [os.path.abspath(tool), "setup"] + case["words"]
    done, out, err = run_once(command, setups)
    # A wine server that is shutting down as the program starts drops it
    # before it runs ("wine client error"): that is no run of the tool.
    for _ in range(3):
        if not emulator or "wine client error" not in err:
            break
        done, out, err = run_once(command, setups)
    lines = out.split("\n")
    failures = []
    for number, kind, arg in case["checks"]:
        if kind == "exit":
            ok = done.returncode == int(arg)
        elif kind == "line":
            ok = arg in lines
        elif kind == "has":
            ok = arg in out
        elif kind == "once":
            ok = out.count(arg) == 1
        elif kind == "lacks":
            ok = arg not in out
        elif kind == "re":
            ok = any(re.search(arg, line) for line in lines)
        elif kind == "err":
            ok = arg in err
        elif kind == "out-empty":
            ok = out == ""
        else:
            raise SystemExit(f"line {number}: unknown check {kind!r}")
        if not ok:
            failures.append(f"  line {number}: {kind} {arg}")
    if failures:
        print(f"FAIL {case['where']}: setup {shlex.join(case['words'])}")
        print("\n".join(failures))
        print(f"  exit status {done.returncode}; standard output:")
        print("    " + out.replace("\n", "\n    "))
        print("  standard error:\n    " + err.replace("\n", "\n    "))
    return not failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--setups", required=True)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    total = failed = 0
    for path in args.cases:
        for case in read_cases(path):
            total += 1
            if not run_case(case, args.tool, args.emulator, args.setups):
                failed += 1
    print(f"{total - failed} of {total} cases passed")
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
