"""Earth-orbiting objects for space-domain awareness: epochs, element sets and SGP4, frames,
ephemerides and event searches, satellites, sensors, observations and orbit determination."""

import sys as _sys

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

# `from orvantis.time import Epoch` works like `from orvantis._orvantis.time import Epoch`.
for _name in ("enums", "time", "elements", "bodies", "catalogs", "events", "propagation", "estimation"):
    _sys.modules[f"{__name__}.{_name}"] = getattr(_orvantis, _name)
del _name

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
