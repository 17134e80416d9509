#!/usr/bin/env bash
# Checks that the C++ files a change touches are formatted as the committed .clang-format says: the files that
# differ from BASE (the first argument, else VEXA_FORMAT_BASE, else the commit before HEAD, which for a merge is
# its first parent) plus new files not yet committed. Lists the files that are not and fails; run
# `clang-format -i FILE` on them. Without a base commit (a clone of a single commit) there is nothing to compare.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
base="${1:-${VEXA_FORMAT_BASE:-HEAD~1}}"
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "format check: no commit '$base' to compare with; skipped"
  exit 0
fi
mapfile -t files < <({
  git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h'
} | sort -u)
unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  echo "format check: not formatted as .clang-format says (clang-format -i FILE):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format check: ${#files[@]} changed C++ file(s) since $(git rev-parse --short "$base"), all formatted"
