#!/usr/bin/env bash
# Splits the sample tour script with cvls-run.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
"$build/app/cvls-run" --parse-only sample/tour.sql
