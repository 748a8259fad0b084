#!/bin/sh
# ICU's common and i18n libraries for 32-bit Windows, static, built from
# Debian's source package into DIR (the first argument) and installed in
# DIR/install. The host's ICU tools (icu-devtools, the same version) stand in
# for a native build. A finished build is kept.
set -eu
dir=$(realpath -m "$1")
[ -f "$dir/install/complete" ] && exit 0
mkdir -p "$dir" && cd "$dir"
[ -d src ] || { apt-get source -q icu >/dev/null && mv icu-*/ src; }

# What a native build's tree offers a cross build: the tools and their settings.
mkdir -p host/bin host/config
for tool in icupkg pkgdata genrb gencnval makeconv genccode gencmn gensprep gennorm2 genbrk gencfu gendict; do
  ln -sf "$(command -v $tool || echo /usr/sbin/$tool)" host/bin/$tool
done
printf '%s\n' "CROSS_ICU_VERSION=$(dpkg-query -W -f='${Version}' icu-devtools | sed 's/-.*//')" \
  'TOOLEXEEXT=' 'TOOLBINDIR=$(cross_buildroot)/bin' 'TOOLLIBDIR=$(cross_buildroot)/lib' \
  'INVOKE=' 'PKGDATA_INVOKE=' > host/config/icucross.mk
: > host/config/icucross.inc

# Only what the library uses: converters, collation, case mapping, normalisation.
rm -rf build && mkdir build && cd build
CC=i686-w64-mingw32-gcc-posix CXX=i686-w64-mingw32-g++-posix \
CPPFLAGS="-DU_STATIC_IMPLEMENTATION -DUCONFIG_NO_FORMATTING=1 -DUCONFIG_NO_TRANSLITERATION=1 \
 -DUCONFIG_NO_REGULAR_EXPRESSIONS=1 -DUCONFIG_NO_BREAK_ITERATION=1 -DUCONFIG_NO_IDNA=1" \
CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
  ../src/source/configure --host=i686-w64-mingw32 --build="$(sh ../src/source/config.guess)" \
  --with-cross-build="$dir/host" --prefix="$dir/install" --enable-static --disable-shared \
  --with-data-packaging=static --disable-tools --disable-tests --disable-samples \
  --disable-extras --disable-layoutex --disable-icuio >/dev/null
make -j"${JOBS:-2}" >/dev/null
mkdir -p "$dir/install/bin"
make install >/dev/null
# The installed data library is a stub; the real one is the build's.
cp lib/libsicudt.a "$dir/install/lib/libsicudt.a"
touch "$dir/install/complete"
