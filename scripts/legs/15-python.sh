#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Python package: its type hints checked with mypy, then its tests run
# with Debian's pytest against the virtual edition of the library, built
# here into the native leg's build folder (where it usually is already).
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh build-essential cmake python3 python3-pytest python3-mypy \
  python3-venv python3-setuptools python3-wheel

build=build/native
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kovrandapi_virtual -j "$KOVRAND_JOBS"

# Debian's interpreter, the one its pytest and mypy are installed for.
python=/usr/bin/python3
cd python
"$python" -m mypy --strict --no-incremental kovrand ../examples/provision.py

# The README's offline installation: a virtual environment that sees the
# system's setuptools, and no package index.
venv=$KOVRAND_ROOT/$build/python-venv
rm -rf "$venv" "$KOVRAND_ROOT/$build/python-src"
cp -r "$KOVRAND_ROOT/python" "$KOVRAND_ROOT/$build/python-src"
"$python" -m venv --system-site-packages "$venv"
env -u PIP_FIND_LINKS "$venv/bin/pip" install -q --no-build-isolation --no-index "$KOVRAND_ROOT/$build/python-src"
(cd / && "$venv/bin/python" -c 'import kovrand; print("installed offline: kovrand", kovrand.__version__)')

export KOVRAND_BUILD="$KOVRAND_ROOT/$build"
export KOVRAND_LIBRARY="$KOVRAND_BUILD/editions/virtual/libkovrandapi.so.1"
export PYTHONDONTWRITEBYTECODE=1
status=0
"$python" -m pytest -q -p no:cacheprovider tests || status=$?
# pytest says 5 when it collected no test: that is a failure here, never a pass.
if [[ $status -eq 5 ]]; then
  echo "FAIL: pytest found no tests in python/tests"
  exit 1
fi
exit "$status"
