"""Other Python threads while a call is under way: whether they run, and what the call's borrows refuse them."""

import threading
import time


def ticks_during(call):
    """Runs `call` while another thread ticks about every millisecond, once that thread has ticked; returns the
    call's duration (s) and the number of ticks taken while it ran."""
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    worker = threading.Thread(target=count, daemon=True)
    worker.start()
    try:
        while not ticks:
            time.sleep(0.001)
        started = time.perf_counter()
        call()
        finished = time.perf_counter()
    finally:
        done.set()
        worker.join()
    return finished - started, len([t for t in ticks if started < t < finished])


def watch(target, args, probes, expected, rounds=20):
    """Runs target(*args) on a thread, calling each probe meanwhile, until the RuntimeError texts seen per probe
    are the expected ones or the rounds are spent; returns those seen."""
    seen = {name: set() for name in probes}
    for _ in range(rounds):
        worker = threading.Thread(target=target, args=args)
        worker.start()
        while worker.is_alive():
            for name, probe in probes.items():
                try:
                    probe()
                except RuntimeError as error:
                    seen[name].add(str(error))
        worker.join()
        if seen == expected:
            break
    return seen
