#!/usr/bin/env bash
# Makes Debian's source packages reachable for the Windows dependency builds (deps.sh,
# speech-deps.sh): adds a deb-src entry for the same mirror as the binary packages when apt has
# none yet.
#   bash tools/windows/deb-src.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/tools/root.sh"
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
    mirror="$(grep -h -E '^\s*URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1 |
        awk '{print $2}')"
    [ -n "$mirror" ] || mirror="$(grep -h -E '^deb\s' /etc/apt/sources.list 2>/dev/null |
        grep -v -- '-security' | head -n 1 | awk '{print $2}')"
    if [ -z "$mirror" ]; then
        echo "No Debian mirror found in the apt configuration to fetch source packages from." >&2
        exit 1
    fi
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    need_root "adding a deb-src entry to apt's sources"
    $sudo tee /etc/apt/sources.list.d/pomupochi-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: $mirror
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt_update
fi

