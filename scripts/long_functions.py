#!/usr/bin/env python3
"""Lists the functions in src/ longer than a limit (70 lines by default).

A function is a definition that starts at the left margin (or one level in,
inside a namespace or class body) and ends at its matching closing brace;
the count runs from the line of its name to the closing brace.
Usage: scripts/long_functions.py [limit] [folder...]
"""
import pathlib
import re
import sys

limit = int(sys.argv[1]) if len(sys.argv) > 1 else 70
roots = sys.argv[2:] or ["src"]
head = re.compile(r"^\s{0,4}[A-Za-z_~][\w:<>,*&\s~]*\([^;]*$")
skip = re.compile(r"^\s*(if|for|while|switch|return|namespace|class|struct|enum|else|do)\b")
found = 0
for root in roots:
    for path in sorted(pathlib.Path(root).rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        i = 0
        while i < len(lines):
            line = lines[i]
            if head.match(line) and not skip.match(line):
                # The signature may go on over a few lines before its brace.
                j = i
                while j < len(lines) and "{" not in lines[j] and ";" not in lines[j] and j - i < 6:
                    j += 1
                if j < len(lines) and "{" in lines[j] and ";" not in lines[j].split("{")[0]:
                    depth, k = 0, j
                    while k < len(lines):
                        depth += lines[k].count("{") - lines[k].count("}")
                        if depth <= 0:
                            break
                        k += 1
                    n = k - i + 1
                    if n > limit:
                        found += 1
                        print(f"{path}:{i + 1}: {n} lines: {line.strip()[:80]}")
                    i = k + 1
                    continue
            i += 1
sys.exit(1 if found else 0)
