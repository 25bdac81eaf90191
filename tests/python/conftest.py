import logging
import os
import subprocess
import sys
import textwrap

import pytest


@pytest.fixture
def run_python():
    """Runs source in a fresh interpreter; returns the completed process."""

    def run(source, check=True):
        process = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(source)],
            capture_output=True,
            text=True,
            timeout=120,
            cwd=os.path.dirname(__file__),
        )
        if check and process.returncode != 0:
            raise AssertionError(f"subprocess failed:\n{process.stdout}\n{process.stderr}")
        return process

    return run


class LogRecords(logging.Handler):
    """A logger's records as they arrive; `on_record(message)` runs on the logging thread for each."""

    def __init__(self, on_record=None):
        super().__init__(logging.DEBUG)
        self.records = []  # (level name, message)
        self.on_record = on_record

    @property
    def messages(self):
        return [message for _, message in self.records]

    def emit(self, record):
        self.records.append((record.levelname, record.getMessage()))
        if self.on_record:
            self.on_record(record.getMessage())


@pytest.fixture
def log_records():
    """attach(logger, on_record=None) adds a LogRecords handler to the logger until the test ends."""
    attached = []

    def attach(logger, on_record=None):
        handler = LogRecords(on_record)
        logger.addHandler(handler)
        attached.append((logger, handler))
        return handler

    yield attach
    for logger, handler in attached:
        logger.removeHandler(handler)
