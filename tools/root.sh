# shellcheck shell=bash
# Sourced by the scripts that run apt-get. need_root <what> sets `sudo` to what runs a command as
# root: nothing for root, sudo for anyone else. Without sudo nothing can be installed, so it says
# in one line what to do and ends the script (rather than "sudo: command not found" halfway).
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
