"""Other Python threads while a call is under way: whether they run, and what the call's borrows refuse them."""

import sys
import threading
import time


def rounds_during(call):
    """Runs `call` while another thread counts rounds, giving up the interpreter lock on each; returns the rounds
    counted while the call ran. The switch interval is raised meanwhile, so that the caller never has to give up
    the lock: the count grows between its two readings only while the call itself has released it."""
    rounds = 0
    done = threading.Event()

    def count():
        nonlocal rounds
        while not done.is_set():
            rounds += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(60.0)
    worker = threading.Thread(target=count, daemon=True)
    worker.start()
    try:
        while rounds == 0:
            time.sleep(0.001)
        before = rounds
        call()
        return rounds - before
    finally:
        done.set()
        worker.join()
        sys.setswitchinterval(interval)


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
