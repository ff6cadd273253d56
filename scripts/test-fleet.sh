#!/usr/bin/env bash
# The fleet stage of the tests: the Ansible module's unit tests, the collection's sanity tests
# that run offline, its playbook tests and the README's example against localhost, and the
# Debian package (built with CPack, unpacked, run, checked by lintian).
# Uses the programs of a build folder made by scripts/build.sh.
# Usage: scripts/test-fleet.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
scripts/install-deps.sh pycodestyle yamllint ansible
# Debian's Python: the python3 on PATH may be another one, without Ansible's libraries.
/usr/bin/python3 -m unittest discover -s contrib/ansible/tests
contrib/ansible/tests/run_sanity.sh
contrib/ansible/tests/run_playbook.sh "$build/shell/kovra16"
contrib/ansible/tests/run_readme_example.sh "$build/shell/kovra16"
contrib/debian/test_package.sh "$build"
