"""Fixtures of the end-to-end tests; the terminal itself is the module terminal."""
import pytest

from terminal import Terminal, program

# The profile every directory of a test in a terminal starts with, so that korvel comes up on
# its main screen; a test marked first_start gets a directory without one.
TEST_PROFILE = "localhost\r\nann\r\nAnn\r\nLee\r\n\r\n\r\n"


def pytest_configure(config):
    config.addinivalue_line("markers", "first_start: the test directory holds no korvel.pro")


@pytest.fixture(autouse=True)
def profile_in_place(request, tmp_path):
    if "run_in_terminal" in request.fixturenames and request.node.get_closest_marker("first_start") is None:
        (tmp_path / "korvel.pro").write_bytes(TEST_PROFILE.encode("ascii"))


@pytest.fixture
def run_in_terminal(tmp_path):
    """Starts a program (argv) in an 80 by 25 pseudo-terminal; stopped after the test."""
    started = []

    def start(argv, cwd=None, env=None, rows=25, columns=80):
        term = Terminal(argv, cwd or tmp_path, env=env, rows=rows, columns=columns)
        started.append(term)
        return term

    yield start
    for term in started:
        term.close()


@pytest.fixture
def korvel(run_in_terminal, tmp_path):
    """korvel started in a fresh temporary directory, its main screen up."""
    term = run_in_terminal([program("korvel")], cwd=tmp_path)
    term.wait_for("KORVEL 1.6.4", row=0)
    term.wait_for("ESC", row=24)
    return term
