#!/usr/bin/env bash
# Sets up, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
exec build/release/quillon "$@"
