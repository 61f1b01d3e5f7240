#!/usr/bin/env python3
"""Runs the host simulator on a table of cases and checks what it prints.

Usage: run_cases.py --tool PROGRAM [--emulator PROGRAM] [--command WORD]
                    --cwd DIR CASES...

A case is a command line (the words after the program and its --command
word, split as a shell would; {tmp} stands for a folder of the case's own)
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
    file PATH TEXT          the file PATH holds TEXT

Case files are in UTF-8 (setups themselves are in code page 1251); the
program runs in DIR. Every failing check of every case is reported.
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


def decoded(stream):
    stream.seek(0)
    return stream.read().decode("utf-8", "replace").replace("\r\n", "\n")


def run_once(command, cwd):
    # Files, not pipes: a wine server started by the program keeps the
    # streams it inherited open long after the program has ended.
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out_file,
                              stderr=err_file, timeout=120)
        return done.returncode, decoded(out_file), decoded(err_file)


def file_holds(arg, tmp):
    path, _, text = arg.replace("{tmp}", tmp).partition(" ")
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        return text in f.read().decode("utf-8", "replace").replace("\r\n", "\n")


def run_case(case, tool, emulator, command_words, cwd):
    with tempfile.TemporaryDirectory() as tmp:
        words = command_words + [w.replace("{tmp}", tmp) for w in case["words"]]
        command = ([emulator] if emulator else []) + [os.path.abspath(tool)] + words
        status, out, err = run_once(command, cwd)
        # A wine server that is shutting down as the program starts drops it
        # before it runs ("wine client error"): that is no run of the tool.
        for _ in range(3):
            if not emulator or "wine client error" not in err:
                break
            status, out, err = run_once(command, cwd)
        lines = out.split("\n")
        failures = []
        for number, kind, arg in case["checks"]:
            if kind == "exit":
                ok = status == int(arg)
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
            elif kind == "file":
                ok = file_holds(arg, tmp)
            else:
                raise SystemExit(f"line {number}: unknown check {kind!r}")
            if not ok:
                failures.append(f"  line {number}: {kind} {arg}")
    if failures:
        print(f"FAIL {case['where']}: {shlex.join(words)}")
        print("\n".join(failures))
        print(f"  exit status {status}; standard output:")
        print("    " + out.replace("\n", "\n    "))
        print("  standard error:\n    " + err.replace("\n", "\n    "))
    return not failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--command", action="append", default=[],
                        help="a word put before every case's own words (e.g. setup)")
    parser.add_argument("--cwd", required=True)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    total = failed = 0
    for path in args.cases:
        for case in read_cases(path):
            total += 1
            if not run_case(case, args.tool, args.emulator, args.command, args.cwd):
                failed += 1
    print(f"{total - failed} of {total} cases passed")
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
