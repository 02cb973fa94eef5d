# bash completion for consolux: its commands, the options of the command
# given, state folders for --state (folders, those holding the consolux-state
# marker first), machine folders for --from, modules for --module.
# Installed as share/bash-completion/completions/consolux.

_consolux_options() {
  case $1 in
    refresh) echo "--state --module --fail --quiet --brief --serial --dry-run --json --help" ;;
    show) echo "--state --serial --json --help" ;;
    check) echo "--state --json --help" ;;
    reset) echo "--state --from --help" ;;
    registry) echo "--state --json --help" ;;
    *) echo "--state --help --version" ;;
  esac
}

_consolux() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="refresh show check reset registry help"
  local command="" word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --state | --module | --from | --fail | --serial) ((i++)) ;;
      -*) ;;
      *) command=$word; break ;;
    esac
  done
  COMPREPLY=()
  case $prev in
    --state)
      local folders marked=() rest=() folder
      mapfile -t folders < <(compgen -d -- "$cur")
      for folder in "${folders[@]}"; do
        if [ -f "$folder/consolux-state" ]; then marked+=("$folder"); else rest+=("$folder"); fi
      done
      COMPREPLY=("${marked[@]}" "${rest[@]}")
      compopt -o filenames -o nosort 2>/dev/null
      return 0 ;;
    --from)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return 0 ;;
    --module)
      mapfile -t COMPREPLY < <(compgen -f -X '!*.kre' -- "$cur"; compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return 0 ;;
    --fail | --serial) return 0 ;;
  esac
  if [ "$command" = help ]; then
    mapfile -t COMPREPLY < <(compgen -W "${commands% help} --all" -- "$cur")
  elif [ -z "$command" ] && [[ $cur != -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$(_consolux_options "$command")" -- "$cur")
  fi
  return 0
}
complete -F _consolux consolux
