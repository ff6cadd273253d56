#!/usr/bin/env bash
# Runs the inventory-and-playbook example of the README's "Fleet" section as written: its
# inventory.ini and login.yml blocks are taken from the README, and its ansible-playbook lines
# are run in a folder with two PCs' WIN.INI files, with the module of contrib/ansible and the
# given kovra16 first on the PATH.
# Usage: contrib/ansible/tests/run_readme_example.sh path/to/kovra16
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
bindir="$(dirname "$(realpath "$1")")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "README example: $*" >&2; exit 1; }

# Each block is the fenced block whose first line names its file; the commands are the
# ansible-playbook lines of the block after login.yml.
/usr/bin/python3 - "$root/README.md" "$work" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
fleet = text[text.index("\n## Fleet\n"):]
blocks = re.findall(r"```\w*\n(.*?)```", fleet, re.S)
for block in blocks:
    first = block.split("\n", 1)[0]
    for name in ("inventory.ini", "login.yml"):
        if first == "# " + name or first.startswith("# " + name + ":"):
            open(sys.argv[2] + "/" + name, "w").write(block)
commands = [line.split("#")[0].strip() for block in blocks for line in block.splitlines()
            if line.startswith("ansible-playbook ")]
open(sys.argv[2] + "/commands", "w").write("\n".join(commands) + "\n")
PY
[ -f "$work/inventory.ini" ] && [ -f "$work/login.yml" ] || fail "no inventory.ini or login.yml block"
[ "$(wc -l <"$work/commands")" -eq 2 ] || fail "not two ansible-playbook lines"
check_line=$(sed -n 1p "$work/commands")
apply_line=$(sed -n 2p "$work/commands")

mkdir -p "$work/pcs/PC1/WINDOWS" "$work/pcs/PC2/WINDOWS"
cp "$root/examples/WIN.INI" "$work/pcs/PC1/WINDOWS/WIN.INI"
cp "$root/tests/data/fleet/w31-dosboxx-WIN.INI" "$work/pcs/PC2/WINDOWS/WIN.INI"
chmod 644 "$work"/pcs/*/WINDOWS/WIN.INI
cp -r "$work/pcs" "$work/before"

cd "$work"
export PATH="$bindir:/usr/bin:$PATH" ANSIBLE_COLLECTIONS_PATH="$root/contrib/ansible" ANSIBLE_NOCOLOR=1 \
  ANSIBLE_HOME="$work/.ansible" ANSIBLE_LOCAL_TEMP="$work/.ansible/local" \
  ANSIBLE_REMOTE_TEMP="$work/.ansible/remote" ANSIBLE_RETRY_FILES_ENABLED=0
bash -c "$check_line" >check.out || fail "check run: $(cat check.out)"
grep -q 'changed=1 ' check.out && grep -q '^+load=nwpopup.exe' check.out || fail "$(cat check.out)"
diff -r before pcs >/dev/null || fail "the check changed files"

bash -c "$apply_line" >apply.out || fail "run: $(cat apply.out)"
grep -q 'changed=1 ' apply.out || fail "$(cat apply.out)"
for pc in PC1 PC2; do
  cmp -s "before/$pc/WINDOWS/WIN.INI" "pcs/$pc/WINDOWS/WIN.INI" && fail "$pc not changed"
  cmp "before/$pc/WINDOWS/WIN.INI" "pcs/$pc/WINDOWS/WIN.INI.~1~"
  grep -q '^load=.*nwpopup.exe' "pcs/$pc/WINDOWS/WIN.INI" || fail "$pc has no nwpopup.exe"
done
bash -c "$apply_line" >again.out || fail "second run: $(cat again.out)"
grep -q 'changed=0 ' again.out || fail "second run: $(cat again.out)"
echo "README example passed"
