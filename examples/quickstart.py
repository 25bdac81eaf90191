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
