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
