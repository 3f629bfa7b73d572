# How the benches written as shell scripts judge their goals: the same form and exit status as
# bench/common/GoalReport.h. Each goal is printed with its verdict beside it and the rule it was
# judged by:
#
#   <the figure as the bench prints it>  [goal <= 1.5, judged by the median of 7 rounds: met]
#
# ("MISSED" when missed); something a goal needs that could not be measured is printed at once as
# "COULD NOT MEASURE: <what>". goals_finish prints the summary and exits 0 when every goal was
# met, 1 when one was missed, 2 when something could not be measured. Source it.

goals_met=0 goals_missed=0 goals_unmeasured=0

# Prints figure line $1 with the verdict of goal $2 judged by $3 beside it; $4 is 1 when met.
goal_line() {
  local verdict=MISSED
  if [ "$4" = 1 ]; then
    verdict=met goals_met=$((goals_met + 1))
  else
    goals_missed=$((goals_missed + 1))
  fi
  echo "$1  [goal $2, judged by $3: $verdict]"
}

# Prints "COULD NOT MEASURE: $*" and records it.
could_not_measure() {
  goals_unmeasured=$((goals_unmeasured + 1))
  echo "COULD NOT MEASURE: $*"
}

# Prints file $1, the output of a program (awk) that judged goals: a line
# "@goal|<figure line>|<goal>|<judged by>|<1 met, 0 missed>" is a goal for goal_line, a line
# "@unmeasured|<what>" something that could not be measured; every other line as it is.
goal_lines_from() {
  local line figure goal judged met
  while IFS= read -r line; do
    case $line in
      @goal\|*)
        IFS='|' read -r _ figure goal judged met <<<"$line"
        goal_line "$figure" "$goal" "$judged" "$met"
        ;;
      @unmeasured\|*) could_not_measure "${line#@unmeasured|}" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$1"
}

# Prints the summary line and exits with the status it gives.
goals_finish() {
  local status=0
  [ "$goals_missed" -gt 0 ] && status=1
  [ "$goals_unmeasured" -gt 0 ] && status=2
  echo "goals: $goals_met met, $goals_missed MISSED, $goals_unmeasured could not be measured: exit $status"
  exit "$status"
}
