"""Reads shared by many threads, and rotations shared by many states.

1. Satellite.get_observatory_access_report for 100 observatories over a day, in fresh processes with one worker
   thread and with one per logical processor (set_thread_count), taking turns so that both meet the same machine
   load. Each run builds the satellite's ephemeris anew. Prints the times, the processor time of all threads
   (which threads waiting on one another would raise, and the load of the machine hardly does) and the
   parallel efficiency, t(1) / (n t(n)); then, for the machine's own ceiling, the time of n one-thread processes
   running the same reports at once.
2. CartesianState.to_frame(ReferenceFrame.J2000) over 60,000 TEME states that share 1,440 epochs (42 satellites
   at one-minute steps for a day, one satellite after the other), against the same call over 60,000 states at
   60,000 epochs, where every rotation is computed as it was before rotations were kept (filing each one in the
   table of kept rotations adds about 1 % to it), and against pyerfa computing one IAU 1976/1980 rotation
   per state for the same states, vectorised over all of them. Each run meets its epochs for the first time.

Both run with a time-constants table of the IERS-B series bundled with astropy (daily UT1 - UTC and polar motion
from 2000 on, TAI - UTC from ERFA), as operations load one; the conversions run without one as well.

Usage: python3 bench/hot_reads_throughput.py
"""
import os
import subprocess
import sys
import tempfile
import time

# numpy's OpenBLAS starts a thread per processor that spins for a while, also when unused: in this process (the
# driver) and in the conversion runs it gets one, and the access runs do not import numpy at all.
os.environ["OPENBLAS_NUM_THREADS"] = "1"

OBSERVATORIES = 100
ACCESS_RUNS = 5            # reports per process; its best time counts
ACCESS_ROUNDS = 3          # processes per thread count
STATES = 60000
EPOCHS = 1440
REPEATS = 3
START = 21450.0            # 2008-09-23, a day after the element set's epoch
JD_OF_DAY_ZERO = 2433281.5
ISS = ("1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
       "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537")


def write_time_constants(directory):
    import erfa
    from astropy.utils.iers import IERS_B

    table = IERS_B.open()
    keep = table["MJD"].value >= 51544.0  # 2000-01-01
    with open(os.path.join(directory, "time_constants.dat"), "w") as f:
        f.write("ORVANTIS-TIME-CONSTANTS 1\n")
        for y, m, d, dut1, xp, yp in zip(table["year"][keep], table["month"][keep], table["day"][keep],
                                         table["UT1_UTC"][keep].value, table["PM_x"][keep].value,
                                         table["PM_y"][keep].value):
            f.write("%04d-%02d-%02d %g %.7f %.6f %.6f\n" % (y, m, d, erfa.dat(y, m, d, 0.0), dut1, xp, yp))


def child(env, *arguments):
    return subprocess.Popen([sys.executable, __file__, *map(str, arguments)], stdout=subprocess.PIPE, text=True,
                            env=env)


def numbers(process):
    out, _ = process.communicate()
    if process.returncode:
        raise subprocess.CalledProcessError(process.returncode, process.args)
    return [float(x) for x in out.split()]


# ---- in the child processes --------------------------------------------------------------------------------

def access_report(threads, start_at=None):
    from orvantis import get_thread_count, set_thread_count
    from orvantis.bodies import Observatory, Satellite
    from orvantis.elements import TLE
    from orvantis.enums import TimeSystem
    from orvantis.time import Epoch, TimeSpan

    set_thread_count(threads)
    assert get_thread_count() == threads
    tle = TLE.from_lines(*ISS)
    sites = [Observatory(-70.0 + 1.4 * k, -180.0 + 3.6 * k, 0.1 * (k % 5)) for k in range(OBSERVATORIES)]
    start = Epoch.from_days_since_1950(START, TimeSystem.UTC)
    end = Epoch.from_days_since_1950(START + 1.0, TimeSystem.UTC)
    if start_at is not None:
        time.sleep(max(0.0, start_at - time.time()))
    best = (float("inf"), 0.0)
    for _ in range(ACCESS_RUNS):
        satellite = Satellite.from_tle(tle)
        began, processor = time.perf_counter(), time.process_time()
        report = satellite.get_observatory_access_report(sites, start, end, 10.0, TimeSpan.from_minutes(1.0))
        best = min(best, (time.perf_counter() - began, time.process_time() - processor))
    print(best[0], best[1], len(report.accesses))


def states_at(days):
    """TEME states at the UTC day counts, one satellite after the other."""
    from orvantis.elements import CartesianState, CartesianVector
    from orvantis.enums import ReferenceFrame, TimeSystem
    from orvantis.time import Epoch

    epochs = [Epoch.from_days_since_1950(d, TimeSystem.UTC) for d in days]
    states = []
    for j in range(-(-STATES // len(epochs))):
        r = CartesianVector(6800.0 + 10.0 * j, 300.0 * j, -1200.0 + 50.0 * j)
        v = CartesianVector(-1.1 + 0.01 * j, 7.2, 1.3)
        states.extend(CartesianState(e, r, v, ReferenceFrame.TEME) for e in epochs)
    return states[:STATES]


def best_conversion(make_states):
    """Microseconds per state of the best run, each run on states whose epochs are new, and its states."""
    from orvantis.enums import ReferenceFrame

    best, result = float("inf"), None
    for run in range(REPEATS):
        states = make_states(run)
        began = time.perf_counter()
        converted = [s.to_frame(ReferenceFrame.J2000) for s in states]
        elapsed = time.perf_counter() - began
        if elapsed < best:
            best, result = elapsed, (states, converted)
    return best * 1e6 / STATES, result


def pyerfa_rotation(days, positions):
    """pyerfa: one rotation Rz(eqeq94) N80 P76 per state from its UTC day count, applied transposed."""
    import erfa
    import numpy as np

    began = time.perf_counter()
    tai1, tai2 = erfa.utctai(np.full(len(days), JD_OF_DAY_ZERO), days)
    tt1, tt2 = erfa.taitt(tai1, tai2)
    m = erfa.rxr(erfa.nutm80(tt1, tt2), erfa.pmat76(tt1, tt2))
    m = erfa.rz(erfa.eqeq94(tt1, tt2), m)
    rotated = np.einsum("nji,nj->ni", m, positions)
    return (time.perf_counter() - began) * 1e6 / len(days), rotated


def conversions():
    import numpy as np

    # Runs move by whole days so that every run meets new epochs.
    shared = [[START + 10.0 * run + k / EPOCHS for k in range(EPOCHS)] for run in range(REPEATS)]
    own = [[START + 100.0 + 10.0 * run + i / STATES for i in range(STATES)] for run in range(REPEATS)]
    shared_us, (states, converted) = best_conversion(lambda run: states_at(shared[run]))
    own_us, _ = best_conversion(lambda run: states_at(own[run]))
    days = np.array([s.epoch.days_since_1950 for s in states])
    teme = np.array([(s.position.x, s.position.y, s.position.z) for s in states])
    ours = np.array([(s.position.x, s.position.y, s.position.z) for s in converted])
    peer_us, peer = min((pyerfa_rotation(days, teme) for _ in range(REPEATS)), key=lambda x: x[0])
    print(shared_us, own_us, peer_us, np.abs(ours - peer).max())


# ---- the driver --------------------------------------------------------------------------------------------

def main():
    cores = os.cpu_count()
    print("load average at the start: %.1f %.1f %.1f on %d logical processors" % (os.getloadavg() + (cores,)))
    with tempfile.TemporaryDirectory() as assets:
        write_time_constants(assets)
        with_table = dict(os.environ, SAAL_ASSET_DIRECTORY=assets)
        without_table = dict(os.environ, SAAL_ASSET_DIRECTORY=os.path.join(assets, "none"))
        os.mkdir(without_table["SAAL_ASSET_DIRECTORY"])

        one, many = (float("inf"), 0.0), (float("inf"), 0.0)
        for _ in range(ACCESS_ROUNDS):
            *t1, found = numbers(child(with_table, "--access", 1))
            *tn, found_n = numbers(child(with_table, "--access", cores))
            assert found == found_n
            one, many = min(one, tuple(t1)), min(many, tuple(tn))
        print("get_observatory_access_report, %d observatories over a day, %d accesses" % (OBSERVATORIES, found))
        # Processor time of all threads: what a run costs the machine, whoever else shares it.
        print("  1 thread   %8.1f ms  (processor time %6.1f ms)" % (one[0] * 1e3, one[1] * 1e3))
        print("  %d threads %8.1f ms  (processor time %6.1f ms)" % (cores, many[0] * 1e3, many[1] * 1e3))
        print("  parallel efficiency t(1) / (%d t(%d))  %5.1f %%" % (cores, cores, 100.0 * one[0] / (cores * many[0])))
        # The machine's own ceiling: one-thread processes, as many as it has processors, run the same reports at
        # the same time. Threads sharing one process cannot do better than processes sharing nothing.
        start_at = time.time() + 2.0
        copies = [child(with_table, "--access", 1, start_at) for _ in range(cores)]
        slowest = max(numbers(c)[0] for c in copies)
        print("  %d one-thread processes at once      %8.1f ms, t(1) / t  %5.1f %%"
              % (cores, slowest * 1e3, 100.0 * one[0] / slowest))

        print("CartesianState.to_frame(J2000), %d states at %d epochs, one thread" % (STATES, EPOCHS))
        for name, env in (("with the time-constants table", with_table), ("without one", without_table)):
            shared_us, own_us, peer_us, worst = numbers(child(env, "--conversions"))
            print("  %s:" % name)
            print("    states sharing %d epochs      %6.3f us per state" % (EPOCHS, shared_us))
            print("    every state its own epoch     %6.3f us per state" % own_us)
            print("    pyerfa, a rotation per state  %6.3f us per state (vectorised)" % peer_us)
            print("    ratio, own epochs / shared    %6.2f" % (own_us / shared_us))
            print("    ratio, pyerfa / shared        %6.2f" % (peer_us / shared_us))
            print("    largest position difference from pyerfa %.3g mm" % (worst * 1e6))
    print("load average at the end:   %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    if len(sys.argv) == 1:
        main()
    elif sys.argv[1] == "--access":
        access_report(int(sys.argv[2]), *map(float, sys.argv[3:]))
    else:
        conversions()
