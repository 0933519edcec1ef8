#!/usr/bin/env bash
# The Debian packages as a user gets them: CPack builds them from this build tree; each
# holds exactly its files, depends on the packages of the libraries its programs link, and
# every program unpacked from it into a staging root answers --version, --help and an
# unknown option as Linux programs do. Menu entries, udev rules and service units point at
# what the package holds.
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
cpack=$1 build=$2 source=$3 version=$4

# What each package installs below /usr, the packages it must depend on, and the
# languages its menu entry speaks besides English.
declare -A files depends languages
files[zmt2]="bin/zmt2 bin/zmt2-cli libexec/zmt2/zmt2-cli-plot
    share/applications/zmt2.desktop
    share/icons/hicolor/scalable/apps/zmt2.svg
    share/zmt2/udev/60-zmt2-onewire.rules
    share/zmt2/help/about.html share/zmt2/help/adapters.html
    share/zmt2/help/calibration.html share/zmt2/help/charts.html share/zmt2/help/data.html
    share/zmt2/help/export.html share/zmt2/help/fileformat.html share/zmt2/help/index.html
    share/zmt2/help/main.html share/zmt2/help/mission.html share/zmt2/help/settings.html
    share/zmt2/help/startstop.html share/zmt2/help/statistics.html
    share/zmt2/help/status.html"
depends[zmt2]="libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6
    libqt6printsupport6 libqt6svg6 libusb-1.0-0 fonts-dejavu-core"
languages[zmt2]="ru"
files[usbqsc]="bin/usbqsc
    share/applications/usbqsc.desktop
    share/icons/hicolor/scalable/apps/usbqsc.svg"
depends[usbqsc]="libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0"
files[usbqsd]="bin/usbqsd bin/usbqsd-monitor
    lib/systemd/system/usbqsd.service"
depends[usbqsd]="libc6 libstdc++6 libsqlite3-0"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checks=0 failures=0
check() {  # check DESCRIPTION COMMAND...
    checks=$((checks + 1))
    "${@:2}" || { echo "FAIL: $1" >&2; failures=$((failures + 1)); }
}
same() { [ "$1" = "$2" ] || { printf 'expected: %s\n     got: %s\n' "$2" "$1" >&2; false; }; }
words() { tr -s ' \n' '\n\n' <<<"$1" | sed '/^$/d' | sort; }

# zstd: the sanitizer build's programs are large, and the test is about contents.
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" \
        -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack"
    exit 1
fi
declare -A debs
for deb in "$work/out"/*.deb; do
    debs[$(dpkg-deb -f "$deb" Package)]=$deb
    check "$deb: version $version" grep -q "^$version-" <<<"$(dpkg-deb -f "$deb" Version)"
done
check "one package per deliverable" same "$(words "${!debs[*]}")" "$(words "${!files[*]}")"

for package in "${!files[@]}"; do
    deb=${debs[$package]:-}
    [ -n "$deb" ] || continue
    listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv)
    held=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $NF); print $NF }' <<<"$listing" | sort)
    check "$package: its files" same "$held" "$(words "${files[$package]}")"
    modes=$(awk '$1 !~ /^d/ {
        want = ($NF ~ /\/(bin|libexec)\//) ? "-rwxr-xr-x" : "-rw-r--r--"
        if ($1 != want) print $1, $NF }' <<<"$listing")
    check "$package: programs executable, data only readable" same "$modes" ""

    package_depends=$(dpkg-deb -f "$deb" Depends)
    depended=$(tr ',|' '\n\n' <<<"$package_depends" | sed 's/(.*//; s/ //g')
    for dependency in ${depends[$package]}; do
        check "$package depends on $dependency ($package_depends)" \
            grep -qxF -- "$dependency" <<<"$depended"
    done

    root="$work/root-$package"
    dpkg-deb -x "$deb" "$root"
    for program in $(cd "$root/usr/bin" && ls); do
        run() { "$root/usr/bin/$program" "$@" >"$work/out.txt" 2>"$work/err.txt"; echo $?; }
        check "$program --version: exit 0" same "$(run --version)" 0
        check "$program --version: the version" grep -Eq " $version\$" "$work/out.txt"
        check "$program --version: nothing on stderr" same "$(cat "$work/err.txt")" ""
        check "$program --help: exit 0" same "$(run --help)" 0
        check "$program --help: usage on stdout" grep -q "^Usage: $program " "$work/out.txt"
        check "$program --help: nothing on stderr" same "$(cat "$work/err.txt")" ""
        check "$program --no-such-option: exit 2" same "$(run --no-such-option)" 2
        check "$program --no-such-option: nothing on stdout" same "$(cat "$work/out.txt")" ""
        check "$program --no-such-option: a message on stderr" test -s "$work/err.txt"
    done

    for entry in "$root"/usr/share/applications/*.desktop; do
        [ -e "$entry" ] || continue
        exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
        icon=$(sed -n 's/^Icon=//p' "$entry")
        check "$entry: Exec=$exec_program is in the package" test -x "$root/usr/bin/$exec_program"
        check "$entry: Icon=$icon is in the package" \
            test -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
        check "$entry: a name" grep -q '^Name=' "$entry"
        check "$entry: a comment" grep -q '^Comment=' "$entry"
        for language in ${languages[$package]:-}; do
            check "$entry: a name in $language" grep -q "^Name\[$language\]=" "$entry"
            check "$entry: a comment in $language" grep -q "^Comment\[$language\]=" "$entry"
        done
    done
    for rules in "$root"/usr/share/*/udev/*.rules; do
        [ -e "$rules" ] || continue
        while read -r rule; do
            check "the README shows the rule $rule" grep -qF -- "$rule" "$source/README.md"
        done < <(grep -v '^#' "$rules" | sed '/^$/d')
    done
    # zmt2-cli hands plot over to its helper where the package put it: the helper's
    # own refusal of a missing mission file, not "cannot run".
    if [ -x "$root/usr/bin/zmt2-cli" ]; then
        check "zmt2-cli plot reaches its helper" same \
            "$("$root/usr/bin/zmt2-cli" plot --file "$work/none.zmt" --out "$work/p.svg" \
                2>"$work/err.txt" >/dev/null; echo $?)" 2
        check "zmt2-cli plot: the helper's message" grep -q 'cannot read' "$work/err.txt"
    fi
    for unit in "$root"/usr/lib/systemd/system/*.service; do
        [ -e "$unit" ] || continue
        program=$(sed -n 's/^ExecStart=-\{0,1\}\([^ ]*\).*/\1/p' "$unit")
        check "$unit: ExecStart=$program is in the package" test -x "$root$program"
    done
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
