#!/usr/bin/env bash
# Checks that the C++ files changed since BASE are formatted as .clang-format says: the
# files changed in commits since BASE (default: where this branch left main), changed in
# the work tree, or new and not yet added. Shows what clang-format would change and exits
# with 1 when any file needs it; --fix formats those files in place instead.
#   scripts/format-check.sh [--fix] [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
if [ "${1:-}" = "--fix" ]; then
    fix=true
    shift
fi
base=${1:-$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)}
if ! command -v clang-format >/dev/null; then
    echo "format-check: clang-format is missing (Debian package clang-format;" \
        "scripts/install-deps.sh installs it)" >&2
    exit 2
fi

mapfile -t files < <({
    git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h'
    git ls-files --others --exclude-standard -- '*.cpp' '*.h'
} | sort -u)
unformatted=()
for file in "${files[@]}"; do
    if $fix; then
        clang-format -i "$file"
    elif ! clang-format --dry-run --Werror "$file" 2>/dev/null; then
        unformatted+=("$file")
        diff -u "$file" <(clang-format "$file") --label "$file" --label "$file (formatted)" || true
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "format-check: ${#unformatted[@]} of ${#files[@]} changed files need clang-format:" \
        "${unformatted[*]} (scripts/format-check.sh --fix formats them)" >&2
    exit 1
fi
echo "format-check: ${#files[@]} changed files formatted"
