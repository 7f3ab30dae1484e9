#!/usr/bin/env bash
# Remakes the voice bank data/voice/kana.bank and its credits data/voice/CREDITS from Debian's
# packages (Debian 12):
#   bash tools/make-voice-bank.sh
# The tree keeps the bank, so that building and testing the program never need the voice, which
# Debian keeps in its contrib area, nor the 100 MB dictionary of the synthesiser.
#
# Installs Open JTalk and its dictionary (Debian main) if they are missing. The voice comes from
# contrib of the same Debian archive the machine installs from, fetched with a sources list of
# its own into a temporary folder and unpacked there: the machine's own sources stay as they are
# and nothing of the voice stays installed. tools/voice_bank.py then speaks each kana and packs
# the clips; its comments say which voice settings it uses and why.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/tools/root.sh"
voice_package=hts-voice-nitech-jp-atr503-m001

install_missing --no-install-recommends open-jtalk open-jtalk-mecab-naist-jdic python3
need_root "fetching the voice"
dictionary=/var/lib/mecab/dic/open-jtalk/naist-jdic
[ -f "$dictionary/sys.dic" ] || {
    echo "make-voice-bank: no Open JTalk dictionary in $dictionary" >&2
    exit 1
}

work="$(mktemp -d)"
trap '$sudo rm -rf "$work"' EXIT
# apt fetches as its own unprivileged user, which needs to reach the folders it writes.
chmod 755 "$work"
mkdir -p "$work/lists/partial" "$work/download"
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$work/lists/partial" "$work/download"
fi

# The archive and release of this machine's Debian main, as its own sources name them.
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
mirror="$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' \
    "Release: $codename" 'Component: main' | head -n 1)"
[ -n "$mirror" ] || {
    echo "make-voice-bank: this machine's apt sources have no Debian $codename main" >&2
    exit 1
}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ ! -f "$keyring" ] || signed="[signed-by=$keyring] "
printf 'deb %s%s %s contrib\n' "$signed" "$mirror" "$codename" >"$work/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=-
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
echo "Fetching $voice_package from $mirror $codename contrib"
$sudo apt-get "${apt_options[@]}" update -qq
(cd "$work/download" && $sudo apt-get "${apt_options[@]}" download -qq "$voice_package")
debs=("$work/download/${voice_package}"_*.deb)
[ -f "${debs[0]}" ] || {
    echo "make-voice-bank: $voice_package was not downloaded" >&2
    exit 1
}
dpkg-deb -x "${debs[0]}" "$work/voice"
voice="$(find "$work/voice" -name '*.htsvoice' | head -n 1)"
[ -n "$voice" ] || {
    echo "make-voice-bank: no .htsvoice file in ${debs[0]}" >&2
    exit 1
}

# The versions the bank was made from, for its credits.
versions="$(dpkg-query -W -f='${Package} ${Version}, ' open-jtalk open-jtalk-mecab-naist-jdic)"
versions+="$(dpkg-deb -f "${debs[0]}" Package) $(dpkg-deb -f "${debs[0]}" Version)"
mkdir -p "$here/data/voice"
POMU_VOICE_PACKAGES="$versions" python3 "$here/tools/voice_bank.py" "$dictionary" "$voice" \
    "$here/data/voice/kana.bank" "$here/data/voice/CREDITS"
