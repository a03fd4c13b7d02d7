"""Runs every fuzz target of the fuzz build on its corpus for a time, passing libFuzzer's output
through, and ends with one line per target: executions, coverage and findings.

    fuzz_summary.py BUILD_DIR SECONDS fuzz/corpus/<name>/ ...

What a run adds to the corpus stays in BUILD_DIR/corpus/<name>; each failing input is written to
BUILD_DIR/crashes/<name>-*. Every target runs even after another one found something; the exit
status is 1 when any did."""

import pathlib
import re
import subprocess
import sys

# libFuzzer's status lines ("#1234 NEW cov: 567 ft: 890 corp: ...") and final statistics.
COVERAGE = re.compile(r"^#\d+\s+\S+\s+cov: (\d+) ft: (\d+)")
EXECUTED = re.compile(r"^stat::number_of_executed_units: (\d+)")
FINDING = re.compile(r"Test unit written to (\S+)")


def run(program, seeds, build, seconds):
    name = seeds.name
    corpus = build / "corpus" / name
    corpus.mkdir(parents=True, exist_ok=True)
    command = [str(program), f"-max_total_time={seconds}", "-rss_limit_mb=2048",
               "-print_final_stats=1", f"-artifact_prefix={build / 'crashes' / name}-",
               str(corpus), str(seeds)]
    result = {"name": name, "executions": "?", "coverage": "?", "features": "?", "findings": []}
    with subprocess.Popen(command, stderr=subprocess.PIPE, text=True, errors="replace") as process:
        for line in process.stderr:
            sys.stderr.write(line)
            if match := COVERAGE.match(line):
                result["coverage"], result["features"] = match.groups()
            elif match := EXECUTED.match(line):
                result["executions"] = match.group(1)
            elif match := FINDING.search(line):
                result["findings"].append(match.group(1))
    if process.returncode != 0 and not result["findings"]:
        result["findings"].append(f"exit status {process.returncode}")
    return result


def main():
    build, seconds = pathlib.Path(sys.argv[1]), sys.argv[2]
    (build / "crashes").mkdir(parents=True, exist_ok=True)
    results = [run(build / "fuzz" / f"{pathlib.Path(seeds).name}_fuzz", pathlib.Path(seeds),
                   build, seconds)
               for seeds in sys.argv[3:]]
    print()
    width = max(len(r["name"]) for r in results)
    for r in results:
        findings = ", ".join(r["findings"]) if r["findings"] else "none"
        print(f"{r['name']:<{width}}  executions {r['executions']:>10}  coverage {r['coverage']:>6} "
              f"edges, {r['features']:>6} features  findings: {findings}")
    return 1 if any(r["findings"] for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
