#!/usr/bin/env bash
# Builds the speech synthesiser for Windows from Debian's own source packages of the versions
# installed for Linux: hts_engine and Open JTalk's open_jtalk.exe (one program, linked
# statically), with the mingw-w64 cross compiler, and takes the synthesiser's dictionary from
# Debian's binary package of the same version (architecture-independent data). The result is
# cached outside the tree in a folder named after those versions, apart from Qt's, so adding or
# updating it never rebuilds Qt. Prints the folder on its last line.
#   bash tools/windows/speech-deps.sh
# POMU_WIN_CACHE overrides the cache folder (default: ~/.cache/pomupochi-windows).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cache="${POMU_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pomupochi-windows}"
host=x86_64-w64-mingw32

candidate() { apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'; }
jtalk_version="$(candidate open-jtalk)"
hts_version="$(candidate libhtsengine-dev)"
gcc_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
key="openjtalk-${jtalk_version}_htsengine-${hts_version}_mingw-${gcc_version}"
key="${key//[^A-Za-z0-9._+-]/_}"
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

bash "$here/tools/windows/deb-src.sh"
work="$cache/work-$key"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
start=$SECONDS
# apt fetches as its own unprivileged user, which needs to write here.
chmod 755 "$work"
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
apt-get source -qq --download-only "open-jtalk=$jtalk_version" "htsengine=$hts_version" \
    >source.log 2>&1 || { cat source.log >&2; exit 1; }
apt-get download -qq "open-jtalk-mecab-naist-jdic=$jtalk_version" >>source.log 2>&1 ||
    { cat source.log >&2; exit 1; }

# Upstream's own build makes the static libraries open_jtalk.exe needs; Debian's patches only
# turn them into shared ones, so the original tarballs are built as they come.
tar xzf htsengine_*.orig.tar.gz
tar xzf open-jtalk_*.orig.tar.gz
tar xJf htsengine_*.debian.tar.xz --one-top-level=htsengine-debian
tar xJf open-jtalk_*.debian.tar.xz --one-top-level=open-jtalk-debian
hts="$(find . -maxdepth 1 -type d -name 'hts_engine_API-*' | head -n 1)"
jtalk="$(find . -maxdepth 1 -type d -name 'open_jtalk-*' | head -n 1)"
tools=(CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib"
    CFLAGS=-O2 CXXFLAGS=-O2 LDFLAGS=-static)
jobs="$(nproc)"

(cd "$hts" && ./configure --host="$host" --prefix="$work/hts" "${tools[@]}" &&
    make -j"$jobs" && make install) >hts.log 2>&1 ||
    { tail -n 30 hts.log >&2; exit 1; }

# The dictionary comes compiled from Debian, so only the libraries and open_jtalk.exe are
# built (MeCab's own tools are left out: they are not needed and need -municode to link).
(
    cd "$jtalk"
    ./configure --host="$host" "${tools[@]}" --with-charset=utf8 \
        --with-hts-engine-header-path="$work/hts/include" \
        --with-hts-engine-library-path="$work/hts/lib"
    make -C mecab/src -j"$jobs" libmecab.a
    for dir in text2mecab mecab2njd njd njd_set_pronunciation njd_set_digit \
        njd_set_accent_phrase njd_set_accent_type njd_set_unvoiced_vowel njd_set_long_vowel \
        njd2jpcommon jpcommon bin; do
        make -C "$dir" -j"$jobs"
    done
) >jtalk.log 2>&1 || { tail -n 30 jtalk.log >&2; exit 1; }

rm -rf "$prefix"
mkdir -p "$prefix/dic" "$prefix/licences"
"$host-strip" -o "$prefix/open_jtalk.exe" "$jtalk/bin/open_jtalk.exe"
dpkg-deb -x open-jtalk-mecab-naist-jdic_*.deb jdic
# What MeCab reads at run time; the .def files are only for compiling the dictionary.
for f in sys.dic unk.dic char.bin matrix.bin; do
    cp "jdic/var/lib/mecab/dic/open-jtalk/naist-jdic/$f" "$prefix/dic/"
done
# The dictionary is built from the same source package, under the same copyright.
cp open-jtalk-debian/debian/copyright "$prefix/licences/open-jtalk.txt"
cp htsengine-debian/debian/copyright "$prefix/licences/hts-engine.txt"
echo "built in $((SECONDS - start)) s" >"$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "$prefix"
