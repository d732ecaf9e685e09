# Bash completion for trelliq_load, trelliq-sim and trelliq-ctl.
# Installed once under each program's name, so whichever is completed first loads all three.
# It needs no helper of the bash-completion package.

# The ports to offer after -p: the port table as trelliq-ctl lists it (the name is the first field
# of a row), else the serial devices and stable links that exist.
_trelliq_ports() {
  local names=""
  if command -v trelliq-ctl >/dev/null 2>&1; then
    names=$(timeout 2 trelliq-ctl -q ports 2>/dev/null | awk '$1 ~ /^\// { print $1 }')
  fi
  if [[ -z $names ]]; then
    local f
    for f in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/serial/by-id/*; do
      [[ -e $f ]] && names+="$f"$'\n'
    done
  fi
  printf '%s' "$names"
}

# COMPREPLY from a newline-separated list, each word matching $1 and prefixed with $2.
_trelliq_reply() {
  local cur=$1 prefix=$2 list=$3 w
  COMPREPLY=()
  while IFS= read -r w; do
    [[ -n $w && $w == "$cur"* ]] && COMPREPLY+=("$prefix$w")
  done <<<"$list"
}

# After -p: the known ports, and the paths that may name one as the user types them (a --link
# path, a by-id link, a device): character devices, and folders to go on in.
_trelliq_port_reply() {
  local cur=$1 prefix=$2 list f
  list=$(_trelliq_ports)
  _trelliq_reply "$cur" "$prefix" "$list"
  local IFS=$'\n'
  for f in $(compgen -f -- "$cur"); do
    [[ $'\n'$list$'\n' == *$'\n'$f$'\n'* ]] && continue
    if [[ -d $f ]]; then
      COMPREPLY+=("$prefix${f%/}/")
      compopt -o nospace 2>/dev/null
    elif [[ -c $f ]]; then
      COMPREPLY+=("$prefix$f")
    fi
  done
}

_trelliq_files() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
  compopt -o filenames 2>/dev/null
}

_trelliq_load() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local before=""
  ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD-2]}
  # --port=NAME: bash splits at "=", so the option stands two words back.
  if [[ $prev == "=" && $before == --port ]]; then
    _trelliq_port_reply "$cur" ""
    return
  fi
  if [[ $cur == "=" && $prev == --port ]]; then
    _trelliq_port_reply "" ""
    return
  fi
  case $prev in
    -p | --port)
      _trelliq_port_reply "$cur" ""
      return
      ;;
  esac
  if [[ $cur == -p?* ]]; then
    _trelliq_port_reply "${cur#-p}" "-p"
    return
  fi
  COMPREPLY=($(compgen -W "-d --debug -o --offline -p --port -t --terminal -v --version -h --help" -- "$cur"))
}

_trelliq_sim() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --link | --log | --flash)
      _trelliq_files "$cur"
      return
      ;;
    --baud)
      COMPREPLY=($(compgen -W "9600 19200 38400 57600 115200" -- "$cur"))
      return
      ;;
    --name)
      return
      ;;
  esac
  COMPREPLY=($(compgen -W "--link --name --baud --log --flash --autostart -v --version -h --help" -- "$cur"))
}

_trelliq_ctl_commands="ports reset load run step regs dump write io info clock flash purge autostart expect term help"

_trelliq_ctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -p | --port)
      _trelliq_port_reply "$cur" ""
      return
      ;;
    --binary | --log | --trace)
      _trelliq_files "$cur"
      return
      ;;
    --timeout | --until | --max)
      return
      ;;
  esac
  # The command is the first word that is neither an option nor an option's value.
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -p | --port) ((i++)) ;;
      -*) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "-p --port --json -q --quiet -d --debug -v --version -h --help" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$_trelliq_ctl_commands" -- "$cur"))
    fi
    return
  fi
  case $command in
    load)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--verify --run" -- "$cur"))
      else
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -X '!*.ram' -- "$cur") $(compgen -d -- "$cur"))
        compopt -o filenames 2>/dev/null
      fi
      ;;
    dump) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--disasm --binary" -- "$cur")) ;;
    step) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--until --max --trace" -- "$cur")) ;;
    autostart) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
    expect) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--timeout" -- "$cur")) ;;
    term) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--log --timestamps" -- "$cur")) ;;
    help) COMPREPLY=($(compgen -W "$_trelliq_ctl_commands" -- "$cur")) ;;
  esac
}

complete -F _trelliq_load trelliq_load
complete -F _trelliq_sim trelliq-sim
complete -F _trelliq_ctl trelliq-ctl
