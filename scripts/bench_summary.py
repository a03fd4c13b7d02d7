"""Runs the benchmarks given as arguments (programs, or Python scripts run by this interpreter)
one after another, passing their output through, and ends with one table of the
`bench-result<TAB>what<TAB>figure<TAB>target<TAB>met|missed` lines they printed.

Stops at the first benchmark that fails; the table then holds what was gathered so far."""

import subprocess
import sys

PREFIX = "bench-result\t"


def run(bench, results):
    command = [sys.executable, bench] if bench.endswith(".py") else [bench]
    with subprocess.Popen(command, stdout=subprocess.PIPE, text=True, bufsize=1) as process:
        for line in process.stdout:
            if line.startswith(PREFIX):
                fields = line.rstrip("\n").split("\t")[1:]
                if len(fields) == 4:
                    results.append(fields)
                    continue
            sys.stdout.write(line)
            sys.stdout.flush()
    return process.returncode


def table(results):
    header = ["what", "figure", "target", "result"]
    widths = [max(len(row[i]) for row in [header] + results) for i in range(4)]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip()
             for row in [header] + results]
    lines.insert(1, "  ".join("-" * width for width in widths))
    missed = sum(1 for row in results if row[3] != "met")
    lines.append(f"{len(results)} figures, {len(results) - missed} met, {missed} missed")
    return "\n".join(lines)


def main():
    results = []
    failed = None
    for bench in sys.argv[1:]:
        if run(bench, results) != 0:
            failed = bench
            break
    print()
    print(table(results))
    if failed:
        print(f"{failed} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
