#!/usr/bin/env bash
# Runs playbook.yml and keyed_playbook.yml with Debian's ansible-playbook against localhost, with
# the collection of contrib/ansible and the given kovra16 binary, each in a fresh folder that is
# removed afterwards. keyed_playbook.yml compares the module with community.general.ini_file
# (Debian's package ansible).
# Usage: contrib/ansible/tests/run_playbook.sh path/to/kovra16
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
kovra16="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Ansible keeps its own temporary and state files in the folder too, and reads no
# configuration file of this machine.
cd "$work"  # an ansible.cfg of the current folder would be read
export ANSIBLE_COLLECTIONS_PATH="$root/contrib/ansible" \
  ANSIBLE_LOCAL_TEMP="$work/.ansible/local" ANSIBLE_REMOTE_TEMP="$work/.ansible/remote" \
  ANSIBLE_HOME="$work/.ansible" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
for playbook in playbook.yml keyed_playbook.yml; do
  rm -rf "$work/run"
  mkdir -p "$work/run"
  /usr/bin/ansible-playbook -i "$here/inventory.ini" "$here/$playbook" \
    -e "work_dir=$work/run" -e "data_dir=$root/tests/data/fleet" -e "kovra16_bin=$kovra16"
done
