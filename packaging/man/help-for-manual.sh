#!/bin/sh
# help2man runs this in place of a program: the program's own output for
# --help or --version, without the paragraph "This run:", which describes
# the build machine rather than the program.
program=$1
shift
"$program" "$@" | sed '/^This run:$/,/^$/d'
