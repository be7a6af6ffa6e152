# Sourced by the compare scripts: times tools (shell functions) against each
# other on one machine.

now() { date +%s.%N; }

# best_in_turns RUNS TOOL...: runs every tool RUNS times, in turns, so that a
# busy moment of the machine hits them alike; the best seconds of each go to
# bestOf[TOOL].
declare -A bestOf=()
best_in_turns() {
  local runs=$1 tool t0 t1 d
  shift
  for _ in $(seq 1 "$runs"); do
    for tool in "$@"; do
      t0=$(now); "$tool"; t1=$(now)
      d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
      if [ -z "${bestOf[$tool]:-}" ] || awk -v d="$d" -v b="${bestOf[$tool]}" 'BEGIN { exit !(d < b) }'; then
        bestOf[$tool]=$d
      fi
    done
  done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
