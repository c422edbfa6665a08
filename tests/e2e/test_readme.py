"""The README's install as a user follows it: the packages it names and a build without tests."""
import re
import shutil
import subprocess

from terminal import SOURCE_DIR


def need_packages(*lists):
    """The words of the named lists of scripts/need-packages."""
    script = (SOURCE_DIR / "scripts" / "need-packages").read_text()
    values = dict(re.findall(r'^(kv_\w+_packages)="([^"]*)"', script, re.M))
    return [word for name in lists for word in values[name].split()]


def test_the_readme_names_the_build_and_run_packages():
    readme = (SOURCE_DIR / "README.md").read_text()
    [line] = re.findall(r"^    apt-get install (.*)$", readme, re.M)
    assert line.split() == need_packages("kv_build_packages", "kv_run_packages")
    assert not set(line.split()) & set(need_packages("kv_test_packages"))


def test_a_build_without_tests_needs_no_googletest(tmp_path):
    # GoogleTest is installed here: CMake is told to find none, as on a computer without it.
    done = subprocess.run([shutil.which("cmake"), "-S", str(SOURCE_DIR), "-B", str(tmp_path),
                           "-DBUILD_TESTING=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    listed = subprocess.run([shutil.which("ctest"), "--test-dir", str(tmp_path), "-N"],
                            capture_output=True, text=True, timeout=60)
    assert "Total Tests: 0" in listed.stdout
