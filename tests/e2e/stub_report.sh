#!/bin/sh
# Stands in for the launcher's error report: keeps each argument in a file of its own in
# $POMU_REPORT_OUT and ends with code 1, as the real one does.
printf '%s' "$1" > "$POMU_REPORT_OUT/step"
printf '%s' "$2" > "$POMU_REPORT_OUT/folder"
printf '%s' "$3" > "$POMU_REPORT_OUT/reason"
echo "$#" > "$POMU_REPORT_OUT/count"
exit 1
