"""A first session with orvantis."""

import orvantis
from orvantis.enums import TimeSystem
from orvantis.time import Epoch, TimeSpan

print("worker threads:", orvantis.get_thread_count())

# Epochs: an instant read in one of four time systems.
epoch = Epoch.from_iso("2024-03-20T03:06:00.000", TimeSystem.UTC)
print("UTC  ", epoch.to_iso(), "day count", epoch.days_since_1950)
print("TAI  ", epoch.to_system(TimeSystem.TAI).to_iso())
print("TT   ", epoch.to_system(TimeSystem.TT).to_iso())
print("DTG  ", epoch.to_dtg_20(), "|", epoch.to_dtg_15())
print("GMST ", round(epoch.to_system(TimeSystem.UT1).to_fk5_greenwich_angle(), 6), "rad")
later = epoch + TimeSpan.from_hours(36.0)
print("+36 h", later.to_iso(), "=", (later - epoch).in_hours(), "hours later")

# A two-line element set, propagated with SGP4 over one day.
from orvantis.bodies import Satellite
from orvantis.elements import TLE, KeplerianElements, KeplerianState
from orvantis.enums import KeplerianType, ReferenceFrame

tle = TLE.from_lines(
    "0 ISS (ZARYA)",
    "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
    "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537")
print(tle.name, tle.norad_id, "epoch", tle.epoch.to_iso(), "mean motion", round(tle.mean_motion, 8), "rev/day")
epochs = [tle.epoch + TimeSpan.from_hours(hour) for hour in range(0, 25, 6)]
for state in tle.propagate_to_epochs(epochs):
    p = state.position
    print("  ", state.epoch.to_iso(), "TEME km", round(p.x, 3), round(p.y, 3), round(p.z, 3),
          "|r|", round(p.magnitude, 3))

# Screening two satellites for a close approach over one day.
iss = Satellite.from_tle(tle)
iss.id = "ISS"  # the id names the satellite in event records
start = iss.keplerian_state.epoch
end = start + TimeSpan.from_days(1.0)
# A second object on a crossing orbit, a little higher and in a plane turned by ten degrees.
elements = KeplerianElements(6760.0, 0.001, 51.6, 257.5, 130.5, 325.0)
debris = Satellite.from_tle(TLE.from_elements(
    KeplerianState(start, elements, ReferenceFrame.TEME, KeplerianType.MeanKozaiGP), 99001, "DEBRIS"))
approach = iss.get_close_approach(debris, start, end, 1000.0)
if approach is None:
    print("no approach within 1000 km")
else:
    print("closest", approach.primary_id, "-", approach.secondary_id, "at", approach.epoch.to_iso(),
          round(approach.distance, 3), "km")
report = iss.get_proximity_report(debris, start, end, 1000.0)
print("in proximity all day:", bool(report.events))

# Passes of the satellite over an observatory during the next day, above 10 degrees.
from orvantis.bodies import Observatory, Sensor

site = Observatory(42.6167, -71.4911, 0.131)
site.name = "Millstone Hill"
site.add_sensor(Sensor(0.002))
passes = iss.get_observatory_access_report([site], start, end, 10.0, TimeSpan.from_minutes(1.0))
print(len(passes.accesses), "passes over", site.name, "above", passes.elevation_threshold, "deg")
for access in passes.accesses:
    minutes = (access.end.epoch - access.start.epoch).in_minutes()
    print("   rise", access.start.epoch.to_iso(), "az", round(access.start.azimuth, 1),
          "| set", access.end.epoch.to_iso(), "az", round(access.end.azimuth, 1),
          "|", round(minutes, 1), "min")

# Orbit determination: angles of the station seen over the site during its passes, fitted from a displaced guess.
from orvantis.elements import TopocentricElements
from orvantis.estimation import BatchLeastSquares, Observation

observations = []
for access in passes.accesses:
    t = access.start.epoch
    while t <= access.end.epoch:
        seen = site.get_topocentric_to_satellite(t, iss, ReferenceFrame.TEME)
        angles = TopocentricElements(seen.right_ascension, seen.declination)  # the sensor measures angles only
        observations.append(Observation(site.sensors[0], t, angles, site.get_state_at_epoch(t).position))
        t = t + TimeSpan.from_seconds(20.0)
guess_elements = KeplerianElements(6730.0, 0.0007, 51.63, 247.45, 130.5, 325.2)
guess = Satellite.from_tle(TLE.from_elements(
    KeplerianState(iss.keplerian_state.epoch, guess_elements, ReferenceFrame.TEME, KeplerianType.MeanKozaiGP),
    25544, "GUESS"))
bls = BatchLeastSquares(observations, guess)
bls.estimate_drag = True  # the station feels the air; the guess has no drag term
bls.solve()
fitted = bls.current_estimate.keplerian_state
print(len(observations), "angles; converged", bls.converged, "after", bls.iteration_count, "iterations,",
      "weighted rms", round(bls.weighted_rms, 6))
print("   semi-major axis", round(fitted.semi_major_axis, 3), "km; the station's",
      round(iss.keplerian_state.semi_major_axis, 3), "km")

# A catalogue file of a small fleet, loaded, cached and screened on all cores.
import os
import random
import tempfile

from orvantis.bodies import Constellation
from orvantis.catalogs import TLECatalog

with tempfile.TemporaryDirectory() as directory:
    path = os.path.join(directory, "fleet.txt")
    with open(path, "w") as f:
        draw = random.Random(7)
        for k in range(300):
            # Three hundred objects in planes spread round the station's shell.
            shell = KeplerianElements(draw.uniform(6750.0, 6790.0), draw.uniform(0.0, 0.002), 51.6,
                                      draw.uniform(0.0, 360.0), draw.uniform(0.0, 360.0), draw.uniform(0.0, 360.0))
            fleet_set = TLE.from_elements(
                KeplerianState(start, shell, ReferenceFrame.TEME, KeplerianType.MeanKozaiGP), 90000 + k)
            f.write("FLEET-%03d\n%s\n%s\n" % ((k,) + tuple(fleet_set.lines)))
    catalog = TLECatalog.from_tle_file(path)
print("catalogue", catalog.count, "sets; NORAD 90007 is", catalog.get_by_norad_id(90007).name)
fleet = Constellation.from_tle_catalog(catalog)
fleet.cache_ephemeris(start, end, TimeSpan.from_minutes(1.0))
approaches = fleet.get_ca_report_vs_many(start, end, 10.0)
print(len(approaches.close_approaches), "approaches below 10 km in the fleet over a day")
closest = min(approaches.close_approaches, key=lambda a: a.distance, default=None)
if closest is not None:
    print("   closest", fleet.get(closest.primary_id).name, "-", fleet.get(closest.secondary_id).name,
          closest.epoch.to_iso(), round(closest.distance, 3), "km")
