#!/usr/bin/env bash
# Makes the Debian package batch-utilities_VERSION_ARCH.deb in BUILD_DIR
# from what that build installs, as Debian lays a package out:
#
#   /usr/bin/{batrun,dirback,dirpush}        stripped, linked dynamically
#   /usr/share/man/man1/*.1.gz               gzip -9n
#   /usr/share/batch-utilities/              the shell functions, the folder whole
#   /usr/share/doc/batch-utilities/          copyright (Debian's machine-readable
#                                            format), changelog.gz, README.md.gz
#
# The package's dependencies are those dpkg-shlibdeps finds in the
# programs.  Everything is dated by the newest commit (SOURCE_DATE_EPOCH),
# so that the same sources give the same package.
#
# Usage: deb_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "${1:?usage: deb_package.sh BUILD_DIR VERSION}" && pwd)
version=${2:?usage: deb_package.sh BUILD_DIR VERSION}
cd "$(dirname "$0")/.."
source=$PWD
for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "deb_package.sh: $tool is missing: install the Debian package dpkg-dev" >&2
        exit 1
    fi
done
# The changelog's newest entry is the version packed.
logged=$(sed -n '1s/^batch-utilities (\([^)]*\)).*/\1/p' packaging/debian/changelog)
if [ "$logged" != "$version" ]; then
    echo "deb_package.sh: packaging/debian/changelog's newest entry is ${logged:-none}, not $version" >&2
    exit 1
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
arch=$(dpkg --print-architecture)
maintainer=${DEB_MAINTAINER:-$(sed -n 's/^ -- \(.*>\)  .*/\1/p' packaging/debian/changelog | head -1)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/debian/batch-utilities
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
doc=$root/usr/share/doc/batch-utilities
# copyright holds the licence, as Debian has it.
rm -f "$doc/LICENSE"
cp packaging/debian/copyright "$doc/copyright"
gzip -9n < packaging/debian/changelog > "$doc/changelog.gz"
gzip -9n "$doc/README.md" "$root"/usr/share/man/man1/*.1

# dpkg-shlibdeps reads the package's name from a debian/control, and finds
# the package's tree by its DEBIAN folder.
mkdir "$root/DEBIAN"
printf 'Source: batch-utilities\n\nPackage: batch-utilities\nArchitecture: any\n' > "$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O debian/batch-utilities/usr/bin/* | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb_package.sh: dpkg-shlibdeps found no dependency" >&2; exit 1; }

sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s/@SIZE@/$(du -sk --exclude=DEBIAN "$root" | cut -f1)/" -e "s/@DEPENDS@/$depends/" \
    packaging/debian/control > "$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod go-w {} +
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$build/batch-utilities_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "made $deb"
