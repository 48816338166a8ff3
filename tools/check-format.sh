#!/usr/bin/env bash
# Checks that every tracked C++ source follows the repository's .clang-format.
# Usage: tools/check-format.sh [REPO]
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if clang-format --dry-run --Werror "${files[@]}" 2>/tmp/vx-format.$$; then
    rm -f /tmp/vx-format.$$
    echo "format: ${#files[@]} files follow .clang-format"
else
    grep -E '^[^ ].*: (error|warning):' /tmp/vx-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format: not formatted: /'
    rm -f /tmp/vx-format.$$
    echo "format: run clang-format -i on the files above"
    exit 1
fi
