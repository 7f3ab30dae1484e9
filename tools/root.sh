# shellcheck shell=bash
# Sourced by the scripts that install packages or otherwise need root.
#
# need_root <what> sets `sudo` to what runs a command as root: nothing for root, sudo for anyone
# else. Without sudo nothing can be installed, so it says in one line what to do and ends the
# script (rather than "sudo: command not found" halfway).
# shellcheck disable=SC2034 # sudo is for the script that sources this
need_root() {
    sudo=""
    [ "$(id -u)" -ne 0 ] || return 0
    if ! command -v sudo >/dev/null 2>&1; then
        echo "${0##*/}: $1 needs root: run this as root, or install sudo and run it again" >&2
        exit 1
    fi
    sudo="sudo"
}

# Another apt run (a script started beside this one, the system's own updates) holds apt's locks
# for a while: wait for it, up to this many seconds, instead of failing.
apt_lock_wait=600

# install_missing [apt-get options...] <packages...> installs those of the packages that are not
# installed yet (leading arguments that start with a dash go to apt-get), through need_root.
install_missing() {
    local options=() missing=() p
    while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
        options+=("$1")
        shift
    done
    for p in "$@"; do
        dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    need_root "installing ${#missing[@]} missing packages"
    echo "Installing: ${missing[*]}"
    apt_update
    # Through env: sudo starts the command with an environment of its own.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" \
        install -y -qq "${options[@]}" "${missing[@]}"
}

# apt-get update, as root or through sudo (need_root first). It takes the package lists' lock
# without waiting, whatever DPkg::Lock::Timeout says, so it is tried again while another apt run
# holds that lock.
apt_update() {
    local waited=0 log
    while ! log="$($sudo env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" update -qq 2>&1)"; do
        if ! grep -q 'Could not get lock' <<<"$log" || [ "$waited" -ge "$apt_lock_wait" ]; then
            printf '%s\n' "$log" >&2
            return 1
        fi
        sleep 5
        waited=$((waited + 5))
    done
    [ -z "$log" ] || printf '%s\n' "$log"
}
