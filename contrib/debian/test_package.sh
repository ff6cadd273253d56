#!/usr/bin/env bash
# Builds the Debian package from a build folder with CPack, unpacks it with dpkg-deb -x,
# checks what it holds, runs the unpacked programs and the unpacked Ansible module on the
# example, and runs lintian on it, which must report no error.
# Usage: contrib/debian/test_package.sh build-dir
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.out" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.out")"
deb=$(echo "$work"/pkg/kovra16_2.51-1_*.deb)
[ -f "$deb" ] || fail "no package made"
echo "package: $(basename "$deb")"

# The control fields, and exactly these files.
[ "$(dpkg-deb -f "$deb" Package Version)" = $'Package: kovra16\nVersion: 2.51-1' ] ||
  fail "control: $(dpkg-deb -f "$deb" Package Version)"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no dependency on libc6"
# Maintainer and homepage come from the one place in CMake, which the copyright file names too.
cached() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$(cached KOVRA_DEB_MAINTAINER)" ] || fail "maintainer"
[ "$(dpkg-deb -f "$deb" Homepage)" = "$(cached KOVRA_HOMEPAGE)" ] || fail "homepage"
grep -qx "repository: $(cached KOVRA_HOMEPAGE)" \
  "$root/contrib/ansible/ansible_collections/kovra/kovra16/galaxy.yml" || fail "galaxy.yml names another homepage"
dpkg-deb -x "$deb" "$work/root"
expected="./usr/bin/kovra16
./usr/bin/tandorf
./usr/share/ansible/collections/ansible_collections/kovra/kovra16/README.md
./usr/share/ansible/collections/ansible_collections/kovra/kovra16/galaxy.yml
./usr/share/ansible/collections/ansible_collections/kovra/kovra16/meta/runtime.yml
./usr/share/ansible/collections/ansible_collections/kovra/kovra16/plugins/modules/kovra16.py
./usr/share/doc/kovra16/README.md
./usr/share/doc/kovra16/changelog.Debian.gz
./usr/share/doc/kovra16/copyright
./usr/share/man/man1/kovra16.1.gz
./usr/share/man/man1/tandorf.1.gz"
actual=$(cd "$work/root" && find . ! -type d | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
for file in galaxy.yml meta/runtime.yml plugins/modules/kovra16.py; do
  cmp "$root/contrib/ansible/ansible_collections/kovra/kovra16/$file" \
    "$work/root/usr/share/ansible/collections/ansible_collections/kovra/kovra16/$file"
done
cmp "$root/README.md" "$work/root/usr/share/doc/kovra16/README.md"
copyright="$work/root/usr/share/doc/kovra16/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the machine-readable format"
grep -q "^Source: $(cached KOVRA_HOMEPAGE)\$" "$copyright" || fail "copyright names another homepage"
grep -q '^License: Expat$' "$copyright" || fail "copyright names no MIT (Expat) licence"
for page in kovra16 tandorf; do
  gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" | cmp - "$root/docs/$page.1"
done

# The unpacked kovra16 edits a copy of the example as the built one does, with a backup.
bin="$work/root/usr/bin"
mkdir "$work/ex" "$work/ref"
cp "$root"/examples/WIN.INI "$root"/examples/LOGIN.CMD "$work/ex/"
cp "$root"/examples/WIN.INI "$root"/examples/LOGIN.CMD "$work/ref/"
(cd "$work/ex" && TEMP=. "$bin/kovra16" /! WIN.INI LOGIN.CMD /b)
(cd "$work/ref" && TEMP=. "$build/shell/kovra16" /! WIN.INI LOGIN.CMD)
cmp "$work/ex/WIN.INI" "$work/ref/WIN.INI"
cmp "$work/ex/WIN.bak" "$root/examples/WIN.INI"
! cmp -s "$work/ex/WIN.INI" "$root/examples/WIN.INI" || fail "the example was not changed"
"$bin/kovra16" --version | grep -q '^kovra16 - .* V2.51 ' || fail "--version"

# The unpacked tandorf: usage and 2 without a name, 1 for a member of the group.
set +e
"$bin/tandorf" 2>"$work/usage"; code=$?
set -e
[ $code -eq 2 ] && head -1 "$work/usage" | grep -qx 'Usage:  tandorf  <groupname>' ||
  fail "tandorf without a name: exit $code"
cat >"$work/client.ini" <<'STATE'
[Connection]
Number=5
Handle=1
ObjectName=GUEST
ObjectType=1
ObjectID=000012AB
[Object 000012AB]
Name=GUEST
Type=1
[Object 00000500]
Name=ADMINS
Type=2
Property=GROUP_MEMBERS,set,000012AB
STATE
set +e
NWCLIENT_STATE="$work/client.ini" "$bin/tandorf" admins; code=$?
set -e
[ $code -eq 1 ] || fail "tandorf admins: exit $code, not 1"

# The unpacked collection, where ansible-core finds it, runs the unpacked kovra16 in check mode.
cp "$root/examples/WIN.INI" "$work/ex/CHECK.INI"
ANSIBLE_COLLECTIONS_PATH="$work/root/usr/share/ansible/collections" ANSIBLE_HOME="$work/.ansible" \
  ANSIBLE_LOCAL_TEMP="$work/.ansible/local" ANSIBLE_REMOTE_TEMP="$work/.ansible/remote" \
  ANSIBLE_NOCOLOR=1 /usr/bin/ansible localhost -i "$root/contrib/ansible/tests/inventory.ini" \
  --check -m kovra.kovra16.kovra16 \
  -a "path=$work/ex/CHECK.INI command_file=$work/ex/LOGIN.CMD executable=$bin/kovra16" \
  >"$work/ansible.out" || fail "ansible: $(cat "$work/ansible.out")"
grep -q '^localhost | CHANGED' "$work/ansible.out" || fail "ansible: $(cat "$work/ansible.out")"
cmp "$work/ex/CHECK.INI" "$root/examples/WIN.INI"

# lintian ends with a non-zero code on any error; its warnings are shown.
set +e
findings=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1); code=$?
set -e
grep -v 'running with root privileges' <<<"$findings" || true
[ $code -eq 0 ] || fail "lintian reports an error"
echo "package test passed"
