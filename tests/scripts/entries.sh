#!/bin/sh
# Prints ctest's listing of the entries of a build tree (ctest
# --show-only=json-v1) without writing into that tree. Every ctest run in
# a build tree, a listing too, writes its Testing/Temporary/LastTest.log
# anew: one made there while the suite runs would leave scripts/test
# nothing of the suite's own run to say of its failures. ctest lists a copy
# of the tree's CTestTestfile.cmake files instead; they name the programs,
# and the files that the test programs' discovered entries are read from,
# by their absolute paths.
#
#   entries.sh BUILD_DIR
set -eu
BUILD_DIR=$(cd "$1" && pwd -P)
COPY=$(mktemp -d /tmp/nv-entries.XXXXXX)
trap 'rm -rf "$COPY"' EXIT
(cd "$BUILD_DIR" && find . -name CTestTestfile.cmake) | while IFS= read -r file; do
    mkdir -p "$COPY/${file%/*}"
    cp "$BUILD_DIR/$file" "$COPY/$file"
done
cd "$COPY"
ctest --show-only=json-v1
