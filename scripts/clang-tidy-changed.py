#!/usr/bin/env python3
"""clang-tidy over our C++ files in a build's compile database, two at a time (JOBS).

A file is skipped when it passed before with the same inputs: its compile command and the contents of every file
its object depends on (Ninja's dependency log), the clang-tidy configuration and version, with the checkout's own
folder left out so another clone on this machine reuses them. Those inputs are all clang-tidy reads, so the
earlier pass is this run's verdict too; a file never built, with no dependency list to vouch for it, is checked.
Passes are remembered in ~/.cache/velarin/clang-tidy-passed.json.
Usage: clang-tidy-changed.py BUILD_DIR
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

TIDY = "clang-tidy-14"


def object_dependencies(build):
    """Object file (relative to the build folder) -> the files Ninja recorded it depends on."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":")[0]
            deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


class ContentHashes:
    def __init__(self, build):
        self.build = build
        self.known = {}

    def of(self, path):
        full = os.path.join(self.build, path)
        if full not in self.known:
            try:
                with open(full, "rb") as f:
                    self.known[full] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.known[full] = "missing"
        return self.known[full]


def object_of(entry):
    """The object file an entry compiles to: its "output" field, or the -o of its command (older CMake)."""
    if "output" in entry:
        return entry["output"]
    words = entry.get("arguments") or shlex.split(entry.get("command", ""))
    return next((after for before, after in zip(words, words[1:]) if before == "-o"), "")


def inputs_key(entry, deps, hashes, fixed, root):
    digest = hashlib.sha256(fixed.encode())
    digest.update(entry.get("command", " ".join(entry.get("arguments", []))).replace(root, "@").encode())
    digest.update(hashes.of(entry["file"]).encode())
    recorded = deps.get(object_of(entry))
    if recorded is None:
        return None  # never built: no dependency list to vouch for it
    for dep in recorded:
        digest.update(dep.encode())
        digest.update(hashes.of(dep).encode())
    return digest.hexdigest()


def tidy(build, path):
    # a unity file is nothing but includes of .cpp files: that check would only flag its design
    unity = ["--checks=-bugprone-suspicious-include"] if path.endswith(".cxx") else []
    run = subprocess.run([TIDY, "--quiet", "-p", build, *unity, path], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    # a test program built as one unity file is checked through it (.clang-tidy's header filter covers its parts)
    ours = re.compile("^" + re.escape(root) + r"/((shell|service)/.*\.cpp|[^/]+/(shell|service)/.*/Unity/unity_\d+_cxx\.cxx)$")
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if ours.search(e["file"])]
    with open(os.path.join(root, ".clang-tidy")) as f:
        fixed = f.read() + subprocess.run([TIDY, "--version"], capture_output=True, text=True).stdout

    cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "velarin")
    memory = os.path.join(cache, "clang-tidy-passed.json")
    passed = []
    if os.path.exists(memory):
        with open(memory) as f:
            passed = json.load(f)
    deps = object_dependencies(build)
    hashes = ContentHashes(build)
    keys = {e["file"]: inputs_key(e, deps, hashes, fixed, root) for e in entries}
    known = set(passed)
    todo = sorted(f for f, key in keys.items() if key is None or key not in known)
    print(f"clang-tidy: {len(todo)} of {len(keys)} files to check, the others passed with the same inputs", flush=True)

    failures = []
    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("JOBS", "2"))) as pool:
        for path, (code, output) in zip(todo, pool.map(lambda p: tidy(build, p), todo)):
            if code == 0:
                if keys[path] is not None and keys[path] not in known:
                    passed.append(keys[path])
            else:
                failures.append(path)
                print(output, end="", flush=True)
    os.makedirs(cache, exist_ok=True)
    with open(memory, "w") as f:
        json.dump(passed[-5000:], f, indent=0)
    if failures:
        print("clang-tidy findings in:\n  " + "\n  ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
