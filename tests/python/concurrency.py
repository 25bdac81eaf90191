"""Whether other Python threads run while a call is under way on the calling thread."""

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
