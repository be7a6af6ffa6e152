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

# median_cpu_in_turns RUNS TOOL...: like best_in_turns, but medians, and of
# processor seconds (user + system, children included) beside wall time: a
# machine shared with other work disturbs those less. The medians go to
# cpuOf[TOOL] and wallOf[TOOL].
declare -A cpuOf=() wallOf=()
median_cpu_in_turns() {
  local runs=$1 tool measured TIMEFORMAT='%R %U %S'
  shift
  local -A cpus=() walls=()
  for _ in $(seq 1 "$runs"); do
    for tool in "$@"; do
      measured=$( { time "$tool" >/dev/null 2>&3; } 3>&2 2>&1 )
      read -r wall user system <<<"$measured"
      cpus[$tool]+="$(awk -v a="$user" -v b="$system" 'BEGIN { print a + b }') "
      walls[$tool]+="$wall "
    done
  done
  for tool in "$@"; do
    # shellcheck disable=SC2086
    cpuOf[$tool]=$(median ${cpus[$tool]})
    # shellcheck disable=SC2086
    wallOf[$tool]=$(median ${walls[$tool]})
  done
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
