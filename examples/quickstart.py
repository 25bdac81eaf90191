"""A first session with orvantis."""

import orvantis
from orvantis import enums

print("submodules:", ", ".join(name for name in orvantis._orvantis.__all__ if not name.endswith("thread_count")))
print("time systems:", [str(getattr(enums.TimeSystem, name)) for name in ("UTC", "TAI", "UT1", "TT")])
print("worker threads:", orvantis.get_thread_count())
