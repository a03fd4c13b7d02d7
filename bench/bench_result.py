"""The one line per figure that `make bench` gathers into its closing table."""


def bench_result(what: str, figure: str, target: str, met: bool) -> None:
    print(f"bench-result\t{what}\t{figure}\t{target}\t{'met' if met else 'missed'}", flush=True)
