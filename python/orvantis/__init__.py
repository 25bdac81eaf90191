"""Earth-orbiting objects for space-domain awareness: epochs, element sets and SGP4, frames,
ephemerides and event searches, satellites, sensors, observations and orbit determination."""

from . import _orvantis
from ._orvantis import (
    bodies,
    catalogs,
    elements,
    enums,
    estimation,
    events,
    get_thread_count,
    propagation,
    set_thread_count,
    time,
)

#: Raised when the module meets a condition it treats as impossible. It derives from
#: BaseException, so ``except Exception`` does not catch it.
InternalError = _orvantis.InternalError

__all__ = [
    "InternalError",
    "bodies",
    "catalogs",
    "elements",
    "enums",
    "estimation",
    "events",
    "get_thread_count",
    "propagation",
    "set_thread_count",
    "time",
]
