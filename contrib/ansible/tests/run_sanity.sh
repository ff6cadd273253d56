#!/usr/bin/env bash
# ansible-test sanity on the collection, with the tests that run offline: those that need a
# virtual environment filled from the Python package index are left out, and their main
# checks (pep8 line style, yamllint, ansible-doc) run here with Debian's tools instead.
# ansible-test works on a copy, in a fresh folder, so that nothing lands in the sources.
# Usage: contrib/ansible/tests/run_sanity.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
collection="$(cd "$here/.." && pwd)/ansible_collections/kovra/kovra16"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ansible_collections/kovra"
cp -r "$collection" "$work/ansible_collections/kovra/kovra16"
rm -rf "$work/ansible_collections/kovra/kovra16/tests/output"
cd "$work/ansible_collections/kovra/kovra16"

offline=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores
         line-endings metaclass-boilerplate no-assert no-basestring no-dict-iteritems
         no-dict-iterkeys no-dict-itervalues no-get-exception no-illegal-filenames
         no-main-display no-smart-quotes no-unicode-literals replace-urlopen shebang symlinks
         use-argspec-type-path use-compat-six)
tests=()
for test in "${offline[@]}"; do tests+=(--test "$test"); done
ANSIBLE_HOME="$work/.ansible" ansible-test sanity "${tests[@]}" --local \
  --python-interpreter /usr/bin/python3 --python "$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"

# ansible-test's own pep8 settings.
pycodestyle --max-line-length 160 --ignore E402,W503,W504,E741 plugins/modules/kovra16.py
yamllint -d '{extends: default, rules: {line-length: {max: 160}, document-start: disable}}' \
  galaxy.yml meta/runtime.yml
ANSIBLE_COLLECTIONS_PATH="$work" ANSIBLE_HOME="$work/.ansible" \
  ansible-doc -t module kovra.kovra16.kovra16 >"$work/doc.txt"
grep -q '^> KOVRA.KOVRA16.KOVRA16 ' "$work/doc.txt" && grep -q -- '- command_file' "$work/doc.txt"
echo "sanity passed"
