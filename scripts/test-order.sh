#!/bin/sh
# Runs every test program of a built tree once, whole, in another order than ctest's one case a
# process: a GoogleTest program with --gtest_shuffle (the seed is printed; TEST_ORDER_SEED sets
# it), a Qt Test program with its test functions named in reverse order on one command line, a
# script given one case a run (the package's purge test) with its cases' commands in reverse order.
# The programs, their cases, environments and working folders are those ctest lists, so the tree
# must be built (scripts/test.sh builds build/); nothing is built here.
#   scripts/test-order.sh [build folder] [regex of program names, Python's syntax]
# Each program gets the sum of its cases' ctest time-outs, at most TEST_ORDER_SECONDS (900 by
# default); TEST_ORDER_JOBS programs run at once (the number of processors by default), then a
# program with a case ctest runs alone (RUN_SERIAL) runs alone too, after the others.
set -eu
cd "$(dirname "$0")/.."
build="${1:-build}"
only="${2:-}"
[ -d "$build" ] || { echo "$0: no build tree $build (run scripts/test.sh first)" >&2; exit 2; }
ctest --test-dir "$build" --show-only=json-v1 >"$build/test-order.json"
exec python3 - "$build/test-order.json" "$only" <<'EOF'
import concurrent.futures
import json
import os
import random
import re
import signal
import subprocess
import sys
import time

listing, only = sys.argv[1], sys.argv[2]
limit = int(os.environ.get("TEST_ORDER_SECONDS", "900"))
jobs = int(os.environ.get("TEST_ORDER_JOBS", str(os.cpu_count() or 1)))
seed = int(os.environ.get("TEST_ORDER_SEED", str(random.randint(1, 99999))))

with open(listing, encoding="utf-8") as f:
    tests = json.load(f)["tests"]


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


# One program a label, its cases in ctest's (declaration) order.
programs = {}
for test in tests:
    props = properties(test)
    labels = props.get("LABELS", [])
    if not labels or "command" not in test:
        programs.setdefault(re.sub(r"_NOT_BUILT$", "", test["name"]), None)
        continue
    program = programs.setdefault(labels[0], {"command": test["command"][0], "cases": [], "timeout": 0,
                                              "env": props.get("ENVIRONMENT", []),
                                              "cwd": props.get("WORKING_DIRECTORY")})
    program["cases"].append(test["command"][1])
    program.setdefault("commands", []).append(test["command"])
    program.setdefault("skip", props.get("SKIP_RETURN_CODE"))
    program["serial"] = program.get("serial", False) or bool(props.get("RUN_SERIAL", False))
    program["timeout"] += int(float(props.get("TIMEOUT", 1500)))


def command_of(program):
    """The command lines to run one after the other, and the order's name."""
    cases = program["cases"]
    if any(len(command) != 2 for command in program["commands"]):
        # Not a test program with cases of its own (a script given a case): its cases' own commands.
        return program["commands"][::-1], "cases reversed"
    if cases[0].startswith("--gtest_filter="):
        return [[program["command"], "--gtest_shuffle", f"--gtest_random_seed={seed}"]], "shuffled, seed %d" % seed
    return [[program["command"]] + cases[::-1]], "reversed"


def run(name, program):
    commands, order = command_of(program)
    env = dict(os.environ)
    for entry in program["env"]:
        key, _, value = entry.partition("=")
        env[key] = value
    timeout = min(program["timeout"], limit)
    passing = {0} | ({int(program["skip"])} if program.get("skip") is not None else set())
    started = time.monotonic()
    output, outcome = b"", "passed"
    for command in commands:
        child = subprocess.Popen(command, cwd=program["cwd"], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        left = max(1.0, timeout - (time.monotonic() - started))
        try:
            said, _ = child.communicate(timeout=left)
            if child.returncode not in passing:
                outcome = f"failed ({child.returncode})"
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            said, _ = child.communicate()
            outcome = f"timed out after {timeout}s"
        output += said
        if outcome != "passed":
            break
    seconds = time.monotonic() - started
    return name, order, outcome, seconds, output.decode("utf-8", "replace")

selected = {n: p for n, p in programs.items() if p and (not only or re.search(only, n))}
missing = [n for n, p in programs.items() if p is None and (not only or re.search(only, n))]
print(f"{len(selected)} test programs, {jobs} at once; GoogleTest seed {seed}", flush=True)
for name in missing:
    print(f"{name}: not built", flush=True)
failed = list(missing)


def report(name, order, outcome, seconds, output):
    print(f"{name} ({order}): {outcome}, {seconds:.1f} s", flush=True)
    if outcome != "passed":
        failed.append(name)
        # The failures with their context, then the end of the output.
        lines = output.splitlines()
        marked = [i for i, line in enumerate(lines) if re.match(r"(FAIL!|\[  FAILED  \])", line)]
        shown = sorted({j for i in marked for j in range(i, min(i + 4, len(lines)))} |
                       set(range(max(0, len(lines) - 40), len(lines))))
        print("\n".join("    " + lines[j] for j in shown), flush=True)


together = sorted(n for n in selected if not selected[n]["serial"])
alone = sorted(n for n in selected if selected[n]["serial"])
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    runs = [pool.submit(run, n, selected[n]) for n in together]
    for done in concurrent.futures.as_completed(runs):
        report(*done.result())
for name in alone:
    report(*run(name, selected[name]))
if failed:
    print("failed in their order: " + " ".join(failed))
    sys.exit(1)
EOF
