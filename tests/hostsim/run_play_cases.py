#!/usr/bin/env python3
"""Runs the host simulator on a table of cases and checks what it prints.

Usage: run_play_cases.py --tool PROGRAM [--emulator PROGRAM] --cwd DIR CASES...

A case is a command line (the words after the program, split as a shell
would; {tmp} stands for a folder of the run's own) followed by indented
checks:

    exit N        the exit status
    has TEXT      the standard output holds TEXT
    err TEXT      the standard error holds TEXT
    out-empty     nothing on the standard output
    file PATH TEXT  the file PATH holds TEXT

Every failing check of every case is reported.
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile


def cases_of(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            if not text[0].isspace():
                cases.append((f"{path}:{number}", shlex.split(text), []))
            elif cases:
                kind, _, arg = text.strip().partition(" ")
                cases[-1][2].append((number, kind, raw.rstrip("\n")[raw.index(kind) + len(kind) + 1:]))
            else:
                raise SystemExit(f"{path}:{number}: a check before any case")
    return cases


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").replace("\r\n", "\n")


def run(where, words, checks, tool, emulator, cwd):
    with tempfile.TemporaryDirectory() as tmp:
        words = [w.replace("{tmp}", tmp) for w in words]
        command = ([emulator] if emulator else []) + [os.path.abspath(tool)] + words
        # Files, not pipes: a wine server started by the program keeps the
        # streams it inherited open after the program has ended.
        with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
            status = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out_file,
                                    stderr=err_file, timeout=120).returncode
            out_file.seek(0)
            err_file.seek(0)
            out = out_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
            err = err_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
        failed = []
        for number, kind, arg in checks:
            if kind == "exit":
                ok = status == int(arg)
            elif kind == "has":
                ok = arg in out
            elif kind == "err":
                ok = arg in err
            elif kind == "out-empty":
                ok = out == ""
            elif kind == "file":
                path, _, text = arg.replace("{tmp}", tmp).partition(" ")
                ok = os.path.exists(path) and text in read(path)
            else:
                raise SystemExit(f"line {number}: unknown check {kind!r}")
            if not ok:
                failed.append(f"  line {number}: {kind} {arg}")
    if failed:
        print(f"FAIL {where}: {shlex.join(words)}\n" + "\n".join(failed))
        print(f"  exit status {status}; standard output:\n    " + out.replace("\n", "\n    "))
        print("  standard error:\n    " + err.replace("\n", "\n    "))
    return not failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--cwd", required=True)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    total = failed = 0
    for path in args.cases:
        for where, words, checks in cases_of(path):
            total += 1
            failed += not run(where, words, checks, args.tool, args.emulator, args.cwd)
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
