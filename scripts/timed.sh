# Sourced by the test scripts: `timed NAME COMMAND...` runs one step and
# prints its name, then how long it took and how long since the script began.
timed_started=$SECONDS
timed() {
    local name=$1 begun=$SECONDS
    shift
    echo "=== $name"
    "$@"
    echo "=== $name: $((SECONDS - begun)) s (since the start: $((SECONDS - timed_started)) s)"
}
